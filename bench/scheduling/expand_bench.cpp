// Expansion of 10,000 series (five rule families, 2,000 each, half timed in Europe/Berlin and half
// all-day, one in ten with a skipped and a moved occurrence) over a 42-day window and a one-year
// window, side by side with libical's recurrence iterator doing the same work: the occurrences of
// the window with the exceptions applied. Both sides parse the rule text of every series, as a
// caller holding stored items must.
//  - ours: Recurrence::expand, the list a screen uses: every occurrence built (its item copied with
//    the exception applied) and ordered by start and occurrence id.
//  - ours unordered: Recurrence::occurrenceSlots, the occurrences found but neither built nor
//    ordered: the same work as libical's side.
//  - libical: icalrecur_iterator per series from two days before the window, exceptions looked up per
//    occurrence, the moved ones added; a list of (series, start), not ordered.
// Runs alternate between the sides (the order flips every run), and per family between the two windows, so that
// the one-year cost per occurrence is compared with the 42-day one under the same load; prints the median nanoseconds
// per occurrence of each side, the minor page faults per occurrence of ours, what ours keeps (its list: occurrences
// times the size of an occurrence) against how much the process's resident memory rose at its peak during ours
// (medians; Linux, "-" elsewhere), the peak resident memory of the whole program, and checks that every side counted
// the same occurrences (exit status 2 otherwise). Usage: bench_scheduling_expand [runs]    (runs: 3 to 15 per window,
// default 5 and 3)
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../alternation.h"
#include "../median.h"
#include "../process_usage.h"
#include "records/calendar.h"
#include "records/freed_memory.h"
#include "records/occurrence_exception.h"
#include "scheduling/recurrence.h"

using namespace tavlin;

namespace {

const char* const kZone = "Europe/Berlin";

struct Family {
    const char* name;
    std::vector<Item> items;
    std::vector<OccurrenceException> exceptions;
};

EntityID idOf(uint32_t n) {
    EntityID::Bytes bytes{};
    bytes[6] = 0x70;
    bytes[12] = static_cast<uint8_t>(n >> 24);
    bytes[13] = static_cast<uint8_t>(n >> 16);
    bytes[14] = static_cast<uint8_t>(n >> 8);
    bytes[15] = static_cast<uint8_t>(n);
    return EntityID(bytes);
}

std::vector<Family> makeFamilies(const Calendar& berlin) {
    std::mt19937 random(42);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* weekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::vector<Family> families = {{"daily", {}, {}},
                                    {"weekly, several days", {}, {}},
                                    {"monthly by day", {}, {}},
                                    {"monthly by ordinal weekday", {}, {}},
                                    {"yearly", {}, {}}};
    uint32_t next = 1;
    for (size_t f = 0; f < families.size(); ++f) {
        for (int i = 0; i < 2000; ++i) {
            Item item;
            item.id = idOf(next++);
            item.kind = ItemKind::task;
            item.title = QStringLiteral("series");
            const LocalDate start = LocalDate{2023, 1, 1}.plus(pick(0, 700));
            // Hours away from the small hours, so that both sides agree on clock changes by construction.
            if (i % 2 == 0)
                item.timing =
                    ItemTiming::at(*berlin.instant(start.year, start.month, start.day, pick(6, 20), pick(0, 3) * 15),
                                   QString::fromLatin1(kZone));
            else
                item.timing = ItemTiming::allDay(start);
            std::string rule;
            switch (f) {
                case 0:
                    rule = "FREQ=DAILY";
                    if (i % 3 == 0) rule += ";INTERVAL=2";
                    break;
                case 1: {
                    const int a = pick(0, 6), b = (a + pick(1, 3)) % 7, c = (b + pick(1, 2)) % 7;
                    rule = std::string("FREQ=WEEKLY;BYDAY=") + weekdays[a] + "," + weekdays[b] + "," + weekdays[c];
                    if (i % 4 == 0) rule += ";INTERVAL=2";
                    break;
                }
                case 2:
                    rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(i % 5 == 0 ? -1 : pick(1, 28));
                    break;
                case 3:
                    rule = std::string("FREQ=MONTHLY;BYDAY=") + (i % 4 == 0 ? "-1" : std::to_string(pick(1, 4))) +
                           weekdays[pick(0, 6)];
                    break;
                case 4:
                    rule = i % 2 == 0 ? "FREQ=YEARLY"
                                      : "FREQ=YEARLY;BYMONTH=" + std::to_string(pick(1, 12)) +
                                            ";BYMONTHDAY=" + std::to_string(pick(1, 28));
                    break;
            }
            if (i % 10 == 5) rule += item.timing.asAllDay() ? ";UNTIL=20251115" : ";UNTIL=20251115T120000Z";
            if (i % 10 == 7) rule += ";COUNT=" + std::to_string(pick(20, 500));
            item.rrule = QString::fromStdString(rule);
            families[f].items.push_back(item);
        }
        // One series in ten: its first two occurrences of 2025 skipped and moved a day later.
        const auto year = Recurrence::expand(families[f].items, {}, {2025, 1, 1}, {2025, 12, 31}, berlin);
        for (size_t k = 0; k < families[f].items.size(); k += 10) {
            const Item& item = families[f].items[k];
            std::vector<OccurrenceStart> starts;
            for (const auto& o : year)
                if (o.stored().id == item.id && starts.size() < 2) starts.push_back(*o.original);
            if (starts.size() < 2) continue;
            OccurrenceException skipped(item.id, starts[0], ItemTiming::none(), std::nullopt, false, std::nullopt, true,
                                        {}, false);
            ItemTiming moved = starts[1].asDate() ? ItemTiming::allDay(starts[1].asDate()->plus(1))
                                                  : ItemTiming::at(*starts[1].asInstant() + 86400, kZone);
            OccurrenceException move(item.id, starts[1], moved, 30, false, std::nullopt, false, {}, false);
            families[f].exceptions.push_back(skipped);
            families[f].exceptions.push_back(move);
        }
    }
    return families;
}

// libical's side: the same window, the same exceptions.
struct IcalSeries {
    std::string rule;
    icaltimetype start;
    bool counted = false;
    bool allDay = false;
    struct Ex {
        bool skipped;
        icaltimetype original;
        bool movedIn;  // whether the moved timing lies in the window (decided up front, as a lookup)
    };
    std::vector<Ex> exceptions;
};

// An all-day start as a floating midnight: libical 3.0's iterator repeats the seek date forever when
// a DATE series is given a start, so all-day series run as floating times and are read by their date.
icaltimetype icalDate(const LocalDate& d) {
    icaltimetype t = icaltime_null_time();
    t.year = static_cast<int>(d.year);
    t.month = static_cast<int>(d.month);
    t.day = static_cast<int>(d.day);
    return t;
}

icaltimetype icalLocal(Instant t, const Calendar& berlin, icaltimezone* zone) {
    const DateComponents c = berlin.components(t);
    icaltimetype out = icaltime_null_time();
    out.year = static_cast<int>(c.year);
    out.month = static_cast<int>(c.month);
    out.day = static_cast<int>(c.day);
    out.hour = static_cast<int>(c.hour);
    out.minute = static_cast<int>(c.minute);
    out.second = static_cast<int>(c.second);
    out.zone = zone;
    return out;
}

bool sameTime(const icaltimetype& a, const icaltimetype& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// One occurrence as libical's side lists it: the series and the start.
struct IcalOccurrence {
    const IcalSeries* series;
    icaltimetype start;
};

// The occurrences of the window, listed as a caller would (not ordered: libical does not merge series).
int64_t icalCount(const std::vector<IcalSeries>& series, LocalDate from, LocalDate through, const Calendar& berlin,
                  icaltimezone* zone) {
    std::vector<IcalOccurrence> list;
    const double windowStart = from.startOfDay(berlin).unixSeconds();
    const double windowEnd = through.adding(1, berlin).startOfDay(berlin).unixSeconds();
    const icaltimetype fromDate = icalDate(from), throughDate = icalDate(through);
    const icaltimetype seekTimed = icalLocal(Instant::fromUnixSeconds(windowStart - 2 * 86400), berlin, zone);
    const icaltimetype seekDate = icalDate(from.plus(-1));
    int64_t count = 0;
    for (const auto& s : series) {
        const icalrecurrencetype rule = icalrecurrencetype_from_string(s.rule.c_str());
        icalrecur_iterator* it = icalrecur_iterator_new(rule, s.start);
        if (!s.counted) icalrecur_iterator_set_start(it, s.allDay ? seekDate : seekTimed);
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            bool inWindow;
            if (s.allDay) {
                if (icaltime_compare_date_only(t, throughDate) > 0) break;
                inWindow = icaltime_compare_date_only(t, fromDate) >= 0;
            } else {
                const double unix = static_cast<double>(icaltime_as_timet_with_zone(t, zone));
                if (unix >= windowEnd) break;
                inWindow = unix >= windowStart;
            }
            if (!inWindow) continue;
            bool excepted = false;
            for (const auto& ex : s.exceptions)
                if (sameTime(ex.original, t)) excepted = true;
            if (!excepted) list.push_back({&s, t});
        }
        icalrecur_iterator_free(it);
        for (const auto& ex : s.exceptions)
            if (!ex.skipped && ex.movedIn) list.push_back({&s, ex.original});
    }
    count = static_cast<int64_t>(list.size());
    return count;
}

std::vector<IcalSeries> icalSeries(const Family& family, LocalDate from, LocalDate through, const Calendar& berlin,
                                   icaltimezone* zone) {
    const Instant windowStart = from.startOfDay(berlin), windowEnd = through.adding(1, berlin).startOfDay(berlin);
    std::vector<IcalSeries> out;
    for (const auto& item : family.items) {
        IcalSeries s;
        s.rule = item.rrule->toStdString();
        // An all-day until date includes its day; the floating series needs its last second.
        const auto until = s.rule.find("UNTIL=");
        if (item.timing.asAllDay() && until != std::string::npos && s.rule.size() == until + 14) s.rule += "T235959";
        s.counted = s.rule.find("COUNT") != std::string::npos;
        s.allDay = item.timing.asAllDay() != nullptr;
        s.start = item.timing.asAllDay() ? icalDate(item.timing.asAllDay()->date)
                                         : icalLocal(item.timing.asAt()->instant, berlin, zone);
        for (const auto& ex : family.exceptions) {
            if (ex.itemId != item.id) continue;
            IcalSeries::Ex e;
            e.skipped = ex.skipped;
            e.original = ex.original.asDate() ? icalDate(*ex.original.asDate())
                                              : icalLocal(*ex.original.asInstant(), berlin, zone);
            if (const auto* d = ex.moved.asAllDay())
                e.movedIn = !(d->date < from) && !(through < d->date);
            else if (const auto* a = ex.moved.asAt())
                e.movedIn = windowStart <= a->instant && a->instant < windowEnd;
            else
                e.movedIn = false;
            s.exceptions.push_back(e);
        }
        out.push_back(s);
    }
    return out;
}

template <class F>
double secondsOf(F&& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();  // the allocator policy the application runs with
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int runsArg = argc > 1 ? std::atoi(argv[1]) : 0;
    const Calendar berlin = *Calendar::named(QString::fromLatin1(kZone));
    icaltimezone* zone = icaltimezone_get_builtin_timezone(kZone);
    if (!zone) {
        std::fprintf(stderr, "libical has no zone %s\n", kZone);
        return 1;
    }
    const auto families = makeFamilies(berlin);
    struct Window {
        const char* name;
        LocalDate from, through;
        int runs;
    };
    const Window windows[] = {{"42 days", {2025, 3, 24}, {2025, 5, 4}, runsArg > 0 ? std::clamp(runsArg, 3, 15) : 5},
                              {"one year", {2025, 1, 1}, {2025, 12, 31}, runsArg > 0 ? std::clamp(runsArg, 3, 15) : 3}};
    std::printf("%-27s %-9s %11s %10s %10s %10s %7s %9s %9s %9s\n", "family", "window", "occurrences", "ours ns",
                "unord ns", "libical ns", "ratio", "faults/occ", "kept MiB", "rise MiB");
    int64_t programPeakKiB = 0;  // the peak is started again around every run of ours
    bool agree = true;
    // Per family, the two windows' runs alternate too (42 days, one year, one year, 42 days, ...): the year's cost
    // per occurrence is compared with the 42 days' under the same load.
    for (const auto& family : families) {
        struct Side {
            const Window* window = nullptr;
            std::vector<IcalSeries> series;
            std::vector<double> ours, unordered, theirs, faults, rises;
            int64_t oursCount = 0, unorderedCount = 0, theirCount = 0;
        };
        std::vector<Side> sides;
        for (const auto& w : windows) {
            Side side;
            side.window = &w;
            side.series = icalSeries(family, w.from, w.through, berlin, zone);
            sides.push_back(std::move(side));
        }
        bool risesKnown = true;
        // One run of each side of one window, in the order the run gives.
        const auto runWindow = [&](Side& side, int run) {
            const Window& w = *side.window;
            const auto runOurs = [&] {
                const auto start = bench::resident();
                programPeakKiB = std::max(programPeakKiB, start.peakKiB);
                risesKnown = bench::restartPeak() && risesKnown;
                const auto before = bench::processUsage().minorFaults;
                side.ours.push_back(secondsOf([&] {
                    side.oursCount = static_cast<int64_t>(
                        Recurrence::expand(family.items, family.exceptions, w.from, w.through, berlin).size());
                }));
                side.faults.push_back(static_cast<double>(bench::processUsage().minorFaults - before));
                side.rises.push_back(static_cast<double>(bench::resident().peakKiB - start.nowKiB) / 1024.0);
            };
            const auto runUnordered = [&] {
                side.unordered.push_back(secondsOf([&] {
                    side.unorderedCount = static_cast<int64_t>(
                        Recurrence::occurrenceSlots(family.items, family.exceptions, w.from, w.through, berlin).size());
                }));
            };
            const auto runTheirs = [&] {
                side.theirs.push_back(
                    secondsOf([&] { side.theirCount = icalCount(side.series, w.from, w.through, berlin, zone); }));
            };
            bench::runAlternated(run, {runOurs, runUnordered, runTheirs});
        };
        const int rounds = std::max(windows[0].runs, windows[1].runs);
        for (int run = 0; run < rounds; ++run) {
            // 42 days first on even runs, the year first on odd ones; a window past its runs sits out.
            const auto step = [&](size_t i) {
                return [&, i] {
                    if (run < sides[i].window->runs) runWindow(sides[i], run);
                };
            };
            bench::runAlternated(run, {step(0), step(1)});
        }
        for (const Side& side : sides) {
            const double n = static_cast<double>(std::max<int64_t>(side.oursCount, 1));
            const double oursNs = bench::median(side.ours) * 1e9 / n,
                         unorderedNs = bench::median(side.unordered) * 1e9 / n,
                         icalNs = bench::median(side.theirs) * 1e9 / n;
            const bool same = side.oursCount == side.theirCount && side.oursCount == side.unorderedCount;
            char rise[32] = "-";
            if (risesKnown) std::snprintf(rise, sizeof rise, "%.1f", bench::median(side.rises));
            std::printf("%-27s %-9s %11lld %10.1f %10.1f %10.1f %7.2f %9.3f %9.1f %9s%s\n", family.name,
                        side.window->name, static_cast<long long>(side.oursCount), oursNs, unorderedNs, icalNs,
                        icalNs / oursNs, bench::median(side.faults) / n, n * sizeof(Occurrence) / 1048576.0, rise,
                        same ? "" : "  COUNTS DIFFER");
            if (!same) {
                std::printf("    unordered counted %lld, libical counted %lld\n",
                            static_cast<long long>(side.unorderedCount), static_cast<long long>(side.theirCount));
                agree = false;
            }
        }
    }
    std::printf("ratio = libical / ours (ordered and built) per occurrence; above 1: ours is faster\n");
    programPeakKiB = std::max({programPeakKiB, bench::resident().peakKiB, bench::processUsage().peakKiB});
    std::printf("peak resident memory %.1f MiB\n", static_cast<double>(programPeakKiB) / 1024.0);
    return agree ? 0 : 2;
}
