#pragma once

#include <QJsonObject>
#include <QString>

#include <string_view>

#include "records/json_value.h"
#include "records/syncable.h"

namespace tavlin {

// One synchronised setting of the account. Its key is its identity (there is no identifier).
struct Setting {
    static constexpr std::string_view entityName = "setting";

    QString key;
    JSONValue value;  // any JSON value, null included; written as the value itself
    Instant updatedAt;
    bool deleted = false;

    const QString& id() const { return key; }

    QJsonObject toJSON() const;
    static Setting fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const Setting& other) const;
};

size_t qHash(const Setting& setting, size_t seed = 0) noexcept;

}  // namespace tavlin
