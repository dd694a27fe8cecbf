#include "alerts/signal_tavlin.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "alerts/signal_id.h"
#include "records/first_by_id.h"
#include "scheduling/recurrence.h"

namespace tavlin::SignalTavlin {

// What planning decided for one reminder: its outcomes in the order written (a later write for a key
// replaces an earlier one), its candidate signals, its late signals (fired within the look-back, still shown as
// missed), and until when the same decision holds as time passes.
struct ReminderDecision {
    std::vector<std::pair<SignalKey, PlanOutcome>> outcomes;
    std::vector<PlannedSignal> candidates;
    std::vector<PlannedSignal> late;
    Instant decidedAt;
    // No later `now` before this gives another decision (with the same inputs).
    Instant holdsUntil = Instant::fromUnixSeconds(std::numeric_limits<double>::infinity());
};

namespace {

constexpr double baseMargin = 172800;
constexpr int64_t chunkDays = 120;
constexpr int64_t searchBoundDays = 2930;

std::optional<Instant> startOf(const ItemTiming& timing, const AlertSettings& settings, const Calendar& calendar) {
    if (const auto* day = timing.asAllDay()) return settings.allDayTime.on(day->date, calendar);
    if (const auto* at = timing.asAt()) return at->instant;
    return std::nullopt;
}

// A margin below each instant at which a decision changes, wider than any rounding of instant arithmetic.
constexpr double rounding = 0.001;

// The working state of planning at one instant.
class Planner {
public:
    Planner(const QSet<LocalDate>& daysOff, const AlertSettings& settings, Instant now, const Calendar& calendar,
            double window, bool alarmsAvailable)
        : daysOff_(daysOff),
          settings_(settings),
          now_(now),
          horizon_(now + window),
          window_(window),
          calendar_(calendar),
          zone_(calendar.timeZoneIdentifier()),
          alarmsAvailable_(alarmsAvailable) {}

    // Plans one reminder of `item` (none when missing) into `piece`.
    void reminder(const Reminder& reminder, const Item* item, const std::vector<OccurrenceException>& exceptions,
                  ReminderDecision& piece) {
        piece_ = &piece;
        piece.decidedAt = now_;
        if (reminder.deleted) return;
        if (!item || item->deleted) {
            record(SignalKey{reminder.id, std::nullopt}, PlanOutcome::inactive());
            return;
        }
        const bool repeats = Recurrence::rule(*item).has_value();
        if (!repeats && item->status == ItemStatus::done) {
            record(SignalKey{reminder.id, std::nullopt}, PlanOutcome::inactive());
            return;
        }
        if (reminder.trigger.asAt() || !repeats)
            single(reminder, *item, repeats);
        else
            perOccurrence(reminder, *item, exceptions);
    }

    // The plan of the pieces: their outcomes gathered in order (a later one for a key replaces an earlier one), and
    // their candidates kept in order of fire instant as far as the budget allows.
    SignalPlan finish(const std::vector<const ReminderDecision*>& pieces, const SignalBudget& budget) const {
        QHash<SignalKey, PlanOutcome> outcomes;
        std::vector<PlannedSignal> candidates;
        std::vector<PlannedSignal> late;
        size_t written = 0;
        for (const ReminderDecision* piece : pieces) written += piece->outcomes.size();
        outcomes.reserve(qsizetype(written));
        for (const ReminderDecision* piece : pieces) {
            for (const auto& [key, outcome] : piece->outcomes) outcomes.insert(key, outcome);
            candidates.insert(candidates.end(), piece->candidates.begin(), piece->candidates.end());
            late.insert(late.end(), piece->late.begin(), piece->late.end());
        }
        const auto earlier = [](const PlannedSignal& a, const PlannedSignal& b) {
            const Instant fa = *a.fireDate(), fb = *b.fireDate();
            if (fa != fb) return fa < fb;
            return a.id < b.id;  // identifiers order as their texts
        };
        std::stable_sort(candidates.begin(), candidates.end(), earlier);
        std::stable_sort(late.begin(), late.end(), earlier);
        SignalPlan plan;
        int64_t notifications = budget.notifications;
        int64_t alarms = budget.alarms;
        if (settings_.reviewEnabled && budget.notifications >= 1) {
            plan.plannedSignals.push_back(PlannedSignal{
                SignalID::inboxReview(settings_.reviewTime), SignalChannel::notification, ReminderLevel::notify,
                SignalSchedule::daily(settings_.reviewTime), SignalSource::inboxReview(), 0});
            --notifications;
        }
        for (auto& candidate : candidates) {
            int64_t& left = candidate.channel == SignalChannel::alarm ? alarms : notifications;
            if (left > 0) {
                --left;
                outcomes.insert(*candidate.key(), PlanOutcome::planned(candidate.id));
                plan.plannedSignals.push_back(std::move(candidate));
            } else {
                outcomes.insert(*candidate.key(), PlanOutcome::overBudget(*candidate.fireDate()));
            }
        }
        plan.outcomes = std::move(outcomes);
        plan.late = std::move(late);
        return plan;
    }

private:
    void single(const Reminder& reminder, const Item& item, bool repeats) {
        const SignalKey key{reminder.id, std::nullopt};
        const auto fire = fireDate(reminder, item, settings_, calendar_);
        if (!fire) {
            record(key, PlanOutcome::inactive());
            return;
        }
        // A fixed instant on a repeating item (a snoozed alarm) belongs to the day it fires, not to the day
        // the series began.
        const auto day =
            repeats && reminder.trigger.asAt() ? LocalDate::fromInstant(*fire, calendar_) : dayOf(item.timing, *fire);
        decide(*fire, day, reminder, key, item.id, item.title, item.timing);
    }

    void perOccurrence(const Reminder& reminder, const Item& item, const std::vector<OccurrenceException>& exceptions) {
        const double offset = static_cast<double>(reminder.trigger.asOffset()->minutes) * 60;
        const double margin = baseMargin + std::abs(offset);
        const LocalDate first = LocalDate::fromInstant(now_ - lookBack - margin, calendar_);
        const LocalDate last = LocalDate::fromInstant(horizon_ + margin, calendar_);
        // The expanded days move on when either end's day does.
        holdUntil(first.plus(1).startOfDay(calendar_) + lookBack + margin);
        holdUntil(last.plus(1).startOfDay(calendar_) - window_ - margin);
        const std::vector<Item> one{item};

        bool decided = false;
        bool beyondDecided = false;
        for (const auto& occurrence : Recurrence::expand(one, exceptions, first, last, calendar_)) {
            if (occurrence.status() == ItemStatus::done) continue;
            const auto start = startOf(occurrence.timing, settings_, calendar_);
            if (!start) continue;
            const Instant fire = *start + offset;
            if (fire <= now_ - lookBack) continue;
            holdUntil(fire + lookBack);
            const bool beyond = fire > horizon_;
            if (beyond && beyondDecided) {
                holdUntil(fire - window_);
                continue;
            }
            decide(fire, dayOf(occurrence.timing, fire), reminder, SignalKey{reminder.id, occurrence.original}, item.id,
                   occurrence.stored().title, occurrence.timing, occurrence.original);
            decided = true;
            if (beyond) beyondDecided = true;
        }

        if (!beyondDecided) {
            const LocalDate from = last.plus(1);
            LocalDate bound = from.plus(searchBoundDays);
            if (const auto end = lastDayOf(item, exceptions); end && *end < bound) bound = *end;
            for (LocalDate day = from; day <= bound;) {
                const LocalDate chunkEnd = std::min(day.plus(chunkDays - 1), bound);
                const auto found = Recurrence::expand(one, exceptions, day, chunkEnd, calendar_);
                const auto open = std::find_if(found.begin(), found.end(), [](const Occurrence& occurrence) {
                    return occurrence.status() != ItemStatus::done;
                });
                if (open != found.end()) {
                    if (const auto start = startOf(open->timing, settings_, calendar_)) {
                        holdUntil(*start + offset - window_);
                        record(SignalKey{reminder.id, open->original}, PlanOutcome::beyondWindow(*start + offset));
                        decided = true;
                    }
                    break;
                }
                day = chunkEnd.plus(1);
            }
        }
        if (!decided) record(SignalKey{reminder.id, std::nullopt}, PlanOutcome::inactive());
    }

    // The day an alarm is tested against the days off: the all-day date, the start's day, or the fire day.
    std::optional<LocalDate> dayOf(const ItemTiming& timing, Instant fire) const {
        if (const auto* day = timing.asAllDay()) return day->date;
        if (const auto* at = timing.asAt()) return LocalDate::fromInstant(at->instant, calendar_);
        return LocalDate::fromInstant(fire, calendar_);
    }

    void decide(Instant fire, const std::optional<LocalDate>& day, const Reminder& reminder, const SignalKey& key,
                const EntityID& itemId, const QString& title, const ItemTiming& timing,
                const std::optional<OccurrenceStart>& occurrence = std::nullopt) {
        const bool mutedDay = reminder.level == ReminderLevel::alarm && day && daysOff_.contains(*day);
        if (fire <= now_) {
            record(key, PlanOutcome::fired(fire));
            // Shown late until the look-back passes it.
            if (fire > now_ - lookBack && !mutedDay) {
                holdUntil(fire + lookBack);
                piece_->late.push_back(signal(fire, reminder, itemId, title, timing, occurrence));
            }
            return;
        }
        holdUntil(fire);
        if (mutedDay) {
            holdUntil(fire - window_);
            record(key, PlanOutcome::dayOff(fire));
            return;
        }
        if (fire > horizon_) {
            holdUntil(fire - window_);
            record(key, PlanOutcome::beyondWindow(fire));
            return;
        }
        piece_->candidates.push_back(signal(fire, reminder, itemId, title, timing, occurrence));
    }

    PlannedSignal signal(Instant fire, const Reminder& reminder, const EntityID& itemId, const QString& title,
                         const ItemTiming& timing, const std::optional<OccurrenceStart>& occurrence) const {
        const SignalChannel channel = reminder.level == ReminderLevel::alarm && alarmsAvailable_
                                          ? SignalChannel::alarm
                                          : SignalChannel::notification;
        const int64_t snooze = channel == SignalChannel::alarm ? settings_.snoozeMinutes : 0;
        return PlannedSignal{
            SignalID::reminder(reminder.id, fire, channel, reminder.level, title, timing, zone_, snooze, occurrence),
            channel,
            reminder.level,
            SignalSchedule::once(fire),
            SignalSource::reminder({reminder.id, itemId, title, timing, occurrence}),
            snooze};
    }

    void record(const SignalKey& key, const PlanOutcome& outcome) { piece_->outcomes.emplace_back(key, outcome); }
    void holdUntil(Instant at) {
        const Instant bound = at - rounding;
        if (bound < piece_->holdsUntil) piece_->holdsUntil = bound;
    }

    // The series' last day, as a day of the planning calendar: the series reckons it in its own zone, so
    // the end of that day is found there and read back here.
    std::optional<LocalDate> lastDayOf(const Item& item, const std::vector<OccurrenceException>& exceptions) {
        const auto cached = lastDays_.constFind(item.id);
        if (cached != lastDays_.cend()) return *cached;
        std::optional<LocalDate> bound;
        if (const auto day = Recurrence::lastDay(item, exceptions, calendar_)) {
            const Calendar series = Recurrence::seriesCalendar(item, calendar_);
            bound = LocalDate::fromInstant(day->plus(1).startOfDay(series) - 1, calendar_);
        }
        lastDays_.insert(item.id, bound);
        return bound;
    }

    QHash<EntityID, std::optional<LocalDate>> lastDays_;
    ReminderDecision* piece_ = nullptr;
    const QSet<LocalDate>& daysOff_;
    const AlertSettings& settings_;
    Instant now_;
    Instant horizon_;
    double window_;
    const Calendar& calendar_;
    QString zone_;
    bool alarmsAvailable_;
};

// The exceptions of each item, each group in input order.
QHash<EntityID, std::vector<OccurrenceException>> grouped(const std::vector<OccurrenceException>& exceptions) {
    QHash<EntityID, std::vector<OccurrenceException>> groups;
    for (const auto& exception : exceptions) groups[exception.itemId].push_back(exception);
    return groups;
}

const std::vector<OccurrenceException> noExceptions;

const std::vector<OccurrenceException>& exceptionsOf(const QHash<EntityID, std::vector<OccurrenceException>>& groups,
                                                     const Item* item) {
    if (!item) return noExceptions;
    const auto found = groups.constFind(item->id);
    return found == groups.cend() ? noExceptions : *found;
}

}  // namespace

std::optional<Instant> start(const Item& item, const AlertSettings& settings, const Calendar& calendar) {
    return startOf(item.timing, settings, calendar);
}

std::optional<Instant> fireDate(const Reminder& reminder, const Item& item, const AlertSettings& settings,
                                const Calendar& calendar) {
    if (const auto* at = reminder.trigger.asAt()) return at->instant;
    const auto begins = start(item, settings, calendar);
    if (!begins) return std::nullopt;
    return *begins + static_cast<double>(reminder.trigger.asOffset()->minutes) * 60;
}

SignalPlan plan(const std::vector<Item>& items, const std::vector<Reminder>& reminders,
                const std::vector<OccurrenceException>& exceptions, const QSet<LocalDate>& daysOff,
                const AlertSettings& settings, Instant now, const Calendar& calendar, double window,
                const SignalBudget& budget, bool alarmsAvailable) {
    const FirstById<Item> table(items);
    const auto groups = grouped(exceptions);
    Planner planner(daysOff, settings, now, calendar, window, alarmsAvailable);
    std::vector<ReminderDecision> pieces(reminders.size());
    std::vector<const ReminderDecision*> order;
    order.reserve(reminders.size());
    for (size_t n = 0; n < reminders.size(); ++n) {
        const Item* item = table.find(reminders[n].itemId);
        planner.reminder(reminders[n], item, exceptionsOf(groups, item), pieces[n]);
        order.push_back(&pieces[n]);
    }
    return planner.finish(order, budget);
}

// What a reminder was last planned from, with what planning decided. The inputs are kept as digests: thousands of
// remembered decisions would otherwise each hold a copy of a reminder, an item and exceptions the caller holds too.
struct SignalPlanner::Remembered {
    uint64_t call = 0;           // the last call that planned this reminder
    EntityID id;                 // the reminder's
    EntityID itemId;             // the reminder's item
    size_t reminder = 0;         // `digestOf` the reminder
    std::optional<size_t> item;  // `digestOf` the item; none when it was missing
    size_t exceptions = 0;       // `digestOf` the item's exceptions
    ReminderDecision piece;
};

namespace {

// Inputs count as unchanged when their hash over every field (the one their equality agrees with) is: an edit
// keeps it with odds of about one in 2^64.
constexpr size_t digestSeed = 0x9e3779b97f4a7c15ull;
size_t digestOf(const Item& item) {
    return qHash(item, digestSeed);
}
size_t digestOf(const Reminder& reminder) {
    return qHash(reminder, digestSeed);
}
size_t digestOf(const std::vector<OccurrenceException>& exceptions) {
    size_t seed = qHash(exceptions.size(), digestSeed);
    for (const OccurrenceException& exception : exceptions) seed = qHash(exception, seed);
    return seed;
}

}  // namespace

// What every reminder's decision depends on besides its own inputs and the time.
struct SignalPlanner::Context {
    QSet<LocalDate> daysOff;
    AlertSettings settings;
    Calendar calendar;
    double window;
    bool alarmsAvailable;
    bool operator==(const Context&) const = default;
};

SignalPlanner::SignalPlanner() = default;
SignalPlanner::~SignalPlanner() = default;

bool SignalPlanner::keepsContext(const Context& context) const {
    return context_ && *context_ == context;
}

std::optional<size_t> SignalPlanner::lastById(const EntityID& id, size_t& cursor) const {
    // Asked in identifier order, the decision wanted is mostly the one after the last found.
    size_t from = 0;
    if (cursor > 0 && cursor <= remembered_.size() && remembered_[cursor - 1].id < id) from = cursor;
    const auto at = from < remembered_.size() && remembered_[from].id == id
                        ? remembered_.begin() + std::ptrdiff_t(from)
                        : std::lower_bound(remembered_.begin() + std::ptrdiff_t(from), remembered_.end(), id,
                                           [](const Remembered& held, const EntityID& key) { return held.id < key; });
    cursor = size_t(at - remembered_.begin());
    if (at == remembered_.end() || at->id != id) return std::nullopt;
    return cursor++;
}

bool SignalPlanner::standsUnlooked(const Remembered& last, uint64_t lastCall, const EntityID& itemId,
                                   const QSet<EntityID>& changedItems, Instant now) {
    // Every reminder the last call planned was seen by it: one whose item is unchanged has the inputs its decision
    // was made from.
    return last.call == lastCall && !changedItems.contains(itemId) && last.piece.decidedAt <= now &&
           now < last.piece.holdsUntil;
}

bool SignalPlanner::keepsWholePlan(const std::vector<Reminder>& reminders, const Context& context, Instant now,
                                   const std::optional<QSet<EntityID>>& changedItems) const {
    // Every reminder the last call planned is remembered with that call, in identifier order: the reminders of the
    // items that did not change are the same now, so as many reminders as then leave none to the changed items.
    if (!changedItems || !finished_ || !rememberedById_ || remembered_.size() != reminders.size() ||
        !(standsFrom_ <= now && now < standsUntil_) || !keepsContext(context))
        return false;
    if (changedItems->isEmpty()) return true;
    if (!rememberedItems_) {
        QSet<EntityID> items;
        items.reserve(qsizetype(remembered_.size()));
        for (const Remembered& entry : remembered_) items.insert(entry.itemId);
        rememberedItems_ = std::move(items);
    }
    for (const EntityID& item : *changedItems)
        if (rememberedItems_->contains(item)) return false;
    return true;
}

std::optional<QSet<EntityID>> SignalPlanner::itemsToLookAt(const std::vector<Reminder>& reminders,
                                                           const QSet<LocalDate>& daysOff,
                                                           const AlertSettings& settings, Instant now,
                                                           const Calendar& calendar, double window,
                                                           bool alarmsAvailable,
                                                           const std::optional<QSet<EntityID>>& changedItems) const {
    const Context context{daysOff, settings, calendar, window, alarmsAvailable};
    if (!changedItems || !finished_ || !rememberedById_ || !keepsContext(context)) return std::nullopt;
    QSet<EntityID> items;
    if (keepsWholePlan(reminders, context, now, changedItems)) return items;
    size_t cursor = 0;
    for (size_t n = 0; n < reminders.size(); ++n) {
        const Reminder& reminder = reminders[n];
        // Out of identifier order, a repeated identifier is planned afresh.
        if (n > 0 && !(reminders[n - 1].id < reminder.id)) return std::nullopt;
        const std::optional<size_t> last = lastById(reminder.id, cursor);
        if (!last || !standsUnlooked(remembered_[*last], calls_, reminder.itemId, *changedItems, now))
            items.insert(reminder.itemId);
    }
    return items;
}

SignalPlan SignalPlanner::plan(const std::vector<Item>& items, const std::vector<Reminder>& reminders,
                               const std::vector<OccurrenceException>& exceptions, const QSet<LocalDate>& daysOff,
                               const AlertSettings& settings, Instant now, const Calendar& calendar, double window,
                               const SignalBudget& budget, bool alarmsAvailable,
                               const std::optional<QSet<EntityID>>& changedItems) {
    // What changed is known only against a call that finished; this one counts as finished only once it returns.
    Context context{daysOff, settings, calendar, window, alarmsAvailable};
    // After a change that touches no reminder's item, every decision stands and so does the plan made of them.
    if (budget == lastBudget_ && keepsWholePlan(reminders, context, now, changedItems)) return lastPlan_;
    const bool lastFinished = std::exchange(finished_, false);
    const bool changesKnown = changedItems && lastFinished;
    if (!keepsContext(context)) {
        remembered_.clear();
        rememberedById_ = true;
        context_ = std::make_unique<Context>(std::move(context));
    }
    const FirstById<Item> table(items);
    const auto groups = grouped(exceptions);
    Planner planner(daysOff, settings, now, calendar, window, alarmsAvailable);

    // The last call's decisions are found by halving when they are in identifier order (the store's order),
    // otherwise through a table.
    QHash<EntityID, size_t> lastIndex;
    if (!rememberedById_) {
        lastIndex.reserve(qsizetype(remembered_.size()));
        for (size_t n = 0; n < remembered_.size(); ++n) lastIndex.insert(remembered_[n].id, n);
    }
    size_t cursor = 0;
    const auto lastOf = [&](const EntityID& id) -> Remembered* {
        std::optional<size_t> at;
        if (rememberedById_)
            at = lastById(id, cursor);
        else if (const auto found = lastIndex.constFind(id); found != lastIndex.cend())
            at = *found;
        return at ? &remembered_[*at] : nullptr;
    };

    // Each decision moves from the last call's list to this call's, which is never longer than the reminders:
    // the plan points into it. A reminder whose identifier came earlier in the list (never so from the store) is
    // planned afresh each time and not remembered: a later decision for a key replaces an earlier one.
    const uint64_t call = ++calls_;
    std::vector<Remembered> kept;
    kept.reserve(reminders.size());
    std::vector<std::unique_ptr<ReminderDecision>> repeated;
    std::vector<const ReminderDecision*> order;
    order.reserve(reminders.size());
    bool byId = true;
    QSet<EntityID> keptIds;  // the identifiers in `kept`, once the reminders left identifier order
    for (size_t n = 0; n < reminders.size(); ++n) {
        const Reminder& reminder = reminders[n];
        if (byId && n > 0 && !(reminders[n - 1].id < reminder.id)) {
            byId = false;
            for (const Remembered& entry : kept) keptIds.insert(entry.id);
        }
        const Item* item = nullptr;
        if (!byId && keptIds.contains(reminder.id)) {
            item = table.find(reminder.itemId);
            repeated.push_back(std::make_unique<ReminderDecision>());
            planner.reminder(reminder, item, exceptionsOf(groups, item), *repeated.back());
            order.push_back(repeated.back().get());
            continue;
        }
        if (!byId) keptIds.insert(reminder.id);
        Remembered* last = lastOf(reminder.id);
        if (changesKnown && last && standsUnlooked(*last, call - 1, reminder.itemId, *changedItems, now)) {
            kept.push_back(std::move(*last));
            kept.back().call = call;
            order.push_back(&kept.back().piece);
            continue;
        }
        item = table.find(reminder.itemId);
        const auto& itemExceptions = exceptionsOf(groups, item);
        const size_t reminderDigest = digestOf(reminder);
        const size_t exceptionsDigest = digestOf(itemExceptions);
        const std::optional<size_t> itemDigest = item ? std::optional<size_t>(digestOf(*item)) : std::nullopt;
        const bool holds = last && last->call == call - 1 && last->reminder == reminderDigest &&
                           last->piece.decidedAt <= now && now < last->piece.holdsUntil &&
                           last->exceptions == exceptionsDigest && last->item == itemDigest;
        if (holds) {
            kept.push_back(std::move(*last));
        } else {
            kept.emplace_back();
            kept.back().id = reminder.id;
            kept.back().reminder = reminderDigest;
            kept.back().item = itemDigest;
            kept.back().exceptions = exceptionsDigest;
            planner.reminder(reminder, item, itemExceptions, kept.back().piece);
        }
        kept.back().call = call;
        kept.back().itemId = reminder.itemId;
        order.push_back(&kept.back().piece);
    }
    // What the last call decided for reminders gone from the list goes with it; the plan points into the new list,
    // which keeps its place when moved.
    remembered_ = std::move(kept);
    rememberedById_ = byId;
    SignalPlan plan = planner.finish(order, budget);
    lastPlan_ = plan;
    lastBudget_ = budget;
    rememberedItems_.reset();
    standsFrom_ = Instant::fromUnixSeconds(-std::numeric_limits<double>::infinity());
    standsUntil_ = Instant::fromUnixSeconds(std::numeric_limits<double>::infinity());
    for (const Remembered& entry : remembered_) {
        standsFrom_ = std::max(standsFrom_, entry.piece.decidedAt);
        standsUntil_ = std::min(standsUntil_, entry.piece.holdsUntil);
    }
    finished_ = true;
    return plan;
}

}  // namespace tavlin::SignalTavlin
