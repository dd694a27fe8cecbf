#include "alerts/signal_tavlin.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "alerts/signal_id.h"
#include "scheduling/recurrence.h"

namespace tavlin::SignalTavlin {
namespace {

constexpr double baseMargin = 172800;
constexpr int64_t chunkDays = 120;
constexpr int64_t searchBoundDays = 2930;

std::optional<Instant> startOf(const ItemTiming& timing, const AlertSettings& settings, const Calendar& calendar) {
    if (const auto* day = timing.asAllDay()) return settings.allDayTime.on(day->date, calendar);
    if (const auto* at = timing.asAt()) return at->instant;
    return std::nullopt;
}

// One planning run's working state.
class Planner {
public:
    Planner(const std::vector<OccurrenceException>& exceptions, const QSet<LocalDate>& daysOff,
            const AlertSettings& settings, Instant now, const Calendar& calendar, double window,
            bool alarmsAvailable)
        : daysOff_(daysOff), settings_(settings), now_(now), horizon_(now + window), calendar_(calendar),
          zone_(calendar.timeZoneIdentifier()), alarmsAvailable_(alarmsAvailable) {
        for (const auto& exception : exceptions) exceptions_[exception.itemId].push_back(exception);
    }

    void single(const Reminder& reminder, const Item& item, bool repeats) {
        const SignalKey key{reminder.id, std::nullopt};
        const auto fire = fireDate(reminder, item, settings_, calendar_);
        if (!fire) {
            outcomes[key] = PlanOutcome::inactive();
            return;
        }
        // A fixed instant on a repeating item (a snoozed alarm) belongs to the day it fires, not to the day
        // the series began.
        const auto day = repeats && reminder.trigger.asAt() ? LocalDate::fromInstant(*fire, calendar_)
                                                             : dayOf(item.timing, *fire);
        decide(*fire, day, reminder, key, item.id, item.title, item.timing);
    }

    void perOccurrence(const Reminder& reminder, const Item& item) {
        const double offset = static_cast<double>(reminder.trigger.asOffset()->minutes) * 60;
        const double margin = baseMargin + std::abs(offset);
        const LocalDate first = LocalDate::fromInstant(now_ - lookBack - margin, calendar_);
        const LocalDate last = LocalDate::fromInstant(horizon_ + margin, calendar_);
        const std::vector<Item> one{item};
        const auto& exceptions = exceptionsOf(item.id);

        bool decided = false;
        bool beyondDecided = false;
        for (const auto& occurrence : Recurrence::expand(one, exceptions, first, last, calendar_)) {
            if (occurrence.status() == ItemStatus::done) continue;
            const auto start = startOf(occurrence.timing, settings_, calendar_);
            if (!start) continue;
            const Instant fire = *start + offset;
            if (fire <= now_ - lookBack) continue;
            const bool beyond = fire > horizon_;
            if (beyond && beyondDecided) continue;
            decide(fire, dayOf(occurrence.timing, fire), reminder, SignalKey{reminder.id, occurrence.original},
                   item.id, occurrence.stored().title, occurrence.timing, occurrence.original);
            decided = true;
            if (beyond) beyondDecided = true;
        }

        if (!beyondDecided) {
            const LocalDate from = last.plus(1);
            LocalDate bound = from.plus(searchBoundDays);
            if (const auto end = lastDayOf(item); end && *end < bound) bound = *end;
            for (LocalDate day = from; day <= bound;) {
                const LocalDate chunkEnd = std::min(day.plus(chunkDays - 1), bound);
                const auto found = Recurrence::expand(one, exceptions, day, chunkEnd, calendar_);
                const auto open = std::find_if(found.begin(), found.end(), [](const Occurrence& occurrence) {
                    return occurrence.status() != ItemStatus::done;
                });
                if (open != found.end()) {
                    if (const auto start = startOf(open->timing, settings_, calendar_)) {
                        outcomes[SignalKey{reminder.id, open->original}] = PlanOutcome::beyondWindow(*start + offset);
                        decided = true;
                    }
                    break;
                }
                day = chunkEnd.plus(1);
            }
        }
        if (!decided) outcomes[SignalKey{reminder.id, std::nullopt}] = PlanOutcome::inactive();
    }

    SignalPlan finish(const SignalBudget& budget) {
        const auto earlier = [](const PlannedSignal& a, const PlannedSignal& b) {
            const Instant fa = *a.fireDate(), fb = *b.fireDate();
            if (fa != fb) return fa < fb;
            return a.id < b.id;  // identifiers order as their texts
        };
        std::stable_sort(candidates_.begin(), candidates_.end(), earlier);
        std::stable_sort(late.begin(), late.end(), earlier);
        SignalPlan plan;
        int64_t notifications = budget.notifications;
        int64_t alarms = budget.alarms;
        if (settings_.reviewEnabled && budget.notifications >= 1) {
            plan.plannedSignals.push_back(PlannedSignal{SignalID::inboxReview(settings_.reviewTime), SignalChannel::notification,
                                                 ReminderLevel::notify, SignalSchedule::daily(settings_.reviewTime),
                                                 SignalSource::inboxReview(), 0});
            --notifications;
        }
        for (auto& candidate : candidates_) {
            int64_t& left = candidate.channel == SignalChannel::alarm ? alarms : notifications;
            if (left > 0) {
                --left;
                outcomes[*candidate.key()] = PlanOutcome::planned(candidate.id);
                plan.plannedSignals.push_back(std::move(candidate));
            } else {
                outcomes[*candidate.key()] = PlanOutcome::overBudget(*candidate.fireDate());
            }
        }
        plan.outcomes = std::move(outcomes);
        plan.late = std::move(late);
        return plan;
    }

    QHash<SignalKey, PlanOutcome> outcomes;
    std::vector<PlannedSignal> late;

private:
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
            outcomes[key] = PlanOutcome::fired(fire);
            if (fire > now_ - lookBack && !mutedDay)
                late.push_back(signal(fire, reminder, itemId, title, timing, occurrence));
            return;
        }
        if (mutedDay) {
            outcomes[key] = PlanOutcome::dayOff(fire);
            return;
        }
        if (fire > horizon_) {
            outcomes[key] = PlanOutcome::beyondWindow(fire);
            return;
        }
        candidates_.push_back(signal(fire, reminder, itemId, title, timing, occurrence));
    }

    PlannedSignal signal(Instant fire, const Reminder& reminder, const EntityID& itemId, const QString& title,
                         const ItemTiming& timing, const std::optional<OccurrenceStart>& occurrence) const {
        const SignalChannel channel = reminder.level == ReminderLevel::alarm && alarmsAvailable_
                                          ? SignalChannel::alarm
                                          : SignalChannel::notification;
        const int64_t snooze = channel == SignalChannel::alarm ? settings_.snoozeMinutes : 0;
        return PlannedSignal{
            SignalID::reminder(reminder.id, fire, channel, reminder.level, title, timing, zone_, snooze, occurrence),
            channel, reminder.level, SignalSchedule::once(fire),
            SignalSource::reminder({reminder.id, itemId, title, timing, occurrence}), snooze};
    }

    const std::vector<OccurrenceException>& exceptionsOf(const EntityID& itemId) const {
        static const std::vector<OccurrenceException> none;
        const auto found = exceptions_.constFind(itemId);
        return found == exceptions_.cend() ? none : *found;
    }

    // The series' last day, as a day of the planning calendar: the series reckons it in its own zone, so
    // the end of that day is found there and read back here.
    std::optional<LocalDate> lastDayOf(const Item& item) {
        const auto cached = lastDays_.constFind(item.id);
        if (cached != lastDays_.cend()) return *cached;
        std::optional<LocalDate> bound;
        if (const auto day = Recurrence::lastDay(item, exceptionsOf(item.id), calendar_)) {
            const Calendar series = Recurrence::seriesCalendar(item, calendar_);
            bound = LocalDate::fromInstant(day->plus(1).startOfDay(series) - 1, calendar_);
        }
        lastDays_.insert(item.id, bound);
        return bound;
    }

    QHash<EntityID, std::vector<OccurrenceException>> exceptions_;
    QHash<EntityID, std::optional<LocalDate>> lastDays_;
    std::vector<PlannedSignal> candidates_;
    const QSet<LocalDate>& daysOff_;
    const AlertSettings& settings_;
    Instant now_;
    Instant horizon_;
    const Calendar& calendar_;
    QString zone_;
    bool alarmsAvailable_;
};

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
    QHash<EntityID, const Item*> table;
    table.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items)
        if (!table.contains(item.id)) table.insert(item.id, &item);

    Planner planner(exceptions, daysOff, settings, now, calendar, window, alarmsAvailable);
    for (const auto& reminder : reminders) {
        if (reminder.deleted) continue;
        const Item* item = table.value(reminder.itemId, nullptr);
        if (!item || item->deleted) {
            planner.outcomes[SignalKey{reminder.id, std::nullopt}] = PlanOutcome::inactive();
            continue;
        }
        const bool repeats = Recurrence::rule(*item).has_value();
        if (!repeats && item->status == ItemStatus::done) {
            planner.outcomes[SignalKey{reminder.id, std::nullopt}] = PlanOutcome::inactive();
            continue;
        }
        if (reminder.trigger.asAt() || !repeats) planner.single(reminder, *item, repeats);
        else planner.perOccurrence(reminder, *item);
    }
    return planner.finish(budget);
}

}  // namespace tavlin::SignalTavlin
