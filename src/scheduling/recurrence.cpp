#include "scheduling/recurrence.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "records/freed_memory.h"
#include "scheduling/zone_clock.h"

namespace tavlin {
namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
// Instants further than this from 1970 (about 300000 years) have no occurrences.
constexpr double kMaxUnix = 1.0e13;

bool sane(Instant t) {
    return std::fabs(t.unixSeconds()) < kMaxUnix;
}

Instant floorToSecond(Instant t) {
    return Instant::fromUnixSeconds(std::floor(t.unixSeconds()));
}

// The clocks that one expansion uses, one per zone, made once.
class Clocks {
public:
    const ZoneClock& of(const Calendar& calendar) {
        const QString id = calendar.timeZoneIdentifier();
        auto it = clocks_.find(id);
        if (it == clocks_.end()) it = clocks_.insert(id, std::make_shared<ZoneClock>(calendar));
        return *it.value();
    }
    const ZoneClock& ofZone(const QString& identifier) {
        auto it = named_.find(identifier);
        if (it == named_.end()) it = named_.insert(identifier, &of(Recurrence::zoneCalendar(identifier)));
        return *it.value();
    }

private:
    QHash<QString, std::shared_ptr<ZoneClock>> clocks_;
    QHash<QString, const ZoneClock*> named_;
};

// The days [from, through] of a calendar, with their bounds as instants.
struct Window {
    Window(const ZoneClock& clock, LocalDate from, LocalDate through)
        : clock(clock),
          from(from),
          through(through),
          start(clock.startOfDay(from)),
          end(clock.startOfDay(clock.nextDay(through))) {}

    bool holds(const ItemTiming& timing) const {
        if (const auto* day = timing.asAllDay()) return !(day->date < from) && !(through < day->date);
        if (const auto* at = timing.asAt()) return start <= at->instant && at->instant < end;
        return false;
    }

    const ZoneClock& clock;
    LocalDate from, through;
    Instant start, end;
};

// How a timed series puts its wall time on each of its days.
struct TimedSeries {
    TimedSeries(const ZoneClock& zone, Instant t) : zone(zone), t0(floorToSecond(t)) {
        startDay = zone.day(t);
        zone.clock(t, hour, minute, second);
        // Later instants are preferred only when the series start is itself the second of two
        // moments with the same wall time.
        preferLater = zone.wallTime(hour, minute, second, startDay, false) != t0 &&
                      zone.wallTime(hour, minute, second, startDay, true) == t0;
    }
    Instant on(const LocalDate& day) const {
        return day == startDay ? t0 : zone.wallTime(hour, minute, second, day, preferLater);
    }

    const ZoneClock& zone;
    Instant t0;
    LocalDate startDay;
    int64_t hour = 0, minute = 0, second = 0;
    bool preferLater = false;
};

std::vector<OriginalStart> originalsIn(const Item& item, const RRule& rule, const Window& window, Clocks& clocks,
                                       int64_t limit) {
    std::vector<OriginalStart> out;
    if (limit < 1) return out;
    if (const auto* allDay = item.timing.asAllDay()) {
        auto days = Recurrence::dates(rule, allDay->date, window.from, window.through, limit);
        std::optional<LocalDate> untilDay;
        if (rule.end.kind == RRule::End::Kind::until)
            untilDay = rule.end.last.isDate() ? rule.end.last.day : window.clock.day(rule.end.last.moment);
        out.reserve(days.size());
        for (const LocalDate& day : days) {
            if (untilDay && *untilDay < day) break;
            out.push_back({OccurrenceStart::date(day), ItemTiming::allDay(day)});
        }
        return out;
    }
    const auto* at = item.timing.asAt();
    if (!at || !sane(at->instant)) return out;
    const TimedSeries series(clocks.ofZone(at->timeZone), at->instant);
    const LocalDate seriesFrom = series.zone.day(window.start).plus(-1);
    const LocalDate seriesThrough = series.zone.day(window.end).plus(1);
    const auto days = Recurrence::dates(rule, series.startDay, seriesFrom, seriesThrough, kNoLimit);
    const bool untilInstant = rule.end.kind == RRule::End::Kind::until && !rule.end.last.isDate();
    const bool untilDate = rule.end.kind == RRule::End::Kind::until && rule.end.last.isDate();
    for (const LocalDate& day : days) {
        const Instant instant = series.on(day);
        if (untilInstant && rule.end.last.moment < instant) break;
        if (untilDate && rule.end.last.day < day) break;
        if (window.start <= instant && instant < window.end) {
            const OccurrenceStart key = OccurrenceStart::instant(instant);
            out.push_back({key, ItemTiming::at(*key.asInstant(), at->timeZone)});
            if (static_cast<int64_t>(out.size()) >= limit) break;
        }
    }
    return out;
}

size_t liveCount(const QHash<EntityID, std::vector<const OccurrenceException*>>& byItem) {
    size_t n = 0;
    for (const auto& group : byItem) n += group.size();
    return n;
}

bool isOccurrenceWith(const OccurrenceStart& start, const Item& item, const RRule& rule, const Calendar& fallback,
                      Clocks& clocks) {
    // The series' calendar (`seriesCalendar`), its clock made once per zone.
    const auto* at = item.timing.asAt();
    const ZoneClock& clock = at ? clocks.ofZone(at->timeZone) : clocks.of(fallback);
    std::optional<LocalDate> day;
    if (const auto* t = start.asInstant(); t && item.timing.asAt())
        day = clock.day(*t);
    else if (const auto* d = start.asDate(); d && item.timing.asAllDay())
        day = *d;
    if (!day) return false;
    const Window window(clock, *day, *day);
    const auto pairs = originalsIn(item, rule, window, clocks, kNoLimit);
    return std::any_of(pairs.begin(), pairs.end(), [&](const OriginalStart& p) { return p.start == start; });
}

// The state of one occurrence of a series: its timing, and done, duration and done instant from its
// exception.
using LiveExceptions = QHash<EntityID, std::vector<const OccurrenceException*>>;

// The occurrences of one undeleted item, given its rule and (for a series) its original starts in
// the window, in this order: the original starts that no live exception skips or moves, then those
// moved into the window. `take(original, moved, exception)` gets an original start (its timing may
// be moved from) with the exception that applies to it, or an exception whose moved timing is the
// occurrence, or, for an item without a rule inside the window, neither.
template <class Emit>
void emitSlots(const Item& item, const std::optional<RRule>& rule, std::vector<OriginalStart> originals,
               const LiveExceptions& liveByItem, const Window& window, Clocks& clocks, const Calendar& calendar,
               Emit&& take) {
    if (!rule) {
        if (window.holds(item.timing)) take(nullptr, nullptr, nullptr);
        return;
    }
    // The first live exception of each original start counts.
    QHash<OccurrenceStart, const OccurrenceException*> byStart;
    const auto group = liveByItem.constFind(item.id);
    if (group != liveByItem.constEnd())
        for (const auto* ex : group.value())
            if (!byStart.contains(ex->original)) byStart.insert(ex->original, ex);

    for (auto& pair : originals) {
        const OccurrenceException* ex = byStart.isEmpty() ? nullptr : byStart.value(pair.start, nullptr);
        if (ex && (ex->skipped || !ex->moved.isNone())) continue;
        take(&pair, nullptr, ex);
    }
    if (group == liveByItem.constEnd()) return;
    for (const auto* ex : group.value()) {
        if (byStart.value(ex->original) != ex) continue;  // a later duplicate
        if (ex->skipped || ex->moved.isNone() || !window.holds(ex->moved)) continue;
        if (!isOccurrenceWith(ex->original, item, *rule, calendar, clocks)) continue;
        take(nullptr, ex, ex);
    }
}

// The rule of an item, each distinct rule text parsed once.
const std::optional<RRule>& ruleOf(const Item& item, QHash<QString, std::optional<RRule>>& parsed) {
    static const std::optional<RRule> none;
    if (!item.rrule || item.timing.isNone()) return none;
    auto found = parsed.constFind(*item.rrule);
    if (found == parsed.constEnd()) found = parsed.insert(*item.rrule, RRule::fromString(*item.rrule));
    return *found;
}

// The identifier bytes of an item as two numbers that order as the bytes (and so as the text).
std::pair<uint64_t, uint64_t> idNumbers(const EntityID& id) {
    uint64_t high = 0, low = 0;
    const auto& bytes = id.bytes();
    for (int i = 0; i < 8; ++i) {
        high = (high << 8) | bytes[i];
        low = (low << 8) | bytes[8 + i];
    }
    return {high, low};
}

// The ranks of the items' identifiers in the order of their texts: equal identifiers share a rank.
std::vector<uint32_t> idRanks(const std::vector<Item>& items) {
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, uint32_t>> ids(items.size());
    for (size_t i = 0; i < items.size(); ++i) ids[i] = {idNumbers(items[i].id), static_cast<uint32_t>(i)};
    std::sort(ids.begin(), ids.end());
    std::vector<uint32_t> ranks(items.size());
    uint32_t rank = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0 && ids[k].first != ids[k - 1].first) ++rank;
        ranks[ids[k].second] = rank;
    }
    return ranks;
}

// One occurrence found by `expand`, held in 32 bytes until the list is put in order: its start as the
// list orders it, the rank of its item's identifier, its original start as a number (a date's day
// number or an instant's whole seconds), its item, the exception that applies, and the order found
// with the flags below in its lowest bits.
struct ExpandEntry {
    static constexpr uint32_t kDate = 1, kInstant = 2, kKind = 3, kPlain = 4, kMoved = 8, kFlagBits = 4;
    // Entries an expansion can hold: the order found must fit above the flags.
    static constexpr size_t kMaxEntries = size_t{1} << (32 - kFlagBits);

    double start;
    int64_t value;
    uint32_t rank;
    uint32_t item;
    uint32_t exception;  // one more than the exception's index in the expanded exceptions; 0: none
    uint32_t foundAndFlags;

    uint32_t kind() const { return foundAndFlags & kKind; }
    bool moved() const { return foundAndFlags & kMoved; }
    OccurrenceStart original() const {
        if (kind() == kDate) return OccurrenceStart::date(LocalDate::fromDayNumber(value));
        return OccurrenceStart::instant(Instant::fromUnixSeconds(static_cast<double>(value)));
    }
    // The original start's part of the flags and value.
    void setOriginal(const OccurrenceStart& original) {
        constexpr double kFirst = -62167219200.0, kLast = 253402300799.0;  // 0000-01-01 .. 9999-12-31T23:59:59Z
        if (const auto* d = original.asDate()) {
            value = d->dayNumber();
            foundAndFlags |= kDate | (d->year >= 0 && d->year <= 9999 ? kPlain : 0);
        } else if (const auto* t = original.asInstant()) {
            value = static_cast<int64_t>(t->unixSeconds());  // whole seconds: exact
            foundAndFlags |= kInstant | (t->unixSeconds() >= kFirst && t->unixSeconds() <= kLast ? kPlain : 0);
        }
    }
    // The list's order: start, then occurrence id (as `OccurrenceIdKey` orders them), then order found.
    static bool before(const ExpandEntry& a, const ExpandEntry& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.rank != b.rank) return a.rank < b.rank;
        const uint32_t ka = a.kind(), kb = b.kind();
        if (ka == kb && ka != 0 && (a.foundAndFlags & b.foundAndFlags & kPlain) && a.value != b.value)
            return a.value < b.value;
        return sameItemBefore(a, b);
    }
    // `before` for entries of one start and one identifier whose values do not decide.
    [[gnu::noinline]] static bool sameItemBefore(const ExpandEntry& a, const ExpandEntry& b) {
        const uint32_t ka = a.kind(), kb = b.kind();
        if (ka == 0 || kb == 0) {
            if ((ka != 0) != (kb != 0)) return ka == 0;
        } else if (ka != kb || !(a.foundAndFlags & b.foundAndFlags & kPlain)) {
            if (const int c = a.original().key().compare(b.original().key())) return c < 0;
        }
        return a.foundAndFlags < b.foundAndFlags;
    }
};
static_assert(sizeof(ExpandEntry) == 32);

}  // namespace

std::optional<RRule> Recurrence::rule(const Item& item) {
    if (!item.rrule || item.timing.isNone()) return std::nullopt;
    return RRule::fromString(*item.rrule);
}

Calendar Recurrence::zoneCalendar(const QString& identifier) {
    if (auto calendar = Calendar::named(identifier)) return *calendar;
    return Calendar::utc();
}

Calendar Recurrence::seriesCalendar(const Item& item, const Calendar& fallback) {
    if (const auto* at = item.timing.asAt()) return zoneCalendar(at->timeZone);
    return Calendar(fallback.timeZone());
}

Instant Recurrence::wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day,
                             const Calendar& calendar, bool preferLater) {
    return ZoneClock(calendar).wallTime(hour, minute, second, day, preferLater);
}

std::vector<OriginalStart> Recurrence::originals(const Item& item, const RRule& rule, LocalDate from, LocalDate through,
                                                 const Calendar& calendar, int64_t limit) {
    Clocks clocks;
    const Window window(clocks.of(calendar), from, through);
    return originalsIn(item, rule, window, clocks, limit);
}

bool Recurrence::isOccurrence(const OccurrenceStart& start, const Item& item, const RRule& rule) {
    return isOccurrence(start, item, rule, Calendar::system());
}

bool Recurrence::isOccurrence(const OccurrenceStart& start, const Item& item, const RRule& rule,
                              const Calendar& fallback) {
    Clocks clocks;
    return isOccurrenceWith(start, item, rule, fallback, clocks);
}

std::vector<OccurrenceSlot> Recurrence::occurrenceSlots(const std::vector<Item>& items,
                                                        const std::vector<OccurrenceException>& exceptions,
                                                        LocalDate from, LocalDate through, const Calendar& calendar,
                                                        size_t part, size_t parts) {
    return occurrenceSlots(
        items, [&]() -> const std::vector<OccurrenceException>& { return exceptions; }, from, through, calendar, part,
        parts);
}

std::vector<OccurrenceSlot> Recurrence::occurrenceSlots(
    const std::vector<Item>& items, const std::function<const std::vector<OccurrenceException>&()>& exceptions,
    LocalDate from, LocalDate through, const Calendar& calendar, size_t part, size_t parts) {
    std::vector<OccurrenceSlot> result;
    if (through < from) {
        exceptions();
        return result;
    }
    Clocks clocks;
    const Window window(clocks.of(calendar), from, through);

    // Rules are read once (most series share a few rule texts, each parsed once), and the original
    // starts of every series found first, so that the result is allocated once.
    const size_t step = std::max<size_t>(parts, 1);
    std::vector<std::optional<RRule>> rules(items.size());
    std::vector<std::vector<OriginalStart>> originals(items.size());
    QHash<QString, std::optional<RRule>> parsed;
    size_t bound = 0;
    for (size_t i = part; i < items.size(); i += step) {
        if (items[i].deleted) continue;
        rules[i] = ruleOf(items[i], parsed);
        if (rules[i]) originals[i] = originalsIn(items[i], *rules[i], window, clocks, kNoLimit);
        bound += rules[i] ? originals[i].size() : 1;
    }

    LiveExceptions liveByItem;
    for (const auto& ex : exceptions())
        if (!ex.deleted) liveByItem[ex.itemId].push_back(&ex);
    result.reserve(bound + liveCount(liveByItem));

    for (size_t i = part; i < items.size(); i += step) {
        if (items[i].deleted) continue;
        emitSlots(items[i], rules[i], std::move(originals[i]), liveByItem, window, clocks, calendar,
                  [&](OriginalStart* original, const OccurrenceException* moved, const OccurrenceException* ex) {
                      if (original)
                          result.push_back({i, std::move(original->timing), original->start, ex});
                      else if (moved)
                          result.push_back({i, moved->moved, moved->original, moved});
                      else
                          result.push_back({i, items[i].timing, std::nullopt, nullptr});
                  });
    }
    return result;
}

void Recurrence::appendOccurrence(std::vector<Occurrence>& into, std::shared_ptr<const Item> item,
                                  const OccurrenceSlot& slot) {
    if (slot.original)
        into.push_back(Occurrence::ofSeries(std::move(item), *slot.original, slot.timing, slot.exception));
    else
        into.emplace_back(std::move(item));
}

void Recurrence::appendOccurrence(std::vector<Occurrence>& into, std::shared_ptr<const Item> item,
                                  OccurrenceSlot&& slot) {
    if (slot.original)
        into.push_back(
            Occurrence::ofSeries(std::move(item), std::move(*slot.original), std::move(slot.timing), slot.exception));
    else
        into.emplace_back(std::move(item));
}

std::vector<Occurrence> Recurrence::expand(const std::vector<Item>& items,
                                           const std::vector<OccurrenceException>& exceptions, LocalDate from,
                                           LocalDate through, const Calendar& calendar) {
    std::vector<Occurrence> result;
    if (through < from) return result;
    Clocks clocks;
    const Window window(clocks.of(calendar), from, through);
    LiveExceptions liveByItem;
    for (const auto& ex : exceptions)
        if (!ex.deleted) liveByItem[ex.itemId].push_back(&ex);

    // Each occurrence found is held as a compact entry, item by item (each item's original starts freed
    // after it), so that nothing but these entries and the list itself is held at once. Ordered by start
    // (an all-day occurrence at the start of its day in the caller's calendar, no timing last), then
    // occurrence id, then the order found; then each is built in its place, sharing one copy of the items.
    const std::vector<uint32_t> ranks = idRanks(items);
    // Gathered in blocks (no abandoned copies while it grows), then moved block by block into one array
    // of the exact size, in which they are sorted.
    std::deque<ExpandEntry> found;
    std::unordered_map<int64_t, double> dayStarts;
    const auto startOf = [&](const ItemTiming& timing) {
        if (const auto* day = timing.asAllDay()) {
            const int64_t n = day->date.dayNumber();
            auto it = dayStarts.find(n);
            if (it == dayStarts.end()) it = dayStarts.emplace(n, window.clock.startOfDay(day->date).seconds).first;
            return it->second;
        }
        if (const auto* at = timing.asAt())
            if (!std::isnan(at->instant.seconds)) return at->instant.seconds;
        return std::numeric_limits<double>::infinity();
    };
    QHash<QString, std::optional<RRule>> parsed;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.deleted) continue;
        const std::optional<RRule>& rule = ruleOf(item, parsed);
        std::vector<OriginalStart> originals;
        if (rule) originals = originalsIn(item, *rule, window, clocks, kNoLimit);
        emitSlots(item, rule, std::move(originals), liveByItem, window, clocks, calendar,
                  [&](const OriginalStart* original, const OccurrenceException* moved, const OccurrenceException* ex) {
                      if (found.size() >= ExpandEntry::kMaxEntries) throw std::length_error("too many occurrences");
                      ExpandEntry entry{0,
                                        0,
                                        ranks[i],
                                        static_cast<uint32_t>(i),
                                        ex ? static_cast<uint32_t>(ex - exceptions.data()) + 1 : 0,
                                        static_cast<uint32_t>(found.size()) << ExpandEntry::kFlagBits};
                      if (original) {
                          entry.start = startOf(original->timing);
                          entry.setOriginal(original->start);
                      } else if (moved) {
                          entry.start = startOf(moved->moved);
                          entry.setOriginal(moved->original);
                          entry.foundAndFlags |= ExpandEntry::kMoved;
                      } else {
                          entry.start = startOf(item.timing);
                      }
                      found.push_back(entry);
                  });
    }
    // Dealt into stretches of the window of about a day each by start (a stretch never holds a start
    // later than one of the next stretch), block by block, each stretch then sorted on its own.
    const size_t count = found.size();
    const double span = window.end.seconds - window.start.seconds;
    const bool spread = std::isfinite(span) && span > 0;
    const size_t stretches =
        spread ? static_cast<size_t>(std::min(span / 86400.0 + 1, static_cast<double>(std::max<size_t>(count, 1)))) : 1;
    const double scale = spread ? static_cast<double>(stretches) / span : 0.0;
    const auto stretchOf = [&](double start) -> size_t {
        const double at = (start - window.start.seconds) * scale;  // non-decreasing with the start
        if (!(at > 0)) return 0;
        return at < static_cast<double>(stretches) ? static_cast<size_t>(at) : stretches - 1;
    };
    std::vector<size_t> ends(stretches + 1, 0);
    for (const ExpandEntry& entry : found) ++ends[stretchOf(entry.start) + 1];
    for (size_t k = 1; k <= stretches; ++k) ends[k] += ends[k - 1];
    std::unique_ptr<ExpandEntry[]> entries(new ExpandEntry[count]);
    while (!found.empty()) {
        entries[ends[stretchOf(found.front().start)]++] = found.front();
        found.pop_front();
    }
    for (size_t k = 0, begin = 0; k < stretches; begin = ends[k++])
        std::sort(entries.get() + begin, entries.get() + ends[k],
                  [](const ExpandEntry& a, const ExpandEntry& b) { return ExpandEntry::before(a, b); });
    if (count == 0) return result;
    result.reserve(count);
    preferLargePages(result.data(), result.capacity() * sizeof(Occurrence));  // a long window's list
    // Every occurrence shares its item: one copy of the items for the whole list (none for a window
    // without occurrences, as the windows a search for the next occurrence steps through often are).
    const auto shared = std::make_shared<const std::vector<Item>>(items);
    for (size_t k = 0; k < count; ++k) {
        const ExpandEntry& entry = entries[k];
        std::shared_ptr<const Item> item(shared, &(*shared)[entry.item]);
        if (entry.kind() == 0) {
            result.emplace_back(std::move(item));
            continue;
        }
        // The timing of an original start is its number: the day, or the instant in the series' zone
        // (the start is the instant itself, floored to its second).
        const OccurrenceException* exception = entry.exception ? &exceptions[entry.exception - 1] : nullptr;
        std::optional<ItemTiming> timing;
        if (entry.moved()) timing = exception->moved;
        result.push_back(Occurrence::ofSeries(std::move(item), entry.original(), std::move(timing), exception));
    }
    return result;
}

}  // namespace tavlin
