#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/syncable.h"

namespace tavlin {

enum class AttachmentKind { audio, photo, file };

template <>
struct EnumTexts<AttachmentKind> {
    static constexpr std::string_view typeName = "AttachmentKind";
    static constexpr std::array cases{
        std::pair{AttachmentKind::audio, std::string_view{"audio"}},
        std::pair{AttachmentKind::photo, std::string_view{"photo"}},
        std::pair{AttachmentKind::file, std::string_view{"file"}},
    };
};

// Whether `text` is exactly 64 lowercase hexadecimal digits. The record carries `sha256` as
// plain data from other devices; every use of it as a file name or a URL piece must check it
// with this first.
bool isValidSha256Hex(QStringView text);

// One file attached to an item; the bytes live in the attachment folder under `sha256`.
struct Attachment {
    static constexpr std::string_view entityName = "attachment";

    EntityID id;
    EntityID itemId;
    AttachmentKind kind = AttachmentKind::file;
    QString sha256;  // not checked here: see isValidSha256Hex
    QString mime;
    int64_t size = 0;
    std::optional<double> durationS;  // voice notes only
    std::optional<QString> transcript;
    QString filename;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static Attachment fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const Attachment& other) const;
};

size_t qHash(const Attachment& attachment, size_t seed = 0) noexcept;

}  // namespace tavlin
