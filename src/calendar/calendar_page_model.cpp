/*
 * Holds the state behind a calendar page: mode, selected day, today, the occurrences and days off
 * around the visible days, and a drop awaiting an answer. While the page is shown, a new mode or
 * selection calls observe, which asks the store for the matching range; arriving occurrences pass
 * through applyItems and index into per-day tables that the views read. A drag enters at dropped,
 * which writes at once, waits for a choice, or plans further in a coroutine. Writes end in write
 * or writeSeries, which leave the tables alone.
 */
#include "calendar/calendar_page_model.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "calendar/calendar_math.h"
#include "scheduling/free_time.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlin {

namespace {

// Lets itemsOn and allDayOn return a reference for a day that has no entry in their tables.
const std::vector<Occurrence>& noOccurrences() {
    static const std::vector<Occurrence> none;
    return none;
}

// What a drag's minutes become on the quarter-hour grid, in steps (halves away from zero).
int64_t quarterSteps(double minutes) {
    // With steps of 15 minutes, 7 minutes give 0 steps, 7.5 give 1 and -7.5 give -1.
    return int64_t(std::round(minutes / double(DragMove::snapMinutes)));
}

}  // namespace

CalendarPageModel::CalendarPageModel(AppModel* model, WindowContext* window, CalendarEnvironment environment,
                                     QSettings* settings, QObject* parent)
    : QObject(parent),
      model_(model),
      window_(window),
      environment_(std::move(environment)),
      settings_(settings),
      itemsObservation_(model, this, [this](const std::vector<Occurrence>& items) { applyItems(items); }),
      daysOffObservation_(model, this, [this](const std::set<LocalDate>& days) { applyDaysOff(days); }) {
    // The window's mode wins over the stored one. Stored text that names no mode, or none at all,
    // gives the week.
    if (window_)
        mode_ = window_->calendarMode();
    else if (settings_)
        mode_ = calendarModeFromText(settings_->value(QLatin1String(modeKey)).toString()).value_or(CalendarMode::week);
    today_ = LocalDate::fromInstant(now(), calendar());
    selected_ = today_;
    if (window_) {
        connect(window_, &WindowContext::calendarModeChanged, this, [this] {
            // Only a mode that differs from the page's own counts, so a change the page has
            // already taken over is not announced again.
            if (window_ && window_->calendarMode() != mode_) {
                mode_ = window_->calendarMode();
                Q_EMIT modeChanged();
                observe();
            }
        });
    }
}

CalendarPageModel::~CalendarPageModel() = default;

TextContext CalendarPageModel::textContext() const {
    return {LanguageState::shared().locale(), calendar()};
}

void CalendarPageModel::setMode(CalendarMode mode) {
    if (settings_) settings_->setValue(QLatin1String(modeKey), toText(mode));
    // If the window announces the new mode during this call, the handler connected in the
    // constructor has already updated mode_, and the check below ends the work without a second
    // signal.
    if (window_) window_->setCalendarMode(mode);
    if (mode == mode_) return;
    mode_ = mode;
    Q_EMIT modeChanged();
    observe();
}

void CalendarPageModel::select(const LocalDate& day) {
    if (day == selected_) return;
    selected_ = day;
    Q_EMIT selectionChanged();
    observe();
}

std::vector<LocalDate> CalendarPageModel::visibleDays(CalendarMode mode) const {
    const Calendar cal = calendar();
    LocalDate first = selected_;
    int count = 1;
    if (mode == CalendarMode::week) {
        first = CalendarMath::weekStart(selected_, cal);
        count = 7;
    } else if (mode == CalendarMode::month) {
        first = CalendarMath::weekStart(LocalDate{selected_.year, selected_.month, 1}, cal);
        // Six full weeks: a month of 31 days with up to 6 days before it needs 37 cells, more than
        // five weeks hold.
        count = 42;
    }
    std::vector<LocalDate> days;
    days.reserve(size_t(count));
    for (int i = 0; i < count; ++i) days.push_back(first.adding(i, cal));
    return days;
}

void CalendarPageModel::step(int n) {
    switch (mode_) {
        case CalendarMode::day:
            select(selected_.adding(n, calendar()));
            break;
        case CalendarMode::week:
            // Widened before multiplying, so a large step cannot overflow an int.
            select(selected_.adding(7 * int64_t(n), calendar()));
            break;
        case CalendarMode::month:
            // The shortened day becomes the selection: from 31 January 2024 one step gives 29
            // February, and the next 29 March, not the 31st.
            select(CalendarMath::addingMonths(n, selected_));
            break;
    }
}

void CalendarPageModel::goToday() {
    if (canGoToday()) select(today_);
}

void CalendarPageModel::refreshToday() {
    const LocalDate now = LocalDate::fromInstant(this->now(), calendar());
    if (now == today_) return;
    // Read before today_ moves on. A selection resting on today follows it past midnight, while a
    // day picked by hand stays selected.
    const bool follow = selected_ == today_;
    today_ = now;
    Q_EMIT todayChanged();
    if (follow) {
        select(now);
    } else {
        index();  // "today" decides the free gaps and the now line
        Q_EMIT itemsChanged();
    }
}

QString CalendarPageModel::title() const {
    const TextContext context = textContext();
    const Instant start = selected_.startOfDay(context.calendar);
    // The selected day decides the heading, so a week that spans two months is titled by the month
    // holding that day.
    return mode_ == CalendarMode::day ? skeletonText("EEEdMMMM", start, context)
                                      : skeletonText("LLLLy", start, context);
}

QString CalendarPageModel::dayMenuHeading() const {
    const TextContext context = textContext();
    return skeletonText("EEEEdMMMM", selected_.startOfDay(context.calendar), context);
}

void CalendarPageModel::monthSelect(const LocalDate& day) {
    // The first choice of a day in the month selects it, and choosing it again opens it in day
    // mode.
    if (day == selected_) {
        setMode(CalendarMode::day);
    } else {
        select(day);
    }
}

void CalendarPageModel::show() {
    shown_ = true;
    observe();
}

void CalendarPageModel::hide() {
    // The rows already received stay in place. While hidden, changes of mode or selection only
    // update the fields, because observe returns early; show then subscribes for the current
    // range.
    shown_ = false;
    itemsObservation_.stop();
    daysOffObservation_.stop();
}

QString CalendarPageModel::observationKey() const {
    const Calendar cal = calendar();
    const std::vector<LocalDate> days = visibleDays();
    // Must widen the days exactly as observe does, because it names the range asked for there.
    // With only 10 March visible, it runs from 9 to 11 March.
    return days.front().adding(-1, cal).description() + QChar(0x2026) + days.back().adding(1, cal).description();
}

void CalendarPageModel::observe() {
    if (!shown_) return;
    const Calendar cal = calendar();
    const std::vector<LocalDate> days = visibleDays();
    // The extra day before the range makes room for an entry that starts late in the evening and
    // stays busy past midnight into the first visible day.
    const LocalDate first = days.front().adding(-1, cal);
    const LocalDate last = days.back().adding(1, cal);
    const QString key = observationKey();
    itemsObservation_.observe(
        key, [first, last, cal](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeScheduledOccurrences(first, last, cal, std::move(executor), std::move(onValue),
                                                     std::move(onError));
        });
    daysOffObservation_.observe(key,
                                [first, last](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                                    return store.observeDaysOff(
                                        first, last, std::move(executor),
                                        [onValue](const std::vector<DayOff>& rows) {
                                            // A set drops the row details and lets applyDaysOff
                                            // compare the new days with the old ones in one step.
                                            std::set<LocalDate> days;
                                            for (const DayOff& row : rows) days.insert(row.date);
                                            onValue(days);
                                        },
                                        std::move(onError));
                                });
}

void CalendarPageModel::applyItems(const std::vector<Occurrence>& items) {
    items_ = items;
    // The tables are rebuilt before the signal, so that whoever reads itemsOn in response finds
    // the new rows.
    index();
    Q_EMIT itemsChanged();
}

void CalendarPageModel::applyDaysOff(const std::set<LocalDate>& days) {
    if (days == daysOff_) return;
    daysOff_ = days;
    Q_EMIT daysOffChanged();
}

// Sorts the occurrences into their days in one pass, so that no view filters the whole list per day or cell.
// Each day keeps the order of the list, as CalendarMath::items gives it. The bounds of the observed days are
// worked out once; an instant finds its day among them by a binary search.
void CalendarPageModel::index() {
    const Calendar cal = calendar();
    byDay_.clear();
    allDayByDay_.clear();
    busy_.clear();
    const std::vector<LocalDate> visible = visibleDays();
    std::vector<LocalDate> days;
    std::vector<Instant> starts;  // starts[i] is the first instant of days[i]; one more for the last day's end
    // The table reaches two days past the visible ones on both sides, one more than observe asks
    // for.
    for (LocalDate day = visible.front().adding(-2, cal); day <= visible.back().adding(2, cal);
         day = day.adding(1, cal)) {
        days.push_back(day);
        starts.push_back(day.startOfDay(cal));
    }
    starts.push_back(days.back().adding(1, cal).startOfDay(cal));
    // The index of the day holding an instant, or -1 outside the table.
    const auto dayIndex = [&](Instant instant) -> int {
        if (instant < starts.front() || instant >= starts.back()) return -1;
        // upper_bound finds the first start later than the instant, and the day before that one
        // holds it. An instant exactly at a day's start therefore belongs to that day. The extra
        // last start closes the final day.
        return int(std::upper_bound(starts.begin(), starts.end(), instant) - starts.begin()) - 1;
    };
    for (const Occurrence& occurrence : items_) {
        if (occurrence.stored().deleted) continue;
        if (const auto* allDay = occurrence.timing.asAllDay()) {
            byDay_[allDay->date].push_back(occurrence);
            allDayByDay_[allDay->date].push_back(occurrence);
            continue;
        }
        const auto* at = occurrence.timing.asAt();
        if (!at) continue;
        const int startIndex = dayIndex(at->instant);
        // An instant outside the table still gets its day, from the calendar, so the entry is
        // filed rather than lost.
        const LocalDate startDay =
            startIndex >= 0 ? days[size_t(startIndex)] : LocalDate::fromInstant(at->instant, cal);
        byDay_[startDay].push_back(occurrence);
        // Tasks without busy time appear on their starting day only and stay out of busy_.
        const auto busy = FreeTime::busyInterval(occurrence);
        if (!busy) continue;
        busy_.push_back(*busy);
        // Later days of the table its busy time reaches into (an entry starting before the table reaches the
        // table's days from its first).
        for (int i = std::max(0, startIndex + 1); i < int(days.size()); ++i) {
            // The end is exclusive: an entry from 23:00 to 01:00 also reaches the next day, while
            // one ending exactly at midnight stops here.
            if (starts[size_t(i)] >= busy->end) break;
            // An entry starting after the table also has index -1 and runs through this loop; the
            // comparison with the next day's start keeps it out of every day.
            if (busy->start < starts[size_t(i) + 1] && days[size_t(i)] != startDay)
                byDay_[days[size_t(i)]].push_back(occurrence);
        }
    }
    // Each list already holds one day's live entries, so this call only puts them in order.
    for (auto& [day, list] : allDayByDay_) list = CalendarMath::allDay(list, day);
    std::stable_sort(busy_.begin(), busy_.end(),
                     [](const Interval& a, const Interval& b) { return a.start < b.start; });
}

// The reference points into the table that index clears, so it must not be kept past the next
// arrival of rows or change of today.
const std::vector<Occurrence>& CalendarPageModel::itemsOn(const LocalDate& day) const {
    const auto found = byDay_.find(day);
    return found == byDay_.end() ? noOccurrences() : found->second;
}

const std::vector<Occurrence>& CalendarPageModel::allDayOn(const LocalDate& day) const {
    const auto found = allDayByDay_.find(day);
    return found == allDayByDay_.end() ? noOccurrences() : found->second;
}

std::vector<Occurrence> CalendarPageModel::monthDayItems() const {
    struct Keyed {
        Instant start;
        QString id;
        const Occurrence* occurrence;
    };
    std::vector<Keyed> keyed;
    for (const Occurrence& occurrence : itemsOn(selected_)) {
        const auto* at = occurrence.timing.asAt();
        // All-day entries have no instant and get the lowest possible one, which puts them ahead
        // of the timed ones. Equal starts are ordered by id.
        keyed.push_back(
            {at ? at->instant : Instant{-std::numeric_limits<double>::max()}, occurrence.id(), &occurrence});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id < b.id;
    });
    std::vector<Occurrence> result;
    for (const Keyed& k : keyed) result.push_back(*k.occurrence);
    return result;
}

CalendarPageModel::DayMenuItem CalendarPageModel::dayMenuItem(const LocalDate& day) const {
    if (isOff(day)) return {localized("Сделать рабочим"), QStringLiteral("briefcase"), true};
    return {localized("Сделать выходным"), QStringLiteral("moon.zzz"), false};
}

void CalendarPageModel::activateDayMenu(const LocalDate& day) {
    if (!model_) return;
    if (isOff(day)) {
        // Making a day a working day again is written at once, while the other direction only
        // presents the day-off request through the app model.
        model_->perform([day](const TavlinStore& store) { store.setDayOff(day, false); });
    } else {
        model_->setPresented(Presented::dayOff(day));
    }
}

void CalendarPageModel::requestNewEntry(Instant start) {
    if (model_) model_->setPresented(Presented::newEntry(std::nullopt, start, false));
}

// --- drops -------------------------------------------------------------------------------------------------

void CalendarPageModel::dropped(const Occurrence& occurrence, int days, double minutes) {
    const auto* at = occurrence.timing.asAt();
    // An all-day occurrence has no instant to move from, so dropping it changes nothing.
    if (!at) return;
    const Calendar cal = calendar();
    const std::vector<LocalDate> visible = visibleDays();
    const LocalDate startDay = LocalDate::fromInstant(at->instant, cal);
    const auto found = std::find(visible.begin(), visible.end(), startDay);
    if (found != visible.end()) {
        const int i = int(found - visible.begin());
        const int n = int(visible.size());
        // Keeps the target among the visible days. In a week of 7 with the start at index 5, days
        // is held between -5 and 1, so a drag by 3 becomes 1. A start outside the visible days is
        // not limited.
        days = std::min(n - 1 - i, std::max(days, -i));
    }
    // A drag that rounds to no movement changes nothing, not even the seconds of its start.
    if (days == 0 && quarterSteps(minutes) == 0) return;
    const Instant target = DragMove::target(at->instant, days, minutes, cal);
    const std::optional<DragPlan> plan = DragMove::plan(occurrence, target, items_, daysOff_, now(), cal);
    if (!plan) return;
    // This first plan knows only the rows on screen. A conflict hands the drop to the coroutine, a
    // repeat without conflict asks which repeats to move, and a single entry without conflict is
    // written directly.
    if (!plan->conflicts.empty()) {
        this->plan(occurrence, target);
        return;
    }
    if (occurrence.isRecurring()) {
        setPendingDrop(plan);
        return;
    }
    apply(plan->reschedule, occurrence);
}

// A conflicting drop plans its free window against the busy time of the target day and the 21 days after it
// (read from the store), not only against the days on screen.
QCoro::Task<void> CalendarPageModel::plan(Occurrence occurrence, Instant target) {
    // The page can be destroyed while the store is read. The arguments are values and the state
    // needed later is copied into locals before the suspension, so nothing depends on the caller
    // or on members in between.
    QPointer<CalendarPageModel> self = this;
    const Calendar cal = calendar();
    const Instant now = this->now();
    std::vector<Occurrence> occurrences = items_;
    std::set<LocalDate> daysOff = daysOff_;
    const TavlinStore* store = model_ ? model_->store() : nullptr;
    if (store) {
        // The worker gets its own copy of the store object and never touches the page or the app
        // model.
        const TavlinStore copy = *store;
        const LocalDate first = LocalDate::fromInstant(target, cal);
        const LocalDate last = first.adding(FreeTime::horizonDays, cal);
        struct Busy {
            std::vector<Occurrence> occurrences;
            std::vector<DayOff> daysOff;
            bool read = false;
        };
        QFuture<Busy> reading = QtConcurrent::run([copy, first, last, cal]() -> Busy {
            try {
                return {copy.scheduledOccurrences(first, last, cal), copy.daysOff(first, last), true};
            } catch (...) {
                return {};  // unreadable: plan with what the screen holds
            }
        });
        Busy busy = co_await reading;
        if (busy.read) {
            QSet<QString> known;
            for (const Occurrence& o : occurrences) known.insert(o.id());
            for (Occurrence& o : busy.occurrences) {
                // The screen's version of an occurrence wins over the one just read. Adding both
                // would count the same busy time twice.
                if (!known.contains(o.id())) occurrences.push_back(std::move(o));
            }
            for (const DayOff& row : busy.daysOff) daysOff.insert(row.date);
        }
    }
    // Must come before the calls below, which use members of the page.
    if (!self) co_return;
    const std::optional<DragPlan> plan = DragMove::plan(occurrence, target, occurrences, daysOff, now, cal);
    if (!plan) co_return;
    // The outcome is decided again from the fuller list, and a repeat is always put to the person,
    // even when nothing conflicts.
    if (plan->conflicts.empty() && !occurrence.isRecurring()) {
        apply(plan->reschedule, occurrence);
    } else {
        setPendingDrop(plan);
    }
}

void CalendarPageModel::setPendingDrop(std::optional<DragPlan> plan) {
    pendingDrop_ = std::move(plan);
    Q_EMIT pendingDropChanged();
}

QString CalendarPageModel::dropTitle() const {
    if (!pendingDrop_) return {};
    if (pendingDrop_->conflicts.empty()) return localized("Изменить время повтора");
    const QString code = LanguageState::shared().code();
    QStringList titles;
    for (const BusyBlock& block : pendingDrop_->conflicts) titles << localizedIn(code, "«%1»").arg(block.title);
    return localized("Время занято: %1", andList(titles, ListWidth::standard, textContext()));
}

QString CalendarPageModel::dropMessage() const {
    if (!pendingDrop_) return {};
    return pendingDrop_->conflicts.empty() ? localized("Перенос одного раза не сдвигает остальные.")
                                           : localized("Можно оставить и так — задачи встанут рядом.");
}

std::vector<CalendarPageModel::DropChoice> CalendarPageModel::dropChoices() {
    std::vector<DropChoice> choices;
    if (!pendingDrop_) return choices;
    // Each action carries its own copy of the plan, because choose clears pendingDrop_ before it
    // runs the action.
    const DragPlan plan = *pendingDrop_;
    if (!plan.occurrence.isRecurring()) {
        choices.push_back(
            {localized("Всё равно поставить сюда"), false, [this, plan] { apply(plan.reschedule, plan.occurrence); }});
    } else {
        choices.push_back(
            {localized("Только этот раз"), false, [this, plan] { apply(plan.reschedule, plan.occurrence); }});
        choices.push_back({localized("Все повторы"), false, [this, plan] { applyAllRepeats(plan); }});
    }
    if (plan.freeWindow) {
        // The free window is offered only when the plan can be turned into a move there; otherwise
        // the choice is left out.
        if (const std::optional<Reschedule> moved = plan.toFreeWindow()) {
            std::optional<Instant> reference;
            if (!plan.conflicts.empty()) reference = plan.conflicts.front().interval.start;
            const QString slot = slotDescription(plan.freeWindow->start, std::nullopt, reference, textContext());
            choices.push_back({localized("Поставить на %1", slot), false,
                               [this, moved = *moved, plan] { apply(moved, plan.occurrence); }});
        }
    }
    // Has no action; choose clears the pending drop, finds nothing to run and so writes nothing.
    choices.push_back({localized("Отмена"), true, {}});
    return choices;
}

void CalendarPageModel::choose(int index) {
    // The choices are built while the drop is still pending, since they are derived from it. It is
    // then cleared before the index is checked, so an index outside the list, such as -1, simply
    // dismisses the drop.
    std::vector<DropChoice> choices = dropChoices();
    setPendingDrop(std::nullopt);
    if (index < 0 || index >= int(choices.size())) return;
    if (choices[size_t(index)].action) choices[size_t(index)].action();
}

void CalendarPageModel::dismissDrop() {
    if (pendingDrop_) setPendingDrop(std::nullopt);
}

void CalendarPageModel::apply(const Reschedule& reschedule, const Occurrence& occurrence) {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. write takes its arguments by value, so the references here may end earlier.
    write(reschedule, occurrence);
}

QCoro::Task<void> CalendarPageModel::write(Reschedule reschedule, Occurrence occurrence) {
    if (!model_) co_return;
    QPointer<CalendarPageModel> self = this;
    QPointer<AppModel> model = model_;
    const Calendar cal = calendar();
    // The inspector shows the moved occurrence at once (its id stays: its original start does not change).
    const bool inspected = occurrence.isRecurring() && window_ && window_->inspectedId() == occurrence.id();
    if (inspected) {
        Item moved = occurrence.item();
        moved.timing = reschedule.timing;
        // A reschedule without a duration leaves the item's own length as it is.
        if (reschedule.durationMin) moved.durationMin = reschedule.durationMin;
        model_->open(Occurrence(std::move(moved), occurrence.original), &window_->openItem());
    }
    // Counts writes in flight from before the suspension until the result is in, so several drops
    // may overlap.
    ++runningWrites_;
    // Named locals only: no temporaries live across a suspension.
    StoreOperation operation = [reschedule, cal](const TavlinStore& store) {
        store.applyReschedules({reschedule}, std::nullopt, cal);
    };
    const bool ok = co_await model_->run(std::move(operation));
    // After the suspension no member may be touched until the page is known to be alive.
    if (!self) co_return;
    --runningWrites_;
    // Nothing was stored: the inspector goes back to the occurrence as it is.
    if (!ok && inspected && model && window_ && window_->inspectedId() == occurrence.id()) {
        // Reached only if the inspector still shows this occurrence. When the person has opened
        // another one in the meantime, that one stays.
        model->open(occurrence, &window_->openItem());
    }
    Q_EMIT writeFinished(ok);
}

void CalendarPageModel::applyAllRepeats(const DragPlan& plan) {
    // A shift is measured from the repeat's original start, and writeSeries dereferences it
    // without a further check.
    if (!plan.occurrence.original) return;
    writeSeries(plan);
}

QCoro::Task<void> CalendarPageModel::writeSeries(DragPlan plan) {
    if (!model_) co_return;
    QPointer<CalendarPageModel> self = this;
    const Calendar cal = calendar();
    // Unlike a single move, which keeps the occurrence's id, a shift of the series can change the
    // original start the id depends on. The inspector is therefore closed instead of being shown a
    // moved copy.
    if (window_ && window_->inspectedId() == plan.occurrence.id() && window_->openItem().close) {
        window_->openItem().close();
    }
    const EntityID itemId = plan.reschedule.itemId;
    // These values are taken out of the plan so that the operation carries its own copies and
    // needs neither the page nor the drop.
    const OccurrenceStart from = *plan.occurrence.original;
    const ItemTiming to = plan.reschedule.timing;
    ++runningWrites_;
    // The series keeps its own stored duration: one occurrence's own length is not copied onto every repeat.
    StoreOperation operation = [itemId, from, to, cal](const TavlinStore& store) {
        // The item is read inside the operation, so the duration is the one stored when the write
        // runs. An item that is no longer there gives no duration.
        const std::optional<Item> stored = store.item(itemId);
        store.shiftSeries(itemId, from, to, stored ? stored->durationMin : std::nullopt, cal);
    };
    const bool ok = co_await model_->run(std::move(operation));
    if (!self) co_return;
    --runningWrites_;
    // A failure is only reported: the inspector was closed rather than changed, so there is
    // nothing to put back as write does.
    Q_EMIT writeFinished(ok);
}

}  // namespace tavlin
