#pragma once

#include "app/screen_registry.h"
#include "app/store_observation.h"
#include "app/time_texts.h"
#include "calendar/calendar_environment.h"
#include "records/local_date.h"
#include "scheduling/drag_move.h"
#include "scheduling/occurrence.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

class AppModel;

// The calendar screen's state and rules, without widgets: the mode (kept under "calendar.mode"), the selected
// day and today, the visible days and the store streams observed for them, the day menu, and what a drop of a
// dragged entry does (a move at once, or a confirmation with its choices). It reads the person's calendar and
// the clock through its environment at each use and writes only through the application model. GUI thread.
class CalendarPageModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* modeKey = "calendar.mode";

    // `window`: the main window the screen sits in (its mode commands, inspector; it keeps the mode), or none.
    // `settings`: where the page keeps its mode besides (none: only the window keeps it).
    CalendarPageModel(AppModel* model, WindowContext* window = nullptr,
                      CalendarEnvironment environment = CalendarEnvironment::system(), QSettings* settings = nullptr,
                      QObject* parent = nullptr);
    ~CalendarPageModel() override;

    // Mode.
    CalendarMode mode() const { return mode_; }
    void setMode(CalendarMode mode);

    // Days.
    const LocalDate& selected() const { return selected_; }
    void select(const LocalDate& day);
    const LocalDate& today() const { return today_; }
    // One day, the 7 days of the selected day's week, or the 42 days from the week start of its month's 1st:
    // the days of the current mode, or of the mode given (each screen asks for its own).
    std::vector<LocalDate> visibleDays() const { return visibleDays(mode_); }
    std::vector<LocalDate> visibleDays(CalendarMode mode) const;
    // Moves the selection by n days, weeks or months.
    void step(int n);
    bool canGoToday() const { return selected_ != today_; }
    void goToday();
    // The day has changed (day watch, the window became active): a selection of the old today follows.
    void refreshToday();
    // Day mode: the selected day as weekday, day and month; week and month: the selected day's month and year.
    QString title() const;
    // The day menu's heading: the selected day as full weekday, day and month.
    QString dayMenuHeading() const;

    // Month view callbacks: a tap on the selected day opens it, on another day selects it.
    void monthSelect(const LocalDate& day);
    void openDay() { setMode(CalendarMode::day); }

    // Observation of the visible days with one day more on each side; restarts only when that range changes.
    void show();
    void hide();
    QString observationKey() const;
    void applyItems(const std::vector<Occurrence>& items);
    void applyDaysOff(const std::set<LocalDate>& days);
    const std::vector<Occurrence>& items() const { return items_; }
    const std::set<LocalDate>& daysOff() const { return daysOff_; }
    bool isOff(const LocalDate& day) const { return daysOff_.count(day) > 0; }
    // The occurrences and all-day occurrences of a visible day, sorted into days once per value.
    const std::vector<Occurrence>& itemsOn(const LocalDate& day) const;
    const std::vector<Occurrence>& allDayOn(const LocalDate& day) const;
    // The busy time of every observed occurrence, for the free gaps.
    const std::vector<Interval>& busy() const { return busy_; }
    // The month view's list: the selected day's entries, all-day first, then by start and id.
    std::vector<Occurrence> monthDayItems() const;

    // The day menu's one entry for a day.
    struct DayMenuItem {
        QString title;
        QString symbol;
        bool makesWorkingDay = false;
    };
    DayMenuItem dayMenuItem(const LocalDate& day) const;
    // Runs it: a working day again at once, or the day-off sheet for the day.
    void activateDayMenu(const LocalDate& day);

    // A tap on empty time asks for a new entry starting there.
    void requestNewEntry(Instant start);

    // Drops. `dropped` plans the move of a dragged entry: nothing for an untimed entry or no change, the move at
    // once for a one-off entry on free time, otherwise the confirmation (pendingDrop).
    void dropped(const Occurrence& occurrence, int days, double minutes);
    const std::optional<DragPlan>& pendingDrop() const { return pendingDrop_; }
    QString dropTitle() const;
    QString dropMessage() const;
    struct DropChoice {
        QString title;
        bool cancel = false;
        std::function<void()> action;
    };
    std::vector<DropChoice> dropChoices();
    // Runs the choice at `index` and closes the confirmation; dismissing it writes nothing.
    void choose(int index);
    void dismissDrop();

    // Writes started here and not yet finished.
    int runningWrites() const { return runningWrites_; }

    AppModel* appModel() const { return model_; }
    WindowContext* window() const { return window_; }
    // The window's open action (its inspector), or none: then entries open as the item sheet.
    const OpenItemAction* openItem() const { return window_ ? &window_->openItem() : nullptr; }
    std::optional<QString> inspectedId() const { return window_ ? window_->inspectedId() : std::nullopt; }

    Calendar calendar() const { return environment_.calendar(); }
    Instant now() const { return environment_.now(); }
    const CalendarEnvironment& environment() const { return environment_; }
    TextContext textContext() const;

Q_SIGNALS:
    void modeChanged();
    void selectionChanged();
    void todayChanged();
    void itemsChanged();
    void daysOffChanged();
    void pendingDropChanged();
    // A write started here finished (successfully or not).
    void writeFinished(bool ok);

private:
    void observe();
    void index();
    void setPendingDrop(std::optional<DragPlan> plan);
    void apply(const Reschedule& reschedule, const Occurrence& occurrence);
    void applyAllRepeats(const DragPlan& plan);
    QCoro::Task<void> plan(Occurrence occurrence, Instant target);
    QCoro::Task<void> write(Reschedule reschedule, Occurrence occurrence);
    QCoro::Task<void> writeSeries(DragPlan plan);

    QPointer<AppModel> model_;
    QPointer<WindowContext> window_;
    CalendarEnvironment environment_;
    QSettings* settings_;
    CalendarMode mode_ = CalendarMode::week;
    LocalDate selected_;
    LocalDate today_;
    std::vector<Occurrence> items_;
    std::set<LocalDate> daysOff_;
    std::map<LocalDate, std::vector<Occurrence>> byDay_;
    std::map<LocalDate, std::vector<Occurrence>> allDayByDay_;
    std::vector<Interval> busy_;
    std::optional<DragPlan> pendingDrop_;
    bool shown_ = false;
    StoreObservation<std::vector<Occurrence>> itemsObservation_;
    StoreObservation<std::set<LocalDate>> daysOffObservation_;
    int runningWrites_ = 0;
};

}  // namespace tavlin
