/*
 * Converts a subtask to and from a JSON object and defines its equality and hash; the four
 * functions name the fields separately, so a field added to one has to be added to the others.
 */
#include "records/subtask.h"

namespace tavlin {

QJsonObject Subtask::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("title"), title);
    out.set(QStringLiteral("done"), done);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

Subtask Subtask::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Subtask subtask;
    subtask.id = in.entityID(QStringLiteral("id"));
    subtask.itemId = in.entityID(QStringLiteral("item_id"));
    subtask.title = in.string(QStringLiteral("title"));
    subtask.done = in.boolean(QStringLiteral("done"));
    subtask.sort = in.integer(QStringLiteral("sort"));
    subtask.updatedAt = in.instant(QStringLiteral("updated_at"));
    subtask.deleted = in.boolean(QStringLiteral("deleted"));
    return subtask;
}

// Compares the whole record, write time and deletion flag included, so the same subtask saved
// again at a later instant is unequal.
bool Subtask::operator==(const Subtask& other) const {
    return id == other.id && itemId == other.itemId && sameText(title, other.title) && done == other.done &&
           sort == other.sort && updatedAt == other.updatedAt && deleted == other.deleted;
}

// Chains the fields in order, each hash seeding the next, so swapping two of them changes the
// result.
size_t qHash(const Subtask& s, size_t seed) noexcept {
    return hashing::fields(seed, s.id, s.itemId, s.title, s.done, s.sort, s.updatedAt, s.deleted);
}

}  // namespace tavlin
