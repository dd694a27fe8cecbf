#pragma once

#include "platform/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class AppModel;
class DayNoteField;
class ItemListView;
class ItemRowsModel;
class TodayPageModel;
class WindowContext;

// The today screen: the day's title, the slots of the alert banners, the sign-in hint, the overdue, timed and
// all-day sections, the empty-day line and the day note. Binds a TodayPageModel it owns; holds no rules.
class TodayView : public QWidget {
    Q_OBJECT
public:
    // `window`: the main window the screen sits in (rows open in its inspector), or none.
    explicit TodayView(AppModel* model, WindowContext* window = nullptr, Clock& clock = Clock::system(),
                       QWidget* parent = nullptr);
    ~TodayView() override;

    TodayPageModel* page() const { return page_; }
    // Where the alert banners go when their screens exist (empty until then).
    QVBoxLayout* bannerSlot() const { return banners_; }
    DayNoteField* noteField() const { return note_; }
    ItemListView* overdueList() const { return overdueList_; }
    ItemListView* timedList() const { return timedList_; }
    QWidget* signInHint() const { return hint_; }
    QLabel* emptyDayLine() const { return emptyDay_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void fitList(ItemListView* list, bool shown);
    void paintColours();

    QPointer<AppModel> model_;
    QPointer<WindowContext> context_;
    TodayPageModel* page_;
    QVBoxLayout* column_;
    QLabel* title_;
    QLabel* hintIcon_;
    QVBoxLayout* banners_;
    QWidget* hint_;
    QLabel* hintTitle_;
    QLabel* hintText_;
    QToolButton* hintClose_;
    QLabel* overdueHeader_;
    QLabel* timedHeader_;
    QLabel* allDayHeader_;
    ItemRowsModel* overdueRows_;
    ItemRowsModel* timedRows_;
    ItemRowsModel* allDayRows_;
    ItemListView* overdueList_;
    ItemListView* timedList_;
    ItemListView* allDayList_;
    QLabel* emptyDay_;
    QLabel* noteHeader_;
    DayNoteField* note_;
};

}  // namespace tavlin
