/*
 * Converts a list to and from a JSON object and defines its equality and hash. Reader and writer
 * must use the same JSON keys, or a list would not survive being written and read back.
 */
#include "records/tavlin_list.h"

namespace tavlin {

QJsonObject TavlinList::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("title"), title);
    out.set(QStringLiteral("icon"), icon);
    out.set(QStringLiteral("color"), color);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

TavlinList TavlinList::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    TavlinList list;
    list.id = in.entityID(QStringLiteral("id"));
    list.title = in.string(QStringLiteral("title"));
    list.icon = in.string(QStringLiteral("icon"));
    list.color = in.string(QStringLiteral("color"));
    list.sort = in.integer(QStringLiteral("sort"));
    list.updatedAt = in.instant(QStringLiteral("updated_at"));
    list.deleted = in.boolean(QStringLiteral("deleted"));
    return list;
}

// The title, icon and color are compared by sameText, so NFC and NFD spellings of one title are
// equal; the other fields compare exactly.
bool TavlinList::operator==(const TavlinList& other) const {
    return id == other.id && sameText(title, other.title) && sameText(icon, other.icon) &&
           sameText(color, other.color) && sort == other.sort && updatedAt == other.updatedAt &&
           deleted == other.deleted;
}

// Agrees with operator== because texts are hashed by their canonical form, not by their raw
// characters.
size_t qHash(const TavlinList& list, size_t seed) noexcept {
    return hashing::fields(seed, list.id, list.title, list.icon, list.color, list.sort, list.updatedAt, list.deleted);
}

}  // namespace tavlin
