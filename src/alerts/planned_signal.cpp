/*
 * Gives signal keys their order and hash, reads the reminder details or the fire instant out of a
 * planned signal, and works out when a plan has to be made again. The accessors look at the
 * signal's source or schedule and return nothing when it holds the other kind.
 */
#include "alerts/planned_signal.h"

#include <QHashFunctions>

namespace tavlin {

// The occurrence texts are built only when the reminders tie. QString::compare goes by code unit,
// so the order does not shift with the locale.
std::strong_ordering SignalKey::operator<=>(const SignalKey& other) const {
    if (const auto byReminder = reminderId <=> other.reminderId; byReminder != 0) return byReminder;
    const QString mine = occurrence ? occurrence->key() : QString();
    const QString theirs = other.occurrence ? other.occurrence->key() : QString();
    const int order = mine.compare(theirs);
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

// Covers the same two fields as operator==, as QHash needs equal keys to hash alike; a field added
// to the key belongs in both.
size_t qHash(const SignalKey& key, size_t seed) noexcept {
    seed = qHash(key.reminderId, seed);
    return key.occurrence ? qHashMulti(seed, true, *key.occurrence) : qHash(false, seed);
}

std::optional<SignalKey> PlannedSignal::key() const {
    if (const auto* reminder = source.asReminder()) return SignalKey{reminder->reminderId, reminder->occurrence};
    return std::nullopt;
}

std::optional<EntityID> PlannedSignal::itemId() const {
    if (const auto* reminder = source.asReminder()) return reminder->itemId;
    return std::nullopt;
}

std::optional<EntityID> PlannedSignal::reminderId() const {
    if (const auto* reminder = source.asReminder()) return reminder->reminderId;
    return std::nullopt;
}

std::optional<OccurrenceStart> PlannedSignal::occurrence() const {
    if (const auto* reminder = source.asReminder()) return reminder->occurrence;
    return std::nullopt;
}

std::optional<Instant> PlannedSignal::fireDate() const {
    if (const auto* at = schedule.asOnce()) return *at;
    return std::nullopt;
}

// With `now` 1000 and `window` 600, a beyond-window outcome at 2000 counts as 1400 and a once
// signal at 1200 as itself, so the answer is 1200.
std::optional<Instant> SignalPlan::nextReplanDate(Instant now, double window) const {
    std::optional<Instant> best;
    const auto consider = [&](Instant at) {
        // Strictly after `now`: an outcome whose entry into the window has already passed sets no
        // wake-up.
        if (at > now && (!best || at < *best)) best = at;
    };
    for (const auto& signal : plannedSignals)
        if (const auto at = signal.fireDate()) consider(*at);
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        if (it->kind() == PlanOutcome::Case::beyondWindow) consider(it->date() - window);
        // A day-off alarm beyond the window took the place of its reminder's next occurrence: without a
        // wake-up when it enters the window, the occurrences after it would never be brought in.
        else if (it->kind() == PlanOutcome::Case::dayOff && it->date() > now + window)
            consider(it->date() - window);
    return best;
}

}  // namespace tavlin
