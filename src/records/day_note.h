/*
 * Declares the record of one day's text, with its identifier, change time and deletion flag, and
 * its JSON form.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <string_view>

#include "records/entity_id.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

// The free text written for one day.
struct DayNote {
    static constexpr std::string_view entityName = "day_note";

    EntityID id;
    LocalDate date;
    QString text;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    // `codingPath` is the path of keys leading to `json`; it is empty for a top-level value.
    static DayNote fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const DayNote& other) const;
};

size_t qHash(const DayNote& note, size_t seed = 0) noexcept;

}  // namespace tavlin
