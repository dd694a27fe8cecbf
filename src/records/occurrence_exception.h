#pragma once

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/entity_id.h"
#include "records/item.h"
#include "records/occurrence_start.h"
#include "records/syncable.h"

namespace tavlin {

// A change to one occurrence of a repeating item: moved, its own duration, done, or skipped.
// Its identifier is name-based on the item and the original start, so every device that edits
// the same occurrence edits the same record.
struct OccurrenceException {
    static constexpr std::string_view entityName = "occurrence";

    EntityID id;
    EntityID itemId;
    OccurrenceStart original = OccurrenceStart::date(LocalDate{});
    ItemTiming moved;  // "new_start", "new_tz", "new_date"; none when not moved
    std::optional<int64_t> durationMin;
    bool done = false;
    std::optional<Instant> doneAt;
    bool skipped = false;
    Instant updatedAt;
    bool deleted = false;

    OccurrenceException() = default;
    // Sets `id` to makeID(itemId, original).
    OccurrenceException(const EntityID& itemId, const OccurrenceStart& original, const ItemTiming& moved,
                        std::optional<int64_t> durationMin, bool done, std::optional<Instant> doneAt, bool skipped,
                        Instant updatedAt, bool deleted);

    // Version-5 identifier in the occurrence-exception namespace over "<item id>|<original key>".
    static EntityID makeID(const EntityID& itemId, const OccurrenceStart& original);

    // Reading keeps the "id" as written; it is not recomputed.
    QJsonObject toJSON() const;
    static OccurrenceException fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const OccurrenceException&) const = default;
};

size_t qHash(const OccurrenceException& exception, size_t seed = 0) noexcept;

}  // namespace tavlin
