#pragma once

#include "app/store_observation.h"
#include "habits/habit_row_state.h"
#include "platform/clock.h"
#include "records/calendar.h"
#include "store/habit_data.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace tavlin {

class AppModel;

// The habit list's state and rules, without widgets: the snapshot of the habits with 401 days of logs (today
// and the 400 days before), the three sections of the day, the rows, and the row actions. It observes only
// while shown and moves on to the next day by itself at local midnight (and when the clock is set), which
// re-sorts the sections and restarts the observation for the new range. GUI thread.
class HabitsPageModel : public QObject {
    Q_OBJECT
public:
    static constexpr int windowDays = 400;  // days of logs before today

    explicit HabitsPageModel(AppModel* model, Clock& clock = Clock::system(), QObject* parent = nullptr);

    void show();
    void hide();

    const HabitData& data() const { return data_; }
    const LocalDate& today() const { return today_; }
    // No habit at all (archived ones count): the empty state.
    bool isEmpty() const { return data_.habits.empty(); }
    // The sections, each in the snapshot's order: due today, not due and not archived, archived.
    std::vector<Habit> due() const;
    std::vector<Habit> other() const;
    std::vector<Habit> archived() const;
    HabitRowState row(const Habit& habit) const { return HabitRowState::of(habit, data_, today_); }
    std::optional<Habit> habit(const EntityID& id) const;

    // Row actions.
    // The press is written, then the pressed day alone is read back and shown (takeDay) without waiting for
    // the observation's next snapshot, which re-reads every habit and then finds nothing to change.
    void tick(const EntityID& habitId);
    // The context menu's day action: a relapse today for a habit to quit, else today's count back to 0.
    void resetToday(const EntityID& habitId);
    void edit(const EntityID& habitId);
    void newHabit();

    // Takes a snapshot (the observation calls this).
    void apply(const HabitData& data);
    // Takes the stored logs of one day of one habit (`logs` as Queries::habitLogs reads that day), leaving every
    // other habit and day as it is; ignored when the day is no longer today or the habit is not shown.
    void takeDay(const EntityID& habitId, const LocalDate& day, const HabitLogs& logs);
    // Moves to the current day when the date has changed.
    void advanceDay();

Q_SIGNALS:
    void dataChanged();
    void dayChanged();

private:
    Calendar calendar() const { return Calendar(clock_.timeZone()); }
    void observe();

    QPointer<AppModel> model_;
    Clock& clock_;
    LocalDate today_;
    HabitData data_;
    bool shown_ = false;
    std::unique_ptr<ClockTimer> dayWatch_;
    StoreObservation<HabitData> observation_;
};

}  // namespace tavlin
