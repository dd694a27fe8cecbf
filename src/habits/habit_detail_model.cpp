/*
 * Holds the state behind one habit's screen and turns its actions into store writes. While shown,
 * it observes a window of days ending today; a new snapshot or a new day emits `dataChanged`, on
 * which a view reads the getters again. The getters cache nothing: they look the habit up in the
 * snapshot and work against `today_`. Actions leave `data_` untouched, so their effect appears
 * with the next snapshot.
 */
#include "habits/habit_detail_model.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "habits/habit_actions.h"
#include "habits/habit_day.h"
#include "habits/habit_text.h"
#include "habits/habits_page_model.h"

#include <QCoroTask>

namespace tavlin {

namespace {

// Blanks, tabs and line breaks at both ends.
QString trimmedTitle(const QString& text) {
    return text.trimmed();
}

}  // namespace

// `today_` is set here, so the getters have a day to work with before the first `show`. Observing
// starts only there, and until a snapshot arrives `habit()` is empty.
HabitDetailModel::HabitDetailModel(AppModel* model, EntityID habitId, Clock& clock, QObject* parent)
    : QObject(parent),
      model_(model),
      habitId_(std::move(habitId)),
      clock_(clock),
      today_(HabitDay::today(clock)),
      observation_(model, this, [this](const HabitData& data) { apply(data); }) {}

void HabitDetailModel::show() {
    shown_ = true;
    // The watch exists only between `show` and `hide`, and this check keeps a repeated `show` from
    // connecting a second one.
    if (!dayWatch_) {
        dayWatch_ = clock_.dayWatch();
        connect(dayWatch_.get(), &ClockTimer::fired, this, &HabitDetailModel::advanceDay);
    }
    // Midnight may have passed while hidden, with no watch running, so the day is brought up to
    // date before the window is chosen.
    advanceDay();
    observe();
}

void HabitDetailModel::hide() {
    shown_ = false;
    dayWatch_.reset();
    observation_.stop();
}

void HabitDetailModel::observe() {
    // `advanceDay` also calls this, so the check keeps a hidden screen from starting an
    // observation.
    if (!shown_) return;
    const LocalDate through = today_;
    const LocalDate from = today_.adding(-HabitsPageModel::windowDays, HabitDay::calendar(clock_));
    observation_.observe(
        today_.description(), [from, through](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeHabitData(from, through, std::move(executor), std::move(onValue), std::move(onError));
        });
}

void HabitDetailModel::apply(const HabitData& data) {
    // An equal snapshot is dropped, because `dataChanged` makes the view rebuild its rows.
    if (data == data_) return;
    data_ = data;
    Q_EMIT dataChanged();
}

void HabitDetailModel::advanceDay() {
    const LocalDate day = HabitDay::today(clock_);
    if (day == today_) return;
    // The day is stored before the signals, so that handlers reading the getters already see the
    // new one. `dataChanged` goes out although `data_` is the same, since today's log, tasks and
    // figures all depend on `today_`. The window is then observed again to end on the new day.
    today_ = day;
    Q_EMIT dayChanged();
    Q_EMIT dataChanged();
    observe();
}

std::optional<Habit> HabitDetailModel::habit() const {
    for (const auto& h : data_.habits)
        if (h.id == habitId_) return h;
    return std::nullopt;
}

// Returns a reference into `data_`, to be used before `apply` replaces the snapshot. The static
// empty map gives a habit without logs something lasting to refer to.
const HabitPlan::Logs& HabitDetailModel::logs() const {
    static const HabitPlan::Logs none;
    const auto found = data_.logs.find(habitId_);
    return found == data_.logs.end() ? none : found->second;
}

std::optional<HabitLog> HabitDetailModel::todayLog() const {
    const auto found = logs().find(today_);
    if (found == logs().end()) return std::nullopt;
    return found->second;
}

std::vector<HabitTask> HabitDetailModel::todayTasks() const {
    const auto h = habit();
    if (!h) return {};
    return HabitPlan::tasks(today_, *h, data_.stagesOf(habitId_), data_.tasksOf(habitId_));
}

bool HabitDetailModel::dueToday() const {
    const auto h = habit();
    return h && HabitPlan::isDue(*h, today_);
}

bool HabitDetailModel::doneToday() const {
    const auto h = habit();
    return h && HabitPlan::isDone(*h, todayLog(), todayTasks());
}

QString HabitDetailModel::subtitle() const {
    const auto h = habit();
    if (!h) return {};
    return HabitText::kindName(h->kind) + QString::fromUtf16(HabitText::separator) + HabitText::schedule(*h);
}

std::vector<HabitStatRow> HabitDetailModel::statistics() const {
    const auto h = habit();
    if (!h) return {};
    return HabitStatistics::rows(*h, logs(), today_);
}

TickState HabitDetailModel::tickState() const {
    const auto h = habit();
    const auto log = todayLog();
    // Without a log the count is 0, and without a habit the target is 1.
    return TickState{log ? HabitText::shownCount(log->count) : 0, h ? h->timesPerDay : 1, doneToday()};
}

QString HabitDetailModel::markText() const {
    return doneToday() ? localized("Сделано") : localized("Отметить выполнение");
}

bool HabitDetailModel::relapsedToday() const {
    const auto log = todayLog();
    return log && log->relapse;
}

std::vector<HabitTaskRow> HabitDetailModel::taskRows() const {
    const auto log = todayLog();
    // The done set is read once from today's log and each task is looked up in it; without a log
    // no row is done.
    const QSet<EntityID> done = log ? log->doneTaskIds() : QSet<EntityID>();
    std::vector<HabitTaskRow> rows;
    for (const auto& task : todayTasks()) {
        rows.push_back({task, done.contains(task.id), task.date.has_value(),
                        task.minutes ? durationText(*task.minutes) : QString()});
    }
    return rows;
}

std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days> HabitDetailModel::gridCells() const {
    const auto h = habit();
    if (!h) return {};
    return HabitHistoryGrid::cells(*h, logs(), today_, data_.stagesOf(habitId_), data_.tasksOf(habitId_));
}

QString HabitDetailModel::gridLabel() const {
    const auto h = habit();
    return h ? HabitHistoryGrid::accessibleLabel(*h, logs(), today_) : QString();
}

std::vector<HabitStageRow> HabitDetailModel::stageRows() const {
    const auto h = habit();
    if (!h || h->kind != HabitKind::program) return {};
    const auto stages = data_.stagesOf(habitId_);
    const auto current = HabitPlan::stage(today_, *h, stages);
    std::vector<HabitStageRow> rows;
    for (const auto& stage : stages) {
        // With a 14-day stage on its third day the caption is "день 3 из 14"; the same stage when
        // not current shows just its length. A stage without a length shows "день 3" while current
        // and nothing otherwise.
        HabitStageRow row{stage, current && current->stage.id == stage.id, {}};
        if (row.current && stage.days)
            row.caption = localized("день %1 из %2", QString::number(current->day), QString::number(*stage.days));
        else if (row.current)
            row.caption = localized("день %1", QString::number(current->day));
        else if (stage.days)
            row.caption = HabitText::dayCount(*stage.days);
        rows.push_back(row);
    }
    return rows;
}

void HabitDetailModel::setNewTask(const QString& text) {
    if (text == newTask_) return;
    newTask_ = text;
    Q_EMIT newTaskChanged();
}

bool HabitDetailModel::canAddTask() const {
    // The button follows blanks and tabs only, as the field is single-line.
    QString text = newTask_;
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) text.chop(1);
    return !text.isEmpty();
}

void HabitDetailModel::addTask() {
    const auto h = habit();
    const QString title = trimmedTitle(newTask_);
    // Checked here as well as in `canAddTask`, because Return in the field calls this without
    // going through the button.
    if (!model_ || !h || title.isEmpty()) return;
    // The title is already copied, so the field can be emptied at once without waiting for the
    // store.
    setNewTask(QString());
    const Instant now = HabitDay::now(clock_);
    HabitTask task;
    task.id = EntityID::generate(now);
    task.habitId = h->id;
    task.title = title;
    // The date makes this a one-day task: `taskRows` flags it as such and `deleteTask` accepts it.
    task.date = today_;
    task.sort = 1000;
    task.updatedAt = now;
    model_->perform([task](const TavlinStore& store) { store.saveHabitTask(task); });
}

void HabitDetailModel::tick() {
    const auto h = habit();
    if (!model_ || !h) return;
    HabitActions::tick(*model_, *h, today_, todayLog(), todayTasks());
}

void HabitDetailModel::setRelapse(bool relapse) {
    const auto h = habit();
    if (model_ && h) HabitActions::setRelapse(*model_, *h, today_, relapse);
}

void HabitDetailModel::toggleTask(const EntityID& taskId) {
    const auto h = habit();
    if (!model_ || !h) return;
    // Looks the task up among today's tasks, so an identifier no longer in the list writes
    // nothing.
    for (const auto& task : todayTasks())
        if (task.id == taskId) HabitActions::toggleTask(*model_, task, *h, today_, todayLog());
}

void HabitDetailModel::deleteTask(const EntityID& taskId) {
    if (!model_) return;
    for (const auto& task : todayTasks()) {
        // An undated task is skipped, so a task without a date cannot be removed from this screen.
        if (task.id != taskId || !task.date) continue;
        model_->perform([taskId](const TavlinStore& store) { store.deleteHabitTask(taskId); });
    }
}

void HabitDetailModel::toggleArchive() {
    auto h = habit();
    if (!model_ || !h) return;
    // Flips the flag on a copy, and the whole record is saved. `data_` keeps the old value until
    // the store reports the new one.
    h->archived = !h->archived;
    const Habit copy = *h;
    model_->perform([copy](const TavlinStore& store) { store.saveHabit(copy); });
}

void HabitDetailModel::edit() {
    const auto h = habit();
    if (model_ && h) model_->setPresented(Presented::habitEditor(*h));
}

void HabitDetailModel::deleteHabit() {
    if (!model_) return;
    const EntityID id = habitId_;
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters across `co_await`, while captures would vanish with the temporary closure.
    // The screen may be closed during the wait, so `self` is checked before the signal, which is
    // sent only when the delete succeeded.
    [](QPointer<HabitDetailModel> self, QPointer<AppModel> model, EntityID id) -> QCoro::Task<void> {
        const bool ok = co_await model->run([id](const TavlinStore& store) { store.deleteHabit(id); });
        if (ok && self) Q_EMIT self->dismissed();
    }(this, model_, id);
}

}  // namespace tavlin
