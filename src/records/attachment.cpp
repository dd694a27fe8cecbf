/*
 * Checks the written form of a content hash, and converts, compares and hashes the attachment
 * record. The record functions do not call that check, so a record with a malformed hash still
 * reads, writes and compares like any other. Writing and reading share their JSON keys and must
 * change together.
 */
#include "records/attachment.h"

namespace tavlin {

bool isValidSha256Hex(QStringView text) {
    if (text.size() != 64) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Works on code units, so digits of other scripts, which QChar::isDigit would accept, are
        // refused. Capitals are refused too, which leaves one spelling for each digest.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f'))) return false;
    }
    return true;
}

QJsonObject Attachment::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("kind"), kind);
    out.set(QStringLiteral("sha256"), sha256);
    out.set(QStringLiteral("mime"), mime);
    out.set(QStringLiteral("size"), size);
    out.setExplicit(QStringLiteral("duration_s"), durationS);
    out.setExplicit(QStringLiteral("transcript"), transcript);
    out.set(QStringLiteral("filename"), filename);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

Attachment Attachment::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Attachment attachment;
    attachment.id = in.entityID(QStringLiteral("id"));
    attachment.itemId = in.entityID(QStringLiteral("item_id"));
    attachment.kind = in.enumeration<AttachmentKind>(QStringLiteral("kind"));
    attachment.sha256 = in.string(QStringLiteral("sha256"));
    attachment.mime = in.string(QStringLiteral("mime"));
    attachment.size = in.integer(QStringLiteral("size"));
    attachment.durationS = in.optionalNumber(QStringLiteral("duration_s"));
    attachment.transcript = in.optionalString(QStringLiteral("transcript"));
    attachment.filename = in.string(QStringLiteral("filename"));
    attachment.updatedAt = in.instant(QStringLiteral("updated_at"));
    attachment.deleted = in.boolean(QStringLiteral("deleted"));
    return attachment;
}

// Durations compare as doubles: 0.0 equals -0.0, an unset duration differs from 0, and a NaN makes
// the record unequal even to itself.
bool Attachment::operator==(const Attachment& other) const {
    return id == other.id && itemId == other.itemId && kind == other.kind && sameText(sha256, other.sha256) &&
           sameText(mime, other.mime) && size == other.size && durationS == other.durationS &&
           sameText(transcript, other.transcript) && sameText(filename, other.filename) &&
           updatedAt == other.updatedAt && deleted == other.deleted;
}

size_t qHash(const Attachment& a, size_t seed) noexcept {
    // Adding 0.0 turns -0.0 into 0.0. Equality treats the two as the same, so they must hash
    // alike; an unset duration stays unset.
    return hashing::fields(seed, a.id, a.itemId, a.kind, a.sha256, a.mime, a.size,
                           a.durationS ? std::optional<double>(*a.durationS + 0.0) : std::nullopt, a.transcript,
                           a.filename, a.updatedAt, a.deleted);
}

}  // namespace tavlin
