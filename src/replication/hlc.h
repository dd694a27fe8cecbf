#pragma once

#include <QByteArrayView>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

#include "records/instant.h"

namespace tavlin {

struct CivilDate {
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    bool operator==(const CivilDate&) const = default;
};

// A hybrid-logical-clock stamp. Stamps order by their 66-character text, which for every stamp the
// clock produces equals the order of (wallMs, counter, node).
struct HLC {
    static constexpr int maxCounter = 65535;

    std::int64_t wallMs = 0;  // milliseconds since 1970-01-01T00:00:00Z
    int counter = 0;          // 0 ... maxCounter
    QString node;             // lowercase UUID text of the issuing device

    // Parses the text form; nullopt on any deviation.
    static std::optional<HLC> fromString(const QString& text);
    static std::optional<HLC> fromUtf8(QByteArrayView bytes);

    // "YYYY-MM-DDTHH:MM:SS.mmmZ|cccc|<node>".
    QString description() const;
    QByteArray descriptionUtf8() const;

    static HLC initial(const QString& node, Instant now);
    // The stamp for a local event.
    HLC tick(Instant now) const;
    // The clock after seeing a remote stamp; keeps the local node.
    HLC receive(const HLC& remote, Instant now) const;

    // floor(seconds since 1970 * 1000).
    static std::int64_t physicalMillis(Instant now);

    static QByteArray formatInstant(std::int64_t ms);
    static std::optional<std::int64_t> parseInstant(QByteArrayView bytes);
    static CivilDate civilFromDays(std::int64_t days);
    static std::int64_t daysFromCivil(std::int64_t year, int month, int day);

    bool operator==(const HLC&) const = default;
    std::strong_ordering operator<=>(const HLC& other) const;
};

size_t qHash(const HLC& stamp, size_t seed = 0);

}  // namespace tavlin
