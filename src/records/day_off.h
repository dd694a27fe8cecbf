#pragma once

#include <QJsonObject>

#include <string_view>

#include "records/entity_id.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

// The mark that a day is off, while a live row carries its date.
struct DayOff {
    static constexpr std::string_view entityName = "day_off";

    EntityID id;
    LocalDate date;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static DayOff fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const DayOff&) const = default;
};

size_t qHash(const DayOff& dayOff, size_t seed = 0) noexcept;

}  // namespace tavlin
