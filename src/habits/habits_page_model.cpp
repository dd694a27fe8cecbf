/*
 * Holds the snapshot behind the habit list and writes the row actions to the store. Snapshots come
 * in through the observation and apply, while a tick also brings its own day back through takeDay;
 * both end in dataChanged, and only if something differs. The day moves on in advanceDay, which
 * announces the change and asks for the new range of logs. The sections and rows are worked out on
 * request from the snapshot and the day, so listeners should read them again after either signal.
 * Observation runs between show and hide.
 */
#include "habits/habits_page_model.h"

#include "app/app_model.h"
#include "habits/habit_actions.h"
#include "habits/habit_day.h"
#include "scheduling/habit_plan.h"

#include <QCoroTask>

#include <memory>

namespace tavlin {

HabitsPageModel::HabitsPageModel(AppModel* model, Clock& clock, QObject* parent)
    : QObject(parent),
      model_(model),
      clock_(clock),
      today_(HabitDay::today(clock)),
      observation_(model, this, [this](const HabitData& data) { apply(data); }) {}

void HabitsPageModel::show() {
    shown_ = true;
    // A repeated show keeps the running watch, so its signal is not connected twice.
    if (!dayWatch_) {
        dayWatch_ = clock_.dayWatch();
        connect(dayWatch_.get(), &ClockTimer::fired, this, &HabitsPageModel::advanceDay);
    }
    // Midnight may have passed while hidden, when no watch was running, so the day is corrected
    // before the range is taken from it.
    advanceDay();
    observe();
}

void HabitsPageModel::hide() {
    shown_ = false;
    dayWatch_.reset();
    observation_.stop();
}

void HabitsPageModel::observe() {
    if (!shown_) return;
    const LocalDate through = today_;
    const LocalDate from = today_.adding(-windowDays, calendar());
    observation_.observe(
        today_.description(), [from, through](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeHabitData(from, through, std::move(executor), std::move(onValue), std::move(onError));
        });
}

void HabitsPageModel::apply(const HabitData& data) {
    if (data == data_) return;
    data_ = data;
    Q_EMIT dataChanged();
}

void HabitsPageModel::advanceDay() {
    const LocalDate day = HabitDay::today(clock_);
    if (day == today_) return;
    // Changed before the signal, so that slots asking for the sections get those of the new day.
    // The old snapshot stays in use until the new range is delivered.
    today_ = day;
    Q_EMIT dayChanged();
    observe();
}

std::vector<Habit> HabitsPageModel::due() const {
    std::vector<Habit> out;
    for (const auto& h : data_.habits)
        if (HabitPlan::isDue(h, today_)) out.push_back(h);
    return out;
}

std::vector<Habit> HabitsPageModel::other() const {
    std::vector<Habit> out;
    // Archived habits are excluded explicitly, since one that is not due would otherwise be listed
    // here and in the archive.
    for (const auto& h : data_.habits)
        if (!h.archived && !HabitPlan::isDue(h, today_)) out.push_back(h);
    return out;
}

std::vector<Habit> HabitsPageModel::archived() const {
    std::vector<Habit> out;
    for (const auto& h : data_.habits)
        if (h.archived) out.push_back(h);
    return out;
}

// Returns a copy, which stays valid when a later snapshot replaces data_.
std::optional<Habit> HabitsPageModel::habit(const EntityID& id) const {
    for (const auto& h : data_.habits)
        if (h.id == id) return h;
    return std::nullopt;
}

void HabitsPageModel::tick(const EntityID& habitId) {
    const auto found = habit(habitId);
    if (!model_ || !found) return;
    const HabitRowState state = row(*found);
    // No tick in the row means the habit is not due today or is one to quit, so there is nothing
    // to write.
    if (!state.tick) return;
    const TickPress press = HabitActions::nextTick(*found, state.todayLog, state.todayTasks);
    // The lambda captures nothing and takes its values as parameters. A coroutine copies
    // parameters into its frame, whereas captures would live in the temporary lambda, which is
    // gone once this statement ends.
    [](QPointer<HabitsPageModel> self, QPointer<AppModel> model, EntityID id, LocalDate day,
       TickPress press) -> QCoro::Task<void> {
        // Named locals only across the suspension.
        auto logs = std::make_shared<std::optional<HabitLogs>>();
        StoreOperation operation = [id, day, press, logs](const TavlinStore& store) {
            HabitActions::writeTick(store, id, day, press);
            // The write went through: a failed read-back leaves the day to the observation.
            try {
                *logs = store.read([&](Database& database) { return Queries::habitLogs(database, day, day); });
            } catch (...) {
            }
        };
        const bool ok = co_await model->run(std::move(operation));
        // The model may have been destroyed during the wait, which the QPointer shows. An empty
        // result means that the read-back failed.
        if (ok && self && *logs) self->takeDay(id, day, **logs);
    }(this, model_, habitId, today_, press);
}

void HabitsPageModel::takeDay(const EntityID& habitId, const LocalDate& day, const HabitLogs& logs) {
    if (day != today_ || !habit(habitId)) return;
    const HabitLog* stored = nullptr;
    if (const auto days = logs.find(habitId); days != logs.end())
        if (const auto found = days->second.find(day); found != days->second.end()) stored = &found->second;
    const auto days = data_.logs.find(habitId);
    const HabitLog* shown = nullptr;
    if (days != data_.logs.end())
        if (const auto found = days->second.find(day); found != days->second.end()) shown = &found->second;
    // Nothing to do when the store and the snapshot agree: both hold an equal log, or neither
    // holds one.
    if (stored ? shown && *shown == *stored : !shown) return;
    if (stored) {
        data_.logs[habitId].insert_or_assign(day, *stored);
    } else {
        // The iterator is valid here: without a stored log, getting past the check above means
        // that a shown log was found through it.
        days->second.erase(day);
        if (days->second.empty()) data_.logs.erase(days);
    }
    Q_EMIT dataChanged();
}

void HabitsPageModel::resetToday(const EntityID& habitId) {
    const auto found = habit(habitId);
    if (!model_ || !found) return;
    if (found->kind == HabitKind::quit)
        HabitActions::setRelapse(*model_, *found, today_, true);
    else
        HabitActions::setCount(*model_, *found, today_, 0);
}

void HabitsPageModel::edit(const EntityID& habitId) {
    const auto found = habit(habitId);
    if (model_ && found) model_->setPresented(Presented::habitEditor(*found));
}

void HabitsPageModel::newHabit() {
    if (model_) model_->setPresented(Presented::habitEditor(std::nullopt));
}

}  // namespace tavlin
