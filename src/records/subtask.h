/*
 * Declares a plain value type with its JSON conversion, equality and hash; updatedAt and deleted
 * are the two members the Syncable concept asks for.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string_view>

#include "records/entity_id.h"
#include "records/syncable.h"

namespace tavlin {

// One step of an item.
struct Subtask {
    static constexpr std::string_view entityName = "subtask";

    EntityID id;
    EntityID itemId;
    QString title;
    bool done = false;
    int64_t sort = 0;
    Instant updatedAt;
    // Marks a soft deletion: the record stays, with this flag set.
    bool deleted = false;

    QJsonObject toJSON() const;
    static Subtask fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const Subtask& other) const;
};

size_t qHash(const Subtask& subtask, size_t seed = 0) noexcept;

}  // namespace tavlin
