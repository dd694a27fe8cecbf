/*
 * Converts a setting to and from a JSON object and defines its equality and hash, all over the
 * same four fields.
 */
#include "records/setting.h"

namespace tavlin {

QJsonObject Setting::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("key"), key);
    out.set(QStringLiteral("value"), value);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

Setting Setting::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Setting setting;
    setting.key = in.string(QStringLiteral("key"));
    setting.value = in.value(QStringLiteral("value"));
    setting.updatedAt = in.instant(QStringLiteral("updated_at"));
    setting.deleted = in.boolean(QStringLiteral("deleted"));
    return setting;
}

// Two settings with the same key still differ when the value, write time or deletion flag does.
bool Setting::operator==(const Setting& other) const {
    return sameText(key, other.key) && value == other.value && updatedAt == other.updatedAt && deleted == other.deleted;
}

// Must cover no field that operator== ignores, or equal settings could hash apart.
size_t qHash(const Setting& s, size_t seed) noexcept {
    return hashing::fields(seed, s.key, s.value, s.updatedAt, s.deleted);
}

}  // namespace tavlin
