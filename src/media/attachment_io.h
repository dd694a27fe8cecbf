#pragma once

#include "store/attachment_files.h"

#include <QImage>
#include <QString>

#include <optional>

namespace tavlin {

// File names, media types, named copies and thumbnails of attachment files. Stateless; any thread.
namespace AttachmentIO {

// A name for a file on disk: slashes and colons become hyphens, blanks at both ends go, a name that is empty or
// begins with a full stop gets "file" in front, and `fallbackExtension` is appended when the name has no
// extension of its own. Never empty; never holds a slash or colon.
QString safeName(const QString& name, const std::optional<QString>& fallbackExtension);

// The text after the last full stop of a name, empty when there is none (or the stop ends the name or begins it).
QString pathExtension(const QString& name);

// The media type the desktop's type registry gives the name's extension; "application/octet-stream" for no
// extension or one the registry does not know.
QString mime(const QString& filename);

// The registry's preferred file-name extension of a media type; none when it knows none.
std::optional<QString> preferredExtension(const QString& mime);

// Whether the registry knows the media type as an image type.
bool isImageType(const QString& mime);

// The private folder that holds the named copies ("attachment-preview" in the user's runtime folder, mode 0700);
// throws std::filesystem::filesystem_error when it cannot be made private.
QString previewRoot();

// The stored file of `sha256` under the name safeName(filename, extension of `mime`), in the folder of that hash
// below `root` (made 0700 when missing). An existing destination is returned as it is. The copy is a copy, never
// a link to the stored blob, written under a temporary name and renamed, so a half-written copy is never found.
// Throws std::filesystem::filesystem_error: ENOENT for a hash that is not 64 lowercase hex digits (no path is
// formed from it) or a blob that is not there, and the folder's or the copy's own errors.
QString namedCopy(const QString& sha256, const QString& filename, const QString& mime, const AttachmentFiles& files,
                  const QString& root);

// The image of the file at `path`, oriented as its metadata says, with its longer side at most `maxPixels`
// (decoded scaled where the format allows); a null image when the file is missing or not an image.
QImage thumbnail(const QString& path, int maxPixels);
// Whether the file at `path` is an image this program can show: a regular file (a FIFO there is never waited on)
// whose content a Qt image reader takes.
bool isReadableImage(const QString& path);

}  // namespace AttachmentIO

}  // namespace tavlin
