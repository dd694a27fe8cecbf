#pragma once

#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tavlin {

class CalendarPageModel;
class HourLabelsView;
class TimelineColumnView;
class TimelineDragOverlay;

// A day's all-day entries as chips, painted in one widget: the repeat mark (not in the week grid) and the title,
// struck through when done, on the kind colour at 15 %. Clicking a chip opens its entry.
class AllDayList : public QWidget {
    Q_OBJECT
public:
    AllDayList(CalendarPageModel* page, bool compact, QWidget* parent = nullptr);
    void setItems(const std::vector<Occurrence>& items);
    const std::vector<Occurrence>& items() const { return items_; }
    int chipHeight() const;
    // The entry under a point, -1 for none.
    int indexAt(QPointF point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<CalendarPageModel> page_;
    bool compact_;
    std::vector<Occurrence> items_;
    // Each chip's title elided to the width it was laid out for, made on its first paint at that width.
    std::vector<std::optional<QStaticText>> titles_;
    int titlesWidth_ = -1;
};

// A day's all-day entries at their natural height; from four on they scroll inside a capped height.
class AllDayRow : public QWidget {
    Q_OBJECT
public:
    AllDayRow(CalendarPageModel* page, bool compact, double maxHeight, QWidget* parent = nullptr);
    void setItems(const std::vector<Occurrence>& items);
    int count() const { return int(list_->items().size()); }
    bool scrolls() const { return count() >= 4; }
    AllDayList* list() const { return list_; }

private:
    double maxHeight_;
    QScrollArea* scroll_;
    AllDayList* list_;
};

// The head of one day in the week grid: weekday and day number, accent for today, a tinted capsule for the
// selected day, hatching for a day off. A click selects the day, the context menu is the day menu.
class WeekDayHeader : public QWidget {
    Q_OBJECT
public:
    WeekDayHeader(CalendarPageModel* page, QWidget* parent = nullptr);
    void setDay(const LocalDate& day);
    const LocalDate& day() const { return day_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<CalendarPageModel> page_;
    LocalDate day_;
    QString weekday_;  // made with the day, not per paint
};

// The day timeline (one column) and the week grid (seven compact columns): the header (day-off banner or day
// heads, and all-day rows), a divider, and the scrolling 24 hours with hour captions, the columns and the drag
// overlay above them. It rebuilds from the page on every change of data, days or selection.
class TimelineGrid : public QWidget {
    Q_OBJECT
public:
    TimelineGrid(CalendarPageModel* page, bool week, QWidget* parent = nullptr);

    void refresh();
    // Scrolls so that the hour before now (today shown) or 08:00 stands at the top, its caption whole and no card
    // cut to a sliver under the top edge (an hour or more earlier then); keeps to it as cards come and go and the
    // view's height changes, until the person scrolls.
    void scrollToUsefulHour();
    void updateNowLine();
    void retranslate();

    const std::vector<TimelineColumnView*>& columns() const { return columns_; }
    TimelineDragOverlay* overlay() const { return overlay_; }
    QScrollArea* scrollArea() const { return scroll_; }
    double hourHeight() const { return hourHeight_; }
    QWidget* header() const { return header_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureColumns(int count);
    // Scrolls to the useful hour again, while the view keeps to it.
    void keepUsefulHour();

    QPointer<CalendarPageModel> page_;
    bool week_;
    double hourHeight_;
    double allDayHeight_;
    QWidget* header_;
    QHBoxLayout* headerLayout_;
    QLabel* offBanner_ = nullptr;
    QLabel* offSymbol_ = nullptr;
    QWidget* divider_;
    QScrollArea* scroll_;
    QWidget* content_;
    QHBoxLayout* columnsLayout_;
    HourLabelsView* hours_;
    TimelineDragOverlay* overlay_;
    std::vector<TimelineColumnView*> columns_;
    std::vector<WeekDayHeader*> heads_;
    std::vector<AllDayRow*> allDayRows_;
    std::vector<QWidget*> headColumns_;
    std::vector<LocalDate> shownDays_;
    // The hour the view keeps to, until the person scrolls.
    std::optional<int> usefulHour_;
};

}  // namespace tavlin
