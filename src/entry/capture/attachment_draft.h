#pragma once

#include "records/attachment.h"
#include "records/entity_id.h"
#include "store/attachment_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace tavlin {

// Why a voice note has no transcript; shown, never stored.
enum class TranscriptIssue { noPermission, modelDownloading, languageUnsupported, offline, noSpeech, failed };

// An attachment being composed: its file is already in the attachments folder, its record is made only when
// the entry is saved (and then carries `id`).
struct AttachmentDraft {
    EntityID id;
    AttachmentKind kind = AttachmentKind::file;
    StoredFile file;
    QString mime;
    QString filename;
    std::optional<double> durationS;  // voice notes
    std::optional<QString> transcript;
    std::optional<TranscriptIssue> transcriptIssue;

    bool operator==(const AttachmentDraft&) const = default;
};

// Image bytes handed over by a paste, with their media type ("image/png").
struct PastedImage {
    QByteArray data;
    QString mime;
};

// What a paste into the phrase field hands to the sheet instead of text: one image, or local files (paths,
// in the order the clipboard lists them).
using PastedContent = std::variant<std::vector<PastedImage>, QStringList>;

}  // namespace tavlin
