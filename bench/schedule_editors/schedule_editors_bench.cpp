// The editors' per-edit computations over a busy picture of 25,000 occurrences spread over the 23 observed
// days (timed tasks of 15 to 120 minutes, some whole-day and untimed entries, in Europe/Berlin): the conflicts
// with the first free slot of one edit, the reschedule suggestions of a task, a whole-day entry and an untimed
// reminder, and the day-off plan of a day with 24 entries (its moves searched among the other 24,976). Two pictures:
// one that leaves free time in the evenings, and one so full that no slot exists and every search runs to its end.
// Prints the median and the worst of 11 runs in milliseconds.
#include "median.h"
#include "records/calendar.h"
#include "records/freed_memory.h"
#include "schedule_editors/conflict_info.h"
#include "scheduling/rescheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace tavlin;

namespace {

EntityID idOf(uint32_t n) {
    EntityID::Bytes bytes{};
    bytes[6] = 0x70;
    bytes[12] = static_cast<uint8_t>(n >> 24);
    bytes[13] = static_cast<uint8_t>(n >> 16);
    bytes[14] = static_cast<uint8_t>(n >> 8);
    bytes[15] = static_cast<uint8_t>(n);
    return EntityID(bytes);
}

Item makeItem(uint32_t n, ItemKind kind, ItemTiming timing, std::optional<int64_t> duration) {
    Item item;
    item.id = idOf(n);
    item.kind = kind;
    item.title = QStringLiteral("entry %1").arg(n);
    item.timing = std::move(timing);
    item.durationMin = duration;
    return item;
}

// 25,000 occurrences from `first` over 23 days; timed tasks start between 08:00 and `lastHour`. The day
// `quiet` holds only 24 entries (20 timed tasks, two whole-day entries, two timed reminders): the day a person
// takes off.
std::vector<Occurrence> picture(const Calendar& calendar, const LocalDate& first, int lastHour,
                                const LocalDate& quiet) {
    std::mt19937 random(7);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Occurrence> occurrences;
    occurrences.reserve(25000);
    uint32_t n = 1;
    for (int k = 0; k < 24; ++k, ++n) {
        const Instant start = *calendar.instant(quiet.year, quiet.month, quiet.day, 8 + k / 2, (k % 2) * 30);
        const QString zone = calendar.timeZoneIdentifier();
        if (k < 2) {
            occurrences.emplace_back(makeItem(n, ItemKind::reminder, ItemTiming::allDay(quiet), std::nullopt));
        } else if (k < 4) {
            occurrences.emplace_back(makeItem(n, ItemKind::reminder, ItemTiming::at(start, zone), std::nullopt));
        } else {
            occurrences.emplace_back(makeItem(n, ItemKind::task, ItemTiming::at(start, zone), 30));
        }
    }
    for (; n <= 25000; ++n) {
        LocalDate day = first.plus(pick(0, 22));
        if (day == quiet) day = quiet.plus(1);
        const int shape = pick(0, 19);
        if (shape == 0) {
            occurrences.emplace_back(makeItem(n, ItemKind::reminder, ItemTiming::allDay(day), std::nullopt));
        } else if (shape == 1) {
            occurrences.emplace_back(makeItem(n, ItemKind::note, ItemTiming::none(), std::nullopt));
        } else {
            const Instant start = *calendar.instant(day.year, day.month, day.day, pick(8, lastHour), pick(0, 3) * 15);
            occurrences.emplace_back(
                makeItem(n, ItemKind::task, ItemTiming::at(start, calendar.timeZoneIdentifier()), pick(1, 8) * 15));
        }
    }
    std::sort(occurrences.begin(), occurrences.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.id() < b.id(); });
    return occurrences;
}

void measure(const char* name, const std::function<size_t()>& body) {
    std::vector<double> times;
    size_t result = 0;
    for (int run = 0; run < 11; ++run) {
        const auto start = std::chrono::steady_clock::now();
        result = body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%-62s median %7.3f ms   worst %7.3f ms   (result %zu)\n", name, tavlin::bench::median(times),
                *std::max_element(times.begin(), times.end()), result);
}

}  // namespace

int main() {
    keepFreedMemoryForReuse();  // the allocator policy the application runs with
    const Calendar berlin = *Calendar::named(QStringLiteral("Europe/Berlin"));
    const LocalDate today{2026, 3, 9};
    const Instant now = *berlin.instant(2026, 3, 9, 9, 0);
    const LocalDate first = today.plus(-1);
    const Instant editStart = *berlin.instant(2026, 3, 12, 10, 0);
    const Interval edit{editStart, editStart + 3600};
    const std::set<LocalDate> daysOff{today.plus(5), today.plus(6)};

    struct Picture {
        const char* name;
        std::vector<Occurrence> occurrences;
    };
    const LocalDate quiet = today.plus(2);
    const Picture pictures[] = {{"free evenings", picture(berlin, first, 17, quiet)},
                                {"no free slot", picture(berlin, first, 21, quiet)}};
    for (const Picture& p : pictures) {
        std::printf("%s: %zu occurrences over 23 days\n", p.name, p.occurrences.size());
        measure("conflicts and first free slot of one edit", [&] {
            const auto info = ConflictInfo::compute(edit, p.occurrences, daysOff, std::nullopt, now, berlin);
            return info.conflicts.size() + (info.freeWindow ? 1 : 0);
        });
        const Occurrence task(
            makeItem(90001, ItemKind::task, ItemTiming::at(editStart, QStringLiteral("Europe/Berlin")), 60));
        measure("suggestions for a task of 60 minutes",
                [&] { return Rescheduler::suggestions(task, p.occurrences, daysOff, now, berlin, 3).size(); });
        const Occurrence wholeDay(makeItem(90002, ItemKind::task, ItemTiming::allDay(today), std::nullopt));
        measure("suggestions for a whole-day entry",
                [&] { return Rescheduler::suggestions(wholeDay, p.occurrences, daysOff, now, berlin, 3).size(); });
        const Occurrence reminder(makeItem(90003, ItemKind::reminder, ItemTiming::none(), std::nullopt));
        measure("suggestions for an untimed reminder",
                [&] { return Rescheduler::suggestions(reminder, p.occurrences, daysOff, now, berlin, 3).size(); });
        measure("day-off plan of a day with 24 entries",
                [&] { return Rescheduler::planDayOff(quiet, p.occurrences, daysOff, now, berlin).size(); });
        std::fflush(stdout);
    }
    return 0;
}
