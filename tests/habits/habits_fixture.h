#pragma once

#include "app/app_model.h"
#include "language_fixture.h"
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
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")).toUTC();
}
inline Instant berlinInstant(int y, int mo, int d, int h, int mi, int s = 0) {
    return Instant::fromUnixSeconds(berlinTime(y, mo, d, h, mi, s).toMSecsSinceEpoch() / 1000.0);
}
inline LocalDate day(int y, int m, int d) { return LocalDate{y, m, d}; }

// Runs the event loop until `condition` holds (true) or a generous bound passes (false): store values arrive
// from the store's own threads.
inline bool eventually(const std::function<bool()>& condition, int boundMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs) return false;
        settle();
        QThread::yieldCurrentThread();
    }
    return true;
}

// A plain habit started long ago, due every day, once a day.
inline Habit makeHabit(const QString& title, HabitKind kind = HabitKind::habit, LocalDate start = LocalDate{2026, 1, 1}) {
    Habit habit;
    habit.id = EntityID::generate(Instant{});
    habit.title = title;
    habit.kind = kind;
    habit.startDate = start;
    return habit;
}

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

// An in-memory store behind an application model, a manual clock in Berlin (Friday 6 March 2026, 12:00 unless
// moved) and a sandboxed home, in Russian unless a test chooses otherwise.
class HabitsFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = berlinInstant(2026, 3, 6, 12, 0);
        store_.emplace(TavlinStore::inMemory([seconds, base] { return base + double(seconds->fetch_add(1)); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        settle();
        model_.reset();
        LanguageFixture::TearDown();
    }

    Habit save(const Habit& habit) {
        store_->saveHabit(habit);
        return habit;
    }
    // The stored log of a habit and day, if any.
    std::optional<HabitLog> storedLog(const Habit& habit, const LocalDate& date) const {
        const HabitData data = store_->habitData(date, date);
        const auto h = data.logs.find(habit.id);
        if (h == data.logs.end()) return std::nullopt;
        const auto l = h->second.find(date);
        if (l == h->second.end()) return std::nullopt;
        return l->second;
    }
    std::optional<Habit> storedHabit(const EntityID& id) const {
        for (const auto& h : store_->habitData(LocalDate{2026, 3, 6}, LocalDate{2026, 3, 6}).habits)
            if (h.id == id) return h;
        return std::nullopt;
    }

    ManualClock clock_{berlinTime(2026, 3, 6, 12, 0), QTimeZone("Europe/Berlin")};
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

}  // namespace tavlin::testsupport
