/*
 * Issues, merges, prints and parses hybrid-logical-clock stamps. tick and receive read the wall
 * clock through physicalMillis and return a new stamp, so the caller has to keep the result as its
 * clock for the next call. Writing goes from descriptionUtf8 through formatInstant and
 * civilFromDays; fromUtf8 goes back through parseInstant and daysFromCivil. Ordering works on the
 * written text, so a change to the text layout also changes which stamp counts as newer.
 */
#include "replication/hlc.h"

#include "records/local_date.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavlin {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// A '0' marks a place where parseInstant wants a digit; the other characters must match exactly.
constexpr char kInstantTemplate[] = "0000-00-00T00:00:00.000Z";

// Integer division rounding toward zero, as the civil-date algorithms are written for.
constexpr std::int64_t hlcFloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division in C++ truncates, so an inexact quotient with unlike signs moves one down: -1 over
    // 86400000 gives -1, not 0, which keeps formatInstant's time of day from going negative.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void appendPadded(QByteArray& out, std::int64_t value, int width) {
    // Digits straight into the text: every stamp issued is written through here.
    char digits[24];
    int count = 0;
    // Negating as unsigned keeps the lowest 64-bit value from overflowing.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    // The sign is not counted in width, and a number longer than width is written whole.
    if (value < 0) out.append('-');
    for (int i = count; i < width; ++i) out.append('0');
    while (count > 0) out.append(digits[--count]);
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

}  // namespace

std::int64_t HLC::physicalMillis(Instant now) {
    // Floor before moving to the 1970 epoch, so the epoch shift adds no rounding of its own.
    return static_cast<std::int64_t>(std::floor(now.seconds * 1000.0)) +
           static_cast<std::int64_t>(Instant::kUnixEpochOffset) * 1000;
}

CivilDate HLC::civilFromDays(std::int64_t days) {
    // Counts from 0000-03-01, so a leap day ends its year. For day 0, z is 719468, era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, which is 1 January of 1969 + 1.
    const std::int64_t z = days + 719468;
    // Shifting a negative z first turns the truncating division into a floor, so doe stays within
    // 0 ... 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

std::int64_t HLC::daysFromCivil(std::int64_t year, int month, int day) {
    // January and February belong to the year that began the March before: 1970-01-01 has y 1969,
    // era 4, yoe 369, doy 306 and doe 135080, which comes out as day 0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

QByteArray HLC::formatInstant(std::int64_t ms) {
    const std::int64_t day = hlcFloorDiv(ms, kMsPerDay);
    // The floored day makes this 0 ... 86399999 even before 1970: ms -1 is day -1 with t 86399999,
    // written 1969-12-31T23:59:59.999Z.
    const std::int64_t t = ms - day * kMsPerDay;
    const CivilDate date = civilFromDays(day);
    QByteArray out;
    out.reserve(24);
    appendPadded(out, date.year, 4);
    out.append('-');
    appendPadded(out, date.month, 2);
    out.append('-');
    appendPadded(out, date.day, 2);
    out.append('T');
    appendPadded(out, t / 3'600'000, 2);
    out.append(':');
    appendPadded(out, (t / 60'000) % 60, 2);
    out.append(':');
    appendPadded(out, (t / 1000) % 60, 2);
    out.append('.');
    appendPadded(out, t % 1000, 3);
    out.append('Z');
    return out;
}

std::optional<std::int64_t> HLC::parseInstant(QByteArrayView bytes) {
    if (bytes.size() != 24) return std::nullopt;
    int digits[17];
    int n = 0;
    for (int i = 0; i < 24; ++i) {
        const char c = bytes[i];
        if (kInstantTemplate[i] == '0') {
            if (c < '0' || c > '9') return std::nullopt;
            digits[n++] = c - '0';
        } else if (c != kInstantTemplate[i]) {
            return std::nullopt;
        }
    }
    auto read = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) v = v * 10 + digits[i];
        return v;
    };
    const int year = read(0, 4), month = read(4, 2), day = read(6, 2);
    const int hour = read(8, 2), minute = read(10, 2), second = read(12, 2), milli = read(14, 3);
    if (month < 1 || month > 12) return std::nullopt;
    // Runs after the month check, so daysIn is asked only about months 1 ... 12.
    if (day < 1 || day > LocalDate::daysIn(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t dayNumber = daysFromCivil(year, month, day);
    return ((dayNumber * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + milli;
}

std::optional<HLC> HLC::fromUtf8(QByteArrayView bytes) {
    // 24 characters of instant, 4 of counter, 36 of node and two bars make 66. The size is tested
    // first because the fixed indexes here and below depend on it.
    if (bytes.size() != 66 || bytes[24] != '|' || bytes[29] != '|') return std::nullopt;
    const auto wall = parseInstant(bytes.first(24));
    if (!wall) return std::nullopt;
    int counter = 0;
    for (int i = 25; i < 29; ++i) {
        if (!isLowerHex(bytes[i])) return std::nullopt;
        counter = counter * 16 + hexValue(bytes[i]);
    }
    for (int i = 30; i < 66; ++i) {
        const int p = i - 30;
        const bool dash = p == 8 || p == 13 || p == 18 || p == 23;
        // Uppercase is refused, since it would sort differently from the same digits in lowercase.
        if (dash ? bytes[i] != '-' : !isLowerHex(bytes[i])) return std::nullopt;
    }
    return HLC{*wall, counter, QString::fromLatin1(bytes.sliced(30).data(), 36)};
}

std::optional<HLC> HLC::fromString(const QString& text) {
    return fromUtf8(text.toUtf8());
}

QByteArray HLC::descriptionUtf8() const {
    QByteArray out = formatInstant(wallMs);
    out.append('|');
    QByteArray hex = QByteArray::number(counter, 16);
    // Fixed width makes text order follow number order; unpadded, counter 16 ("10") would sort
    // before 9 ("9").
    if (hex.size() < 4) out.append(QByteArray(4 - hex.size(), '0'));
    out.append(hex);
    out.append('|');
    out.append(node.toUtf8());
    return out;
}

QString HLC::description() const {
    return QString::fromUtf8(descriptionUtf8());
}

HLC HLC::initial(const QString& node, Instant now) {
    return HLC{physicalMillis(now), 0, node};
}

HLC HLC::tick(Instant now) const {
    const std::int64_t pt = physicalMillis(now);
    // A clock that stands still or runs backwards keeps wallMs and counts up instead, so the new
    // stamp is still later.
    if (pt > wallMs) return HLC{pt, 0, node};
    const int next = counter + 1;
    // A full counter borrows a millisecond: (1000, 65535) at time 900 becomes (1001, 0).
    if (next > maxCounter) return HLC{wallMs + 1, 0, node};
    return HLC{wallMs, next, node};
}

HLC HLC::receive(const HLC& remote, Instant now) const {
    const std::int64_t pt = physicalMillis(now);
    const std::int64_t l = wallMs, lr = remote.wallMs;
    const std::int64_t m = std::max(pt, l);
    const std::int64_t big = std::max(m, lr);
    int next;
    // The counter continues from whichever stamp holds the largest wall time, or from the higher
    // counter if both do. Local (1000, 3) and remote (1000, 7) at time 990 give (1000, 8). A clock
    // ahead of both starts again at 0.
    if (big != l) {
        if (m > lr) return HLC{pt, 0, node};
        next = remote.counter + 1;
    } else if (m > lr) {
        next = counter + 1;
    } else {
        next = std::max(counter, remote.counter) + 1;
    }
    if (next > maxCounter) return HLC{big + 1, 0, node};
    return HLC{big, next, node};
}

std::strong_ordering HLC::operator<=>(const HLC& other) const {
    const QByteArray a = descriptionUtf8(), b = other.descriptionUtf8();
    const int c = std::memcmp(a.constData(), b.constData(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
}

// Hashes the same three fields that equality compares, so equal stamps hash alike.
size_t qHash(const HLC& stamp, size_t seed) {
    return qHashMulti(seed, stamp.wallMs, stamp.counter, stamp.node);
}

}  // namespace tavlin
