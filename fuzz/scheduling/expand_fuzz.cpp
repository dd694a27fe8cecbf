// Fuzzed rules, series starts, zones, windows and exceptions: expansion never crashes or hangs, its
// output is ordered, and every original start it yields belongs to the series.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scheduling/recurrence.h"

namespace {

// Cuts the input into fields from the front. Past the end, take yields zero bytes instead of
// failing, so even an empty input builds a complete case.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t take(int count) {
        uint64_t v = 0;
        // The first byte ends up highest: 01 02 taken as two gives 258.
        for (int i = 0; i < count; ++i) v = (v << 8) | (pos_ < size_ ? data_[pos_++] : 0);
        return v;
    }
    // Both bounds are inclusive and low must not exceed high. For 0 to 8 the span is 9, so a drawn
    // 10 gives 1.
    int64_t range(int64_t low, int64_t high) {
        const uint64_t span = static_cast<uint64_t>(high - low) + 1;
        return low + static_cast<int64_t>(take(4) % span);
    }
    QString rest() {
        const QString s =
            QString::fromUtf8(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(size_ - pos_));
        pos_ = size_;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Positions matter: the item's zone is drawn from all nine entries, the caller's calendar only
// from the first seven. Adding or moving an entry means adjusting both ranges.
const char* const kZones[] = {"Europe/Berlin",
                              "Europe/Moscow",
                              "America/Santiago",
                              "America/Havana",
                              "Australia/Lord_Howe",
                              "Pacific/Chatham",
                              "UTC",
                              "No/Such_Zone",
                              ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavlin;
    Bytes in(data, size);
    const QString zone = QString::fromLatin1(kZones[in.range(0, 8)]);
    const auto caller = Recurrence::zoneCalendar(QString::fromLatin1(kZones[in.range(0, 6)]));
    const bool timed = in.take(1) & 1;
    // Start instants over a wide range, fractions included; all-day starts over years 1 to 9999.
    const double unix = static_cast<double>(in.range(-70'000'000'000LL / 10, 25'000'000'000LL)) +
                        static_cast<double>(in.take(1)) / 256.0;
    const LocalDate startDay = LocalDate::fromDayNumber(in.range(-719'162, 2'932'896));
    const LocalDate from = LocalDate::fromDayNumber(in.range(-719'162, 2'932'896));
    // The window may end up to two days before it starts, so reversed windows are tried too.
    const LocalDate through = from.plus(in.range(-2, 400));
    const int exceptionCount = static_cast<int>(in.range(0, 4));
    std::vector<int64_t> exceptionBytes;
    // Three two-byte numbers per exception, drawn before rest() because that consumes everything
    // left for the rule text.
    for (int i = 0; i < exceptionCount * 3; ++i) exceptionBytes.push_back(static_cast<int64_t>(in.take(2)));
    const QString ruleText = in.rest();

    Item item;
    item.timing = timed ? ItemTiming::at(Instant::fromUnixSeconds(unix), zone) : ItemTiming::allDay(startDay);
    item.rrule = ruleText;
    std::vector<OccurrenceException> exceptions;
    for (int i = 0; i < exceptionCount; ++i) {
        OccurrenceException ex;
        ex.itemId = item.id;
        // Offsets stay within 0 to 799: a drawn 1000 becomes 200, meaning days for the original
        // start and hours for a timed move.
        const int64_t offset = exceptionBytes[i * 3] % 800, moveTo = exceptionBytes[i * 3 + 1] % 800;
        const int64_t flags = exceptionBytes[i * 3 + 2];
        // Timed originals step by 86400 seconds, not by local days, so across a clock change they
        // can miss the series' local time. Such exceptions match no occurrence.
        ex.original = timed ? OccurrenceStart::instant(Instant::fromUnixSeconds(unix + 86400.0 * offset))
                            : OccurrenceStart::date(startDay.plus(offset));
        if (flags & 1) ex.moved = ItemTiming::allDay(from.plus(moveTo % 10));
        // Runs after the all-day move, so it wins when both low bits are set.
        if (flags & 2) ex.moved = ItemTiming::at(Instant::fromUnixSeconds(unix + 3600.0 * moveTo), zone);
        ex.skipped = flags & 4;
        ex.done = flags & 8;
        ex.deleted = flags & 16;
        // Flags reach 65535, so durations run from -32736 to 32767. With flags 37 the exception is
        // moved to an all-day date, skipped and given -32731 minutes.
        if (flags & 32) ex.durationMin = flags - 32768;
        exceptions.push_back(ex);
    }

    const auto out = Recurrence::expand({item}, exceptions, from, through, caller);
    const auto rule = Recurrence::rule(item);
    for (size_t i = 0; i < out.size(); ++i) {
        // Must come before the isOccurrence check below, which dereferences the original.
        if (rule && !out[i].original) std::abort();
        if (i > 0) {
            const auto* a = out[i - 1].timing.asAt();
            const auto* b = out[i].timing.asAt();
            // Compares neighbours only when both are timed; equal instants are allowed, and pairs
            // with an all-day entry are not compared.
            if (a && b && b->instant < a->instant) std::abort();
        }
        if (rule && !Recurrence::isOccurrence(*out[i].original, item, *rule, caller)) std::abort();
    }
    // The results are dropped: these calls only have to return. The new start lies 90000 seconds
    // on, a day and an hour, so both date and clock time shift.
    if (rule) {
        (void)Recurrence::lastDay(item, exceptions, caller);
        if (!out.empty() && out[0].original)
            (void)Recurrence::rekey(*out[0].original, item.timing,
                                    ItemTiming::at(Instant::fromUnixSeconds(unix + 90000), zone));
    }
    return 0;
}
