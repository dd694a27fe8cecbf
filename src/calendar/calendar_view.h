#pragma once

#include "calendar/calendar_environment.h"
#include "platform/clock.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;

class QSettings;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class AppModel;
class CalendarPageModel;
class MonthView;
class SegmentedControl;
class TimelineGrid;
class WindowContext;

// The calendar screen: the navigation ("Назад", "Сегодня", "Вперёд"), the title, the mode picker, the day menu
// and the new-entry button; a slot for the alert banners; then the day timeline, the week grid or the month.
// While a drop waits for its confirmation it shows the dialog with the page's choices. Binds a
// CalendarPageModel it owns; holds no rules.
class CalendarView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarView(AppModel* model, WindowContext* window = nullptr,
                          CalendarEnvironment environment = CalendarEnvironment::system(),
                          QSettings* settings = nullptr, Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~CalendarView() override;

    CalendarPageModel* page() const { return page_; }
    TimelineGrid* dayTimeline() const { return day_; }
    TimelineGrid* weekGrid() const { return week_; }
    MonthView* monthView() const { return month_; }
    QStackedWidget* stack() const { return stack_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* todayButton() const { return today_; }
    QToolButton* forwardButton() const { return forward_; }
    QToolButton* dayMenuButton() const { return dayMenu_; }
    QButtonGroup* modePicker() const { return modes_; }
    QLabel* titleLabel() const { return title_; }
    QVBoxLayout* bannerSlot() const { return banners_; }
    // The open drop confirmation, if any.
    QMessageBox* dropDialog() const { return dropDialog_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void retranslate();
    void showMode();
    void refresh();
    void showDropDialog();
    void fillDayMenu();

    CalendarPageModel* page_;
    QLabel* title_;
    QToolButton* back_;
    QToolButton* today_;
    QToolButton* forward_;
    QToolButton* dayMenu_;
    QToolButton* newEntry_;
    SegmentedControl* modeControl_;
    QButtonGroup* modes_;
    QVBoxLayout* banners_;
    QStackedWidget* stack_;
    TimelineGrid* day_;
    TimelineGrid* week_;
    MonthView* month_;
    QPointer<QMessageBox> dropDialog_;
    std::unique_ptr<ClockTimer> dayWatch_;
    std::unique_ptr<ClockTimer> minute_;
    bool scrolledWeek_ = false;
};

}  // namespace tavlin
