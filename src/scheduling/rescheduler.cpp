/*
 * Proposes new times for one item and plans where the open occurrences of a day off should go.
 * All-day items move to a day that is not off, tasks with a duration go into free windows between
 * busy intervals, and other timed items get quick choices or keep their clock time on a later day.
 * Planning is greedy: entries are sorted first, and each window given to a task becomes busy time
 * for the tasks after it. Nothing is stored here; the results are suggestions and moves for the
 * caller to apply.
 */
#include "scheduling/rescheduler.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "scheduling/free_time.h"

namespace tavlin {
namespace {

// Counts come from callers; larger ones are held here so that no walk runs away.
constexpr int64_t kMaxCount = 100000;
// Synced durations in minutes beyond this are held (about 1900 years).
constexpr int64_t kMaxRescheduleMin = 1'000'000'000;

// A negative count becomes 0, which gives empty lists, and makes the later casts to size_t
// harmless.
int64_t heldCount(int64_t count) {
    return std::clamp<int64_t>(count, 0, kMaxCount);
}

bool takesFreeTime(const Item& item) {
    return item.kind == ItemKind::task && item.durationMin && *item.durationMin >= 1;
}

// Reads the duration without checking it, so takesFreeTime must have returned true for the item
// first. The cap is applied before the conversion to seconds.
double durationSeconds(const Item& item) {
    return static_cast<double>(std::min(*item.durationMin, kMaxRescheduleMin)) * 60.0;
}

std::vector<Occurrence> asRescheduleOccurrences(const std::vector<Item>& items) {
    std::vector<Occurrence> out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return out;
}

// The leading 0 or 1 keeps a missing value apart from a present one in what is hashed.
size_t hashTiming(const std::optional<ItemTiming>& timing, size_t seed) {
    if (!timing) return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, *timing);
}

size_t hashStart(const std::optional<OccurrenceStart>& start, size_t seed) {
    if (!start) return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, *start);
}

}  // namespace

size_t qHash(const Reschedule& r, size_t seed) noexcept {
    seed = qHashMulti(seed, r.itemId);
    seed = hashStart(r.original, seed);
    // Whether a duration exists is hashed along with its value, since a missing one and a duration
    // of 0 both yield 0 from value_or.
    return qHashMulti(seed, r.timing, r.durationMin.has_value(), r.durationMin.value_or(0));
}

size_t qHash(const RescheduleSuggestion& s, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(s.label), s.timing, s.durationMin.has_value(), s.durationMin.value_or(0));
}

size_t qHash(const DayOffMove& m, size_t seed) noexcept {
    seed = qHashMulti(seed, m.item);
    seed = hashStart(m.original, seed);
    seed = hashTiming(m.timing, seed);
    return qHashMulti(seed, m.durationMin.has_value(), m.durationMin.value_or(0));
}

QString DayOffMove::id() const {
    return Occurrence(item, original).id();
}

// Empty when planning found no place for the occurrence, so there is nothing to apply.
std::optional<Reschedule> DayOffMove::reschedule() const {
    if (!timing) return std::nullopt;
    return Reschedule{item.id, original, *timing, durationMin};
}

// Returns up to count days from the given one on, itself included, leaving out days off. The
// search gives up after count + 21 days: for a count of 2 it tries 23, so a long run of days off
// can make the list shorter, or empty.
std::vector<LocalDate> Rescheduler::nextDays(const LocalDate& from, int64_t count, const std::set<LocalDate>& daysOff,
                                             const Calendar& calendar) {
    count = heldCount(count);
    std::vector<LocalDate> out;
    LocalDate day = from;
    for (int64_t i = 0; i < count + 21 && static_cast<int64_t>(out.size()) < count; ++i) {
        if (!daysOff.count(day)) out.push_back(day);
        day = day.adding(1, calendar);
    }
    return out;
}

std::vector<RescheduleSuggestion> Rescheduler::suggestions(const Occurrence& occurrence,
                                                           const std::vector<Occurrence>& occurrences,
                                                           const std::set<LocalDate>& daysOff, Instant now,
                                                           const Calendar& calendar, int64_t count) {
    using Label = RescheduleSuggestion::Label;
    count = heldCount(count);
    const Item& item = occurrence.item();
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    const LocalDate tomorrow = today.adding(1, calendar);
    const QString zone = calendar.timeZoneIdentifier();
    std::vector<RescheduleSuggestion> out;

    if (item.timing.asAllDay()) {
        for (const LocalDate& day : nextDays(tomorrow, 2, daysOff, calendar))
            out.push_back({Label::day, ItemTiming::allDay(day), std::nullopt});
        return out;
    }
    if (!item.timing.asAt()) return out;
    // A task with a duration needs a gap long enough to hold it, so its proposals come from the
    // free windows, searched from the start of tomorrow.
    if (takesFreeTime(item)) {
        const std::vector<Interval> busy = FreeTime::busyIntervals(occurrences, occurrence.id());
        for (const auto& window :
             FreeTime::freeWindows(durationSeconds(item), tomorrow.startOfDay(calendar), busy, daysOff, calendar, count,
                                   ProposalHours::standard(), FreeTime::horizonDays))
            out.push_back({Label::freeWindow, ItemTiming::at(window.start, zone), item.durationMin});
        return out;
    }
    // Quick choices; an hour from now is cut to its whole UTC minute, towards the past.
    const Instant inAnHour = Instant::fromUnixSeconds(std::floor((now + 3600).unixSeconds() / 60) * 60);
    out.push_back({Label::inAnHour, ItemTiming::at(inAnHour, zone), item.durationMin});
    const Instant tonight = eveningTime.on(today, calendar);
    // Late in the day the evening time is already past or less than an hour away, and the choice
    // is left out.
    if (inAnHour < tonight) out.push_back({Label::tonight, ItemTiming::at(tonight, zone), item.durationMin});
    out.push_back({Label::tomorrowMorning, ItemTiming::at(morningTime.on(tomorrow, calendar), zone), item.durationMin});
    // Cuts from the end, so the nearest choice is the last to go.
    if (static_cast<int64_t>(out.size()) > count) out.resize(static_cast<size_t>(count));
    return out;
}

std::vector<RescheduleSuggestion> Rescheduler::suggestions(const Item& item, const std::vector<Item>& items,
                                                           const std::set<LocalDate>& daysOff, Instant now,
                                                           const Calendar& calendar, int64_t count) {
    return suggestions(Occurrence(item), asRescheduleOccurrences(items), daysOff, now, calendar, count);
}

// The later of today and the day after the day off: for a day off on the 10th this is the 11th
// when today is the 8th, but the 15th when today is the 15th. The result may itself be a day off,
// which callers have to skip.
LocalDate Rescheduler::firstDayAfterDayOff(const LocalDate& dayOff, Instant now, const Calendar& calendar) {
    const LocalDate after = dayOff.adding(1, calendar);
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    return after < today ? today : after;
}

// The end matches the furthest day that planDayOff tries for an all-day entry: nextDays with a
// count of 1 looks at 22 days, the last of them 21 after the first target.
DayOffRange Rescheduler::dayOffRange(const LocalDate& dayOff, Instant now, const Calendar& calendar) {
    return DayOffRange{dayOff, firstDayAfterDayOff(dayOff, now, calendar).adding(21, calendar)};
}

std::vector<DayOffMove> Rescheduler::planDayOff(const LocalDate& dayOff, const std::vector<Occurrence>& occurrences,
                                                const std::set<LocalDate>& daysOff, Instant now,
                                                const Calendar& calendar) {
    const QString zone = calendar.timeZoneIdentifier();
    std::set<LocalDate> off = daysOff;
    off.insert(dayOff);
    const LocalDate firstTarget = firstDayAfterDayOff(dayOff, now, calendar);
    const Instant firstTargetStart = firstTarget.startOfDay(calendar);
    // When the first target is today, its start has already passed, and searching from there could
    // propose a time before now.
    const Instant searchStart = firstTargetStart < now ? now : firstTargetStart;

    struct Entry {
        // Points into the caller's occurrences, which have to stay in place while the plan is
        // made.
        const Occurrence* occurrence;
        QString id;
        bool allDay;
        Instant start;
    };
    // The day's bounds, so that no instant is turned into its day one by one.
    const Instant dayStart = dayOff.startOfDay(calendar), dayEnd = dayOff.adding(1, calendar).startOfDay(calendar);
    std::vector<Entry> entries;
    QSet<EntityID> entryItems;
    for (const auto& o : occurrences) {
        if (o.stored().deleted || o.status() != ItemStatus::open) continue;
        if (const auto* a = o.timing.asAllDay(); a && a->date == dayOff)
            entries.push_back({&o, o.id(), true, {}});
        else if (const auto* t = o.timing.asAt(); t && dayStart <= t->instant && t->instant < dayEnd)
            entries.push_back({&o, o.id(), false, t->instant});
        else
            continue;
        entryItems.insert(o.stored().id);
    }
    // All-day entries come first, then timed ones by start, with the id settling ties. The order
    // decides which task gets the first free window, so it must not depend on the order of the
    // input.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.allDay != b.allDay) return a.allDay;
        if (!a.allDay && a.start != b.start) return a.start < b.start;
        return a.id < b.id;
    });

    // The busy time of everything that stays: an occurrence whose id is one of the moving entries'
    // moves with them (the id text is built only for occurrences of the moving entries' items).
    std::vector<Interval> busy;
    busy.reserve(occurrences.size());
    for (const auto& o : occurrences) {
        const auto interval = FreeTime::busyInterval(o);
        if (!interval) continue;
        // Matching the item alone is not enough: a repeating item can have one occurrence on the
        // day off and others that stay and still take up time.
        if (entryItems.contains(o.stored().id)) {
            const QString id = o.id();
            if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; })) continue;
        }
        busy.push_back(*interval);
    }
    const auto earlier = [](const Interval& a, const Interval& b) { return a.start < b.start; };
    // The search and the upper_bound below both rely on busy time in order of start; input that is
    // already in order skips the sort.
    if (!std::is_sorted(busy.begin(), busy.end(), earlier))
        std::sort(busy.begin(), busy.end(), [](const Interval& a, const Interval& b) {
            return a.start < b.start || (a.start == b.start && a.end < b.end);
        });

    std::vector<DayOffMove> moves;
    for (const auto& entry : entries) {
        const Item& item = entry.occurrence->item();
        // Starts without a timing, and keeps none if no day or window is found below.
        DayOffMove move{item, entry.occurrence->original, std::nullopt, item.durationMin};
        if (entry.allDay) {
            const auto days = nextDays(firstTarget, 1, off, calendar);
            if (!days.empty()) move.timing = ItemTiming::allDay(days.front());
        } else if (takesFreeTime(item)) {
            const auto windows = FreeTime::freeWindows(durationSeconds(item), searchStart, busy, off, calendar, 1,
                                                       ProposalHours::standard(), FreeTime::horizonDays);
            if (!windows.empty()) {
                move.timing = ItemTiming::at(windows.front().start, zone);
                // Kept in order of start, so that the next search sweeps it as it is.
                busy.insert(std::upper_bound(busy.begin(), busy.end(), windows.front(), earlier), windows.front());
            }
        } else {
            // Only the hour and minute are carried over, read in the caller's calendar, so the
            // item keeps its clock time even across a clock change.
            const DateComponents c = calendar.components(entry.start);
            const ClockTime time(c.hour, c.minute);
            LocalDate day = firstTarget;
            // Tries 21 days. The day advances in the loop header, so skipping a day off still
            // moves on.
            for (int i = 0; i < 21; ++i, day = day.adding(1, calendar)) {
                if (off.count(day)) continue;
                const Instant when = time.on(day, calendar);
                // Matters when the first target is today: at 14:00 an item from 09:00 cannot go
                // there and is tried on the following day.
                if (now < when) {
                    move.timing = ItemTiming::at(when, zone);
                    break;
                }
            }
        }
        // Entries without a new place are added too, so the plan has one move for each entry, in
        // sorted order, and the caller can see what is left over.
        moves.push_back(std::move(move));
    }
    return moves;
}

std::vector<DayOffMove> Rescheduler::planDayOff(const LocalDate& dayOff, const std::vector<Item>& items,
                                                const std::set<LocalDate>& daysOff, Instant now,
                                                const Calendar& calendar) {
    return planDayOff(dayOff, asRescheduleOccurrences(items), daysOff, now, calendar);
}

}  // namespace tavlin
