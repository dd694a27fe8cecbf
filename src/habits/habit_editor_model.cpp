/*
 * Keeps a working copy of one habit in memory while it is edited and turns it into stored records
 * on save. Setters change the copy and emit changed() or programmeChanged(), except those for
 * titles and stage days, which change the lists silently. For an existing habit load() must first
 * read the stages and undated tasks, since canSave() refuses until that has succeeded. save()
 * takes snapshots through savedHabit(), savedStages() and savedTasks(), then merges them with the
 * habit as stored at that moment. Both store operations hold copies, and the coroutines awaiting
 * them check whether the editor still exists.
 */
#include "habits/habit_editor_model.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/localized.h"
#include "habits/habit_day.h"
#include "scheduling/habit_plan.h"
#include "scheduling/rrule.h"
#include "store/tavlin_store.h"

#include <QCoroTask>

#include <algorithm>

namespace tavlin {

namespace {

// Serves as the starting choice when no weekdays are given, and as the set savedHabit() compares
// with to store seven chosen days as no rule.
const std::set<Weekday> allDays{Weekday::monday, Weekday::tuesday,  Weekday::wednesday, Weekday::thursday,
                                Weekday::friday, Weekday::saturday, Weekday::sunday};

// Blanks and tabs at both ends (line breaks kept).
QString trimBlanks(const QString& text) {
    // For " \tRun " (6 characters) begin stops at 2 and end at 5, so mid(2, 3) gives "Run". In a
    // text of blanks only, begin reaches end and the result is empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(begin, end - begin);
}

// An unset rule and one that fromString() gives nothing for look the same to the caller: no
// weekdays, shown as every day.
std::optional<RRule> parsed(const std::optional<QString>& text) {
    return text ? RRule::fromString(*text) : std::nullopt;
}

}  // namespace

const std::vector<int>& HabitEditorModel::durationChoices() {
    static const std::vector<int> choices{5, 10, 15, 20, 30, 45, 60, 90};
    return choices;
}

const std::vector<int>& HabitEditorModel::taskMinuteChoices() {
    static const std::vector<int> choices{5, 10, 15, 20, 30, 45, 60};
    return choices;
}

// The position of a name is its button id in the sheet, and setIcon() accepts only names from this
// list.
const QStringList& HabitEditorModel::iconChoices() {
    static const QStringList choices{QStringLiteral("checkmark.circle"),
                                     QStringLiteral("figure.run"),
                                     QStringLiteral("dumbbell"),
                                     QStringLiteral("drop"),
                                     QStringLiteral("book"),
                                     QStringLiteral("brain.head.profile"),
                                     QStringLiteral("bed.double"),
                                     QStringLiteral("leaf"),
                                     QStringLiteral("heart"),
                                     QStringLiteral("graduationcap"),
                                     QStringLiteral("character.bubble"),
                                     QStringLiteral("music.note"),
                                     QStringLiteral("pencil"),
                                     QStringLiteral("flag.checkered"),
                                     QStringLiteral("nosign"),
                                     QStringLiteral("cup.and.saucer")};
    return choices;
}

// original_ stays as the habit was opened, which merged() later needs to tell what was edited;
// habit_ is the copy that the setters change.
HabitEditorModel::HabitEditorModel(AppModel* model, std::optional<Habit> habit, Clock& clock, QObject* parent)
    : QObject(parent), model_(model), clock_(clock), original_(std::move(habit)) {
    if (original_) {
        habit_ = *original_;
        // Only the weekdays are taken from the rule. A weekly rule on Monday and Wednesday gives
        // those two days with everyDay_ false; a rule without weekdays gives every day, with all
        // seven already chosen in case that is switched off.
        std::set<Weekday> days;
        if (const auto rule = parsed(habit_.rrule))
            for (const auto& entry : rule->byDay) days.insert(entry.weekday);
        everyDay_ = days.empty();
        weekdays_ = days.empty() ? allDays : days;
        reminders_ = HabitPlan::reminderTimes(habit_);
    } else {
        // Taken once, so that the id, the start date and both timestamps come from the same
        // instant.
        const Instant now = this->now();
        habit_.id = EntityID::generate(now);
        habit_.kind = HabitKind::habit;
        habit_.timesPerDay = 1;
        habit_.startDate = LocalDate::fromInstant(now, HabitDay::calendar(clock_));
        habit_.createdAt = now;
        habit_.updatedAt = now;
        weekdays_ = allDays;
        everyDay_ = true;
        load_ = Load::loaded;  // nothing to read
    }
}

Instant HabitEditorModel::now() const {
    return HabitDay::now(clock_);
}

void HabitEditorModel::touch() {
    Q_EMIT changed();
}

// Runs at most once, however often the sheet is shown. A new habit returns at once, already marked
// as loaded by the constructor.
void HabitEditorModel::load() {
    if (loadStarted_ || !original_) return;
    loadStarted_ = true;
    // Without a store the load fails for good: loadStarted_ stays set, so nothing tries again and
    // canSave() stays false.
    if (!model_ || !model_->store()) {
        load_ = Load::failed;
        touch();
        return;
    }
    const Habit habit = *original_;
    struct Read {
        std::vector<HabitStage> stages;
        std::vector<HabitTask> tasks;
        bool ok = false;
    };
    // Shared by the operation and the coroutine, so the result outlives the editor if that closes
    // before the read ends.
    auto read = std::make_shared<Read>();
    // A failed read is not reported: the editor only stays unable to save.
    StoreOperation operation = [habit, read](const TavlinStore& store) {
        try {
            // Tasks with a date belong to a single day and are not edited here, so they are
            // skipped; save() reads them again to keep them.
            const HabitData data = store.habitData(habit.startDate, habit.startDate);
            read->stages = data.stagesOf(habit.id);
            for (auto& t : data.tasksOf(habit.id))
                if (!t.date) read->tasks.push_back(t);
            read->ok = true;
        } catch (...) {
        }
    };
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<HabitEditorModel> self, QPointer<AppModel> model, StoreOperation op,
       std::shared_ptr<Read> read) -> QCoro::Task<void> {
        co_await model->run(std::move(op));
        if (!self) co_return;
        if (read->ok) {
            self->stages_ = read->stages;
            self->tasks_ = read->tasks;
        }
        // The state is set before the signals, so that whoever handles them already sees the lists
        // and the right canSave().
        self->load_ = read->ok ? Load::loaded : Load::failed;
        Q_EMIT self->programmeChanged();
        Q_EMIT self->changed();
    }(this, model_, std::move(operation), read);
}

QString HabitEditorModel::title() const {
    return isNew() ? localized("Новая привычка") : localized("Привычка");
}

void HabitEditorModel::setTitle(const QString& title) {
    if (title == habit_.title) return;
    habit_.title = title;
    touch();
}

// Fields that do not fit the new kind stay in habit_, so switching back restores them;
// savedHabit() drops them. lengthDays is shared: a challenge of 45 days turned into a habit to
// quit shows a goal of 45.
void HabitEditorModel::setKind(HabitKind kind) {
    if (kind == habit_.kind) return;
    habit_.kind = kind;
    touch();
    Q_EMIT programmeChanged();
}

// Clamped to 1 to 10, so 0 becomes 1 and 12 becomes 10. The early return for an equal value also
// ends the loop in which sync() sets the spin box and the box reports back here.
void HabitEditorModel::setTimesPerDay(int64_t times) {
    times = std::clamp<int64_t>(times, 1, maxTimesPerDay);
    if (times == habit_.timesPerDay) return;
    habit_.timesPerDay = times;
    touch();
}

void HabitEditorModel::setMinutes(std::optional<int64_t> minutes) {
    if (minutes == habit_.minutes) return;
    habit_.minutes = minutes;
    touch();
}

void HabitEditorModel::setStartDate(const LocalDate& date) {
    if (date == habit_.startDate) return;
    habit_.startDate = date;
    touch();
}

void HabitEditorModel::setLength(int64_t days) {
    days = std::clamp<int64_t>(days, 1, 365);
    if (habit_.lengthDays == days) return;
    habit_.lengthDays = days;
    touch();
}

// The goal has no flag of its own: it is on while a length is set. Switching it off forgets the
// number, and switching it on starts again at 20.
void HabitEditorModel::setGoalEnabled(bool on) {
    if (on == goalEnabled()) return;
    habit_.lengthDays = on ? std::optional<int64_t>(defaultGoalDays) : std::nullopt;
    touch();
}

void HabitEditorModel::setIcon(const QString& symbol) {
    if (!iconChoices().contains(symbol) || symbol == habit_.icon) return;
    habit_.icon = symbol;
    touch();
}

void HabitEditorModel::setNote(const QString& note) {
    if (note == habit_.note) return;
    habit_.note = note;
    touch();
}

QString HabitEditorModel::kindHint() const {
    switch (habit_.kind) {
        case HabitKind::habit:
            return localized("Простое повторяющееся действие: зарядка, вода, чтение.");
        case HabitKind::challenge:
            return localized("Привычка на заданное число дней: «30 дней отжиманий».");
        case HabitKind::quit:
            return localized("Отмечать ничего не нужно: дни идут сами, пока вы не отметите срыв.");
        case HabitKind::program:
            return localized("Большая цель с этапами и задачами на каждый день: изучение языка.");
    }
    return {};
}

// The chosen weekdays are kept while every day is on. scheduleEdited_ stays set even when the
// switch is turned back, so a save then builds the rule from the form.
void HabitEditorModel::setEveryDay(bool on) {
    if (on == everyDay_) return;
    everyDay_ = on;
    scheduleEdited_ = true;
    touch();
}

// erase() returns 0 when the day was not chosen, and only then is it added. The set may become
// empty, which canSave() refuses.
void HabitEditorModel::toggleWeekday(Weekday day) {
    if (!weekdays_.erase(day)) weekdays_.insert(day);
    scheduleEdited_ = true;
    touch();
}

// The first reminder is at 8:00, and each further one an hour after the last in the list: after
// 9:30 comes 10:30. Equal times are possible here and are removed in savedHabit().
void HabitEditorModel::addReminder() {
    ClockTime next(8, 0);
    if (!reminders_.empty()) next = ClockTime(reminders_.back().hour() + 1, reminders_.back().minute());
    reminders_.push_back(next);  // ClockTime holds the hour within 0 to 23
    touch();
}

void HabitEditorModel::setReminder(size_t index, ClockTime time) {
    if (index >= reminders_.size() || reminders_[index] == time) return;
    reminders_[index] = time;
    touch();
}

void HabitEditorModel::removeReminder(size_t index) {
    if (index >= reminders_.size()) return;
    reminders_.erase(reminders_.begin() + qsizetype(index));
    touch();
}

// --- programme ---------------------------------------------------------------------------------------

HabitStage* HabitEditorModel::stage(const EntityID& id) {
    // The pointer leads into stages_ and holds only until a stage is added or removed.
    for (auto& s : stages_)
        if (s.id == id) return &s;
    return nullptr;
}

HabitTask* HabitEditorModel::task(const EntityID& id) {
    for (auto& t : tasks_)
        if (t.id == id) return &t;
    return nullptr;
}

// Counts from 1 in list order, so the third stage gives 3; an id not in the list gives 1.
int HabitEditorModel::stageNumber(const EntityID& stageId) const {
    for (size_t i = 0; i < stages_.size(); ++i)
        if (stages_[i].id == stageId) return int(i) + 1;
    return 1;
}

void HabitEditorModel::addStage() {
    const Instant now = this->now();
    HabitStage s;
    s.id = EntityID::generate(now);
    s.habitId = habit_.id;
    s.days = defaultStageDays;
    s.sort = int64_t(stages_.size());
    s.updatedAt = now;
    stages_.push_back(s);
    Q_EMIT programmeChanged();
}

void HabitEditorModel::removeStage(const EntityID& stageId) {
    const EntityID id = stageId;  // the reference may point into the list
    std::erase_if(stages_, [&](const HabitStage& s) { return s.id == id; });
    // The stage's own tasks go with it, while tasks of the whole programme have no stageId and
    // never match.
    std::erase_if(tasks_, [&](const HabitTask& t) { return t.stageId == id; });
    Q_EMIT programmeChanged();
}

// No signal here: programmeChanged() makes the sheet recreate its rows, which would take away the
// field being typed in.
void HabitEditorModel::setStageTitle(const EntityID& stageId, const QString& title) {
    if (auto* s = stage(stageId); s && s->title != title) s->title = title;
}

void HabitEditorModel::setStageLimited(const EntityID& stageId, bool limited) {
    auto* s = stage(stageId);
    if (!s || limited == s->days.has_value()) return;
    s->days = limited ? std::optional<int64_t>(defaultStageDays) : std::nullopt;
    Q_EMIT programmeChanged();
}

void HabitEditorModel::setStageDays(const EntityID& stageId, int64_t days) {
    auto* s = stage(stageId);
    if (!s || !s->days) return;
    s->days = std::clamp<int64_t>(days, 1, 365);
}

// Without a stage the task belongs to the whole programme. It starts with no title, and
// savedTasks() drops it if it is still blank.
void HabitEditorModel::addTask(std::optional<EntityID> stageId) {
    const Instant now = this->now();
    HabitTask t;
    t.id = EntityID::generate(now);
    t.habitId = habit_.id;
    t.stageId = std::move(stageId);
    t.sort = int64_t(tasks_.size());
    t.updatedAt = now;
    tasks_.push_back(t);
    Q_EMIT programmeChanged();
}

void HabitEditorModel::removeTask(const EntityID& taskId) {
    const EntityID id = taskId;
    std::erase_if(tasks_, [&](const HabitTask& t) { return t.id == id; });
    Q_EMIT programmeChanged();
}

void HabitEditorModel::setTaskTitle(const EntityID& taskId, const QString& title) {
    if (auto* t = task(taskId)) t->title = title;
}

// Emits, unlike setTaskTitle(), because the row shows its minutes as a text set only when the row
// is built.
void HabitEditorModel::setTaskMinutes(const EntityID& taskId, std::optional<int64_t> minutes) {
    if (auto* t = task(taskId); t && t->minutes != minutes) {
        t->minutes = minutes;
        Q_EMIT programmeChanged();
    }
}

// --- saving ------------------------------------------------------------------------------------------

bool HabitEditorModel::canSave() const {
    // A title of line breaks only is as empty as one of blanks.
    if (habit_.title.trimmed().isEmpty()) return false;
    // Keeps a second save from starting while one runs. After a successful save saving_ stays
    // true, as the editor is closing.
    if (saving_) return false;
    if (!everyDay_ && weekdays_.empty()) return false;
    // Until the stored stages and tasks have loaded, a save could replace them with empty lists.
    return load_ == Load::loaded;
}

Habit HabitEditorModel::savedHabit() const {
    Habit copy = habit_;
    copy.title = copy.title.trimmed();
    // A habit to quit has no schedule, count, duration or reminders, so values left from another
    // kind are cleared in the copy only.
    if (copy.kind == HabitKind::quit) {
        copy.rrule.reset();
        copy.timesPerDay = 1;
        copy.minutes.reset();
        copy.remindAt.clear();
    } else {
        // The form shows only weekdays, so rebuilding an untouched rule would lose the rest: one
        // for every second Monday would come back as every Monday.
        if (!scheduleEdited_ && original_) {
            // The schedule was not touched here: the stored rule stays, whatever the form can show of it.
            copy.rrule = original_->kind == HabitKind::quit ? std::nullopt : original_->rrule;
        } else if (everyDay_ || weekdays_ == allDays) {
            copy.rrule.reset();
        } else {
            std::vector<RRule::WeekdayNum> byDay;
            for (const Weekday day : weekdays_) byDay.push_back({std::nullopt, day});  // Monday first
            copy.rrule =
                RRule(RRule::Frequency::weekly, 1, byDay, {}, {}, RRule::End::never(), Weekday::monday).string();
        }
        // Sorting comes first because unique() removes only neighbours: 9:00, 8:00, 9:00 becomes
        // 8:00, 9:00. It works on a copy, so the rows on screen keep their order.
        std::vector<ClockTime> distinct(reminders_);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        copy.remindAt = HabitPlan::remindAtString(distinct);
    }
    // A challenge needs a length and gets 30 days when none was set; for a habit to quit the
    // length is an optional goal and stays as it is.
    switch (copy.kind) {
        case HabitKind::habit:
        case HabitKind::program:
            copy.lengthDays.reset();
            break;
        case HabitKind::challenge:
            if (!copy.lengthDays) copy.lengthDays = defaultChallengeDays;
            break;
        case HabitKind::quit:
            break;
    }
    return copy;
}

std::vector<HabitStage> HabitEditorModel::savedStages() const {
    if (habit_.kind != HabitKind::program) return {};
    std::vector<HabitStage> out;
    for (size_t i = 0; i < stages_.size(); ++i) {
        HabitStage s = stages_[i];
        s.habitId = habit_.id;
        // Positions are numbered afresh, which closes gaps: with the middle one of 0, 1, 2
        // removed, the rest are stored as 0 and 1.
        s.sort = int64_t(i);
        if (trimBlanks(s.title).isEmpty()) s.title = localized("Этап %1", QString::number(i + 1));
        out.push_back(s);
    }
    return out;
}

std::vector<HabitTask> HabitEditorModel::savedTasks() const {
    if (habit_.kind != HabitKind::program) return {};
    std::vector<HabitTask> out;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        HabitTask t = tasks_[i];
        t.habitId = habit_.id;
        t.title = trimBlanks(t.title);
        t.sort = int64_t(i);
        // Untitled tasks are dropped after numbering, so sort may have gaps (0, 2 when the second
        // of three is blank), but the order holds.
        if (!t.title.isEmpty()) out.push_back(t);
    }
    return out;
}

// A three-way merge: a field is taken from the editor only where it differs from the opened habit.
// If the title was changed elsewhere and only the icon here, both changes survive; if both changed
// the title, the editor's wins.
Habit HabitEditorModel::merged(const Habit& stored, const Habit& opened, const Habit& edited) {
    Habit out = stored;
    auto take = [](auto& field, const auto& was, const auto& now) {
        if (!(was == now)) field = now;
    };
    take(out.title, opened.title, edited.title);
    take(out.kind, opened.kind, edited.kind);
    take(out.rrule, opened.rrule, edited.rrule);
    take(out.timesPerDay, opened.timesPerDay, edited.timesPerDay);
    take(out.minutes, opened.minutes, edited.minutes);
    // Reminder times compare in their normal form: opening and saving untouched times changes nothing.
    take(out.remindAt, HabitPlan::remindAtString(HabitPlan::reminderTimes(opened)), edited.remindAt);
    take(out.startDate, opened.startDate, edited.startDate);
    take(out.lengthDays, opened.lengthDays, edited.lengthDays);
    take(out.note, opened.note, edited.note);
    take(out.icon, opened.icon, edited.icon);
    return out;
}

// Does not ask canSave() itself; the caller must. saving_ is set before the signal, so the sheet
// disables its button at once.
void HabitEditorModel::save() {
    if (!model_) return;
    saving_ = true;
    touch();
    const Habit edited = savedHabit();
    const std::vector<HabitStage> stages = savedStages();
    const std::vector<HabitTask> tasks = savedTasks();
    // Also true when a programme was turned into another kind: the stage and undated task lists
    // are then empty, and saveProgram() is still called with them.
    const bool programme = edited.kind == HabitKind::program || (original_ && original_->kind == HabitKind::program);
    if (!HabitPlan::reminderTimes(edited).empty() && model_->engine()) model_->engine()->allowPermissionPrompts();
    const std::optional<Habit> opened = original_;
    StoreOperation operation = [edited, stages, tasks, programme, opened](const TavlinStore& store) {
        Habit write = edited;
        // The habit is read again inside the operation, so changes made since the editor opened
        // enter the merge. If no stored habit has this id, the edited one is written whole.
        if (opened) {
            for (const auto& stored : store.habitData(edited.startDate, edited.startDate).habits)
                if (stored.id == edited.id) write = merged(stored, *opened, edited);
        }
        store.saveHabit(write);
        if (!programme) return;
        // Tasks with a date were never loaded into the editor, so they are added from the store to
        // the list handed to saveProgram().
        std::vector<HabitTask> all = tasks;
        for (const auto& t : store.habitData(write.startDate, write.startDate).tasksOf(write.id))
            if (t.date) all.push_back(t);
        store.saveProgram(write.id, stages, all);
    };
    [](QPointer<HabitEditorModel> self, QPointer<AppModel> model, StoreOperation op) -> QCoro::Task<void> {
        const bool ok = co_await model->run(std::move(op));
        if (!self) co_return;
        if (ok) {
            Q_EMIT self->closeRequested();
        } else {
            // After a failure the editor stays open with its contents, and the save button becomes
            // usable again.
            self->saving_ = false;
            Q_EMIT self->changed();
        }
    }(this, model_, std::move(operation));
}

}  // namespace tavlin
