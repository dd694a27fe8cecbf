/*
 * Sorts entries into the lists of a day view and an inbox. Today::sections places each occurrence
 * by its timing relative to one day, orders the three resulting lists and returns copies.
 * Today::attention takes that result and splits its timed list around the current moment, so it
 * runs after sections. Inbox::items works on plain items, independently of both. No state is kept
 * between calls.
 */
#include "scheduling/today.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tavlin {
namespace {

// A key that orders totally, even for an instant that is not a number.
double orderable(double seconds) {
    // NaN compares false with everything, which would break the strict ordering that sorting
    // requires. As infinity it sorts after every finite time.
    return std::isnan(seconds) ? std::numeric_limits<double>::infinity() : seconds;
}

// Item sort, then creation, then the occurrence id: the id's text is made only for the rare tie before it.
bool byItemOrder(const Occurrence& a, const Occurrence& b) {
    if (a.stored().sort != b.stored().sort) return a.stored().sort < b.stored().sort;
    const double ac = orderable(a.stored().createdAt.seconds), bc = orderable(b.stored().createdAt.seconds);
    if (ac != bc) return ac < bc;
    return a.id() < b.id();
}

// Pairs an occurrence with its start in seconds, worked out once before sorting. All-day entries
// of the shown day carry 0, which their sort ignores.
struct Keyed {
    Occurrence occurrence;
    double key = 0;
};

// With `useKey` the start time decides first and item order settles ties; without it item order
// alone counts.
void sortKeyed(std::vector<Keyed>& list, bool useKey) {
    std::stable_sort(list.begin(), list.end(), [useKey](const Keyed& a, const Keyed& b) {
        if (useKey && a.key != b.key) return a.key < b.key;
        return byItemOrder(a.occurrence, b.occurrence);
    });
}

// Moves the occurrences out, so the list passed in must not be read afterwards.
std::vector<Occurrence> unkeyed(std::vector<Keyed>&& list) {
    std::vector<Occurrence> out;
    out.reserve(list.size());
    for (auto& k : list) out.push_back(std::move(k.occurrence));
    return out;
}

}  // namespace

TodaySections Today::sections(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                              const Calendar& calendar) {
    // The limit applies to occurrences of a series. The comparisons are strict, so an entry on the
    // cut-off day itself is still listed.
    const LocalDate cutOff = day.adding(-recurringOverdueDays, calendar);
    // The days' bounds are found once: an instant's day is then told by comparing, not by converting each
    // of the hundreds of overdue entries a person keeps.
    const Instant dayStart = day.startOfDay(calendar);
    // Asks the calendar instead of adding 86400 seconds, because a day can be 23 or 25 hours long.
    const Instant nextDayStart = day.adding(1, calendar).startOfDay(calendar);
    const Instant cutOffStart = cutOff.startOfDay(calendar);
    std::unordered_map<int64_t, double> allDayKeys;  // day number to the key of its overdue all-day entries
    std::vector<Keyed> overdue, timed, allDay;
    // Being open is required just for overdue entries; finished ones stay visible on their own
    // day. An entry without an original start stays overdue however old it is.
    const auto overdueCandidate = [&](const Occurrence& o, bool beforeCutOff) {
        if (o.status() != ItemStatus::open) return false;
        if (o.original && beforeCutOff) return false;
        return true;
    };
    for (const auto& o : occurrences) {
        if (o.stored().deleted) continue;
        if (const auto* a = o.timing.asAllDay()) {
            if (a->date == day) {
                allDay.push_back({o, 0});
            } else if (a->date < day && overdueCandidate(o, a->date < cutOff)) {
                // The start of a date is computed when that date first appears; later entries of
                // the same date reuse the stored key.
                auto [key, added] = allDayKeys.try_emplace(a->date.dayNumber(), 0.0);
                if (added) key->second = orderable(a->date.startOfDay(calendar).seconds);
                overdue.push_back({o, key->second});
            }
        } else if (const auto* t = o.timing.asAt()) {
            const Instant at = t->instant;
            // NaN would fail every bounds check below and the entry would vanish, so its day comes
            // from the calendar and its key places it last.
            if (std::isnan(at.seconds)) {
                const LocalDate date = LocalDate::fromInstant(at, calendar);
                if (date == day)
                    timed.push_back({o, orderable(at.seconds)});
                else if (date < day && overdueCandidate(o, date < cutOff))
                    overdue.push_back({o, orderable(at.seconds)});
            } else if (!(at < dayStart) && at < nextDayStart) {
                // The day includes its first instant and excludes the next day's, so an entry at
                // the following midnight belongs to the next day. Later entries land in no list.
                timed.push_back({o, at.seconds});
            } else if (at < dayStart && overdueCandidate(o, at < cutOffStart)) {
                overdue.push_back({o, at.seconds});
            }
        }
    }
    sortKeyed(overdue, true);
    sortKeyed(timed, true);
    sortKeyed(allDay, false);
    return TodaySections{unkeyed(std::move(overdue)), unkeyed(std::move(timed)), unkeyed(std::move(allDay))};
}

TodaySections Today::sections(const std::vector<Item>& items, const LocalDate& day, const Calendar& calendar) {
    std::vector<Occurrence> occurrences;
    occurrences.reserve(items.size());
    // Each item is wrapped as an occurrence, so both overloads follow the same rules.
    for (const auto& item : items) occurrences.emplace_back(item);
    return sections(occurrences, day, calendar);
}

TodayAttention Today::attention(const TodaySections& sections, Instant now) {
    TodayAttention out;
    for (const auto& o : sections.timed) {
        if (o.status() != ItemStatus::open || o.stored().kind == ItemKind::note) continue;
        const auto* t = o.timing.asAt();
        if (!t) continue;
        // An entry starting exactly now already counts as overdue. Both lists keep the order of
        // the timed section.
        if (t->instant <= now)
            out.overdue.push_back(o);
        else if (now < t->instant)
            out.upcoming.push_back(o);
    }
    return out;
}

std::vector<Item> Inbox::items(const std::vector<Item>& items) {
    std::vector<Item> out;
    for (const auto& item : items)
        if (item.inInbox && item.status == ItemStatus::open && !item.deleted) out.push_back(item);
    // Newest first: the comparisons are reversed, so a creation time that is NaN, keyed as
    // infinity, comes at the top. Equal times put the larger id first.
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
        const double ac = orderable(a.createdAt.seconds), bc = orderable(b.createdAt.seconds);
        if (ac != bc) return bc < ac;
        return b.id < a.id;
    });
    return out;
}

}  // namespace tavlin
