#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string_view>

#include "records/entity_id.h"
#include "records/syncable.h"

namespace tavlin {

// A user list. Items point to it through their `listId`.
struct TavlinList {
    static constexpr std::string_view entityName = "list";

    EntityID id;
    QString title;
    QString icon;   // symbol name, "list.bullet" for a new list, "gift" for the birthdays list
    QString color;  // empty for the lists the system creates
    int64_t sort = 0;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static TavlinList fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const TavlinList& other) const;
};

size_t qHash(const TavlinList& list, size_t seed = 0) noexcept;

}  // namespace tavlin
