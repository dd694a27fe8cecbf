/*
 * Shared ground for the habit tests: Berlin times, builders for habits, logs, tasks and stages,
 * and a fixture over the model's store. The builders only fill in records and store nothing; a
 * test puts them into a HabitData by hand or saves them through the fixture. Tasks, stages and
 * logs take the id of the habit they are given, so the habit must be built first and its id left
 * unchanged afterwards.
 */
#pragma once

#include "app/app_model.h"
#include "model_fixture.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "records/habit.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "store/tavlin_store.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin::testsupport {

inline QDateTime berlinTime(int y, int mo, int d, int h, int mi, int s = 0) {
    // The numbers are read as Berlin wall time and returned in UTC: 12:00 on 6 March 2026 becomes
    // 11:00 UTC.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")).toUTC();
}
inline Instant berlinInstant(int y, int mo, int d, int h, int mi, int s = 0) {
    return Instant::fromUnixSeconds(berlinTime(y, mo, d, h, mi, s).toMSecsSinceEpoch() / 1000.0);
}
inline LocalDate day(int y, int m, int d) {
    return LocalDate{y, m, d};
}

// A plain habit started long ago, due every day, once a day.
inline Habit makeHabit(const QString& title, HabitKind kind = HabitKind::habit,
                       LocalDate start = LocalDate{2026, 1, 1}) {
    Habit habit;
    // Each call passes the same instant, yet tests rely on the ids being different, for example to
    // tell apart three habits in one plan.
    habit.id = EntityID::generate(Instant{});
    habit.title = title;
    habit.kind = kind;
    habit.startDate = start;
    return habit;
}

// The tasks done are ids joined by commas, and the record is only built here, not stored.
inline HabitLog makeLog(const Habit& habit, LocalDate date, int64_t count, bool relapse = false,
                        const QString& tasksDone = {}) {
    return HabitLog(habit.id, date, count, relapse, tasksDone, QString(), Instant{}, false);
}

inline HabitTask makeTask(const Habit& habit, const QString& title, std::optional<EntityID> stage = std::nullopt,
                          std::optional<LocalDate> date = std::nullopt, int64_t sort = 0) {
    HabitTask task;
    task.id = EntityID::generate(Instant{});
    task.habitId = habit.id;
    task.stageId = stage;
    task.title = title;
    task.date = date;
    task.sort = sort;
    return task;
}

inline HabitStage makeStage(const Habit& habit, const QString& title, std::optional<int64_t> days, int64_t sort) {
    HabitStage stage;
    stage.id = EntityID::generate(Instant{});
    stage.habitId = habit.id;
    stage.title = title;
    stage.days = days;
    stage.sort = sort;
    return stage;
}

// The application model over an in-memory store, with helpers for stored habits and logs.
class HabitsFixture : public ModelFixture {
protected:
    // Returns the habit as it was passed in, so a test can build and save in one expression and
    // keep the id.
    Habit save(const Habit& habit) {
        store_->saveHabit(habit);
        return habit;
    }
    // The stored log of a habit and day, if any.
    std::optional<HabitLog> storedLog(const Habit& habit, const LocalDate& date) const {
        // The range is the single day asked for. Logs are then looked up by habit and by date, and
        // a miss at either step gives no value.
        const HabitData data = store_->habitData(date, date);
        const auto h = data.logs.find(habit.id);
        if (h == data.logs.end()) return std::nullopt;
        const auto l = h->second.find(date);
        if (l == h->second.end()) return std::nullopt;
        return l->second;
    }
    // Reads from the store again, so a test compares what was saved and not its own copy; an
    // unknown id gives no value.
    std::optional<Habit> storedHabit(const EntityID& id) const {
        for (const auto& h : store_->habitData(LocalDate{2026, 3, 6}, LocalDate{2026, 3, 6}).habits)
            if (h.id == id) return h;
        return std::nullopt;
    }
};

}  // namespace tavlin::testsupport
