/*
 * Derives file names and media types for attachments, makes their named copies on disk and reads
 * images from them. namedCopy brings most of it together: it finds the stored blob, makes a
 * private folder for its hash, builds the name with safeName and preferredExtension, then copies
 * through a partial file that is renamed into place. System failures on that path leave through
 * fail as filesystem_error, while the image functions answer with false or a null image instead.
 * Nothing is shared between calls except constant type databases.
 */
#include "media/attachment_io.h"

#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "records/attachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUuid>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tavlin::AttachmentIO {

namespace {

namespace fs = std::filesystem;

const QString kOctetStream = QStringLiteral("application/octet-stream");

[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw fs::filesystem_error(what, fs::path(QFile::encodeName(path).toStdString()),
                               std::error_code(error, std::system_category()));
}

// Copies what is left to read of `in` into `out`; 0 or the errno of the failure.
int copyAll(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // End of input counts as success only once the data is flushed to disk, so the caller's
        // rename never publishes a file whose writing failed late.
        if (n == 0) return ::fsync(out) == 0 ? 0 : errno;
        // A write may take less than asked: of 65536 bytes read, if 40000 go out, the next pass
        // starts at 40000 with 25536 left.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 sets no errno, so it is reported as EIO rather than tried forever.
            if (w <= 0) return w < 0 ? errno : EIO;
            written += w;
        }
    }
}

}  // namespace

QString pathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz"; ".profile" (stop at 0) and "notes." (stop at the end) give nothing.
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

QString safeName(const QString& name, const std::optional<QString>& fallbackExtension) {
    QString result = name;
    result.replace(u'/', u'-').replace(u':', u'-');
    result = result.trimmed();
    // Done before the extension is looked at: ".hidden" becomes "file.hidden", which then has an
    // extension and gets no fallback, while an empty name with fallback "png" ends as "file.png".
    if (result.isEmpty() || result.startsWith(u'.')) result.prepend(QStringLiteral("file"));
    if (!pathExtension(result).isEmpty() || !fallbackExtension || fallbackExtension->isEmpty()) return result;
    return result + u'.' + *fallbackExtension;
}

QString mime(const QString& filename) {
    const QString extension = pathExtension(filename);
    if (extension.isEmpty()) return kOctetStream;
    static const QMimeDatabase database;
    // Only the extension counts, so a whole-name pattern of the registry ("Makefile") never types a file.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("file.") + extension);
    // For an unknown extension the database answers with its default type, which is treated like
    // no match.
    if (types.isEmpty() || !types.front().isValid() || types.front().isDefault()) return kOctetStream;
    return types.front().name();
}

std::optional<QString> preferredExtension(const QString& mime) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mime);
    if (!type.isValid() || type.preferredSuffix().isEmpty()) return std::nullopt;
    return type.preferredSuffix();
}

bool isImageType(const QString& mime) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mime);
    return type.isValid() && type.name().startsWith(QStringLiteral("image/"));
}

QString previewRoot() {
    QString error;
    const std::optional<QString> base = PrivateFolder::runtimeBase(&error);
    std::optional<QString> root;
    if (base) root = PrivateFolder::ensure(*base, QStringLiteral("velmora-attachment-preview"), &error);
    // PrivateFolder gives a message rather than an errno, so the message travels in the path field
    // of the exception and the code is always EACCES.
    if (!root) fail("attachment preview folder", error, EACCES);
    return *root;
}

QString namedCopy(const QString& sha256, const QString& filename, const QString& mime, const AttachmentFiles& files,
                  const QString& root) {
    const std::optional<QString> source = files.url(sha256);
    if (!source) fail("attachment file", QString(), ENOENT);
    QString error;
    const std::optional<QString> folder = PrivateFolder::ensure(root, sha256, &error);
    if (!folder) fail("attachment preview folder", root + u'/' + sha256, EACCES);
    const QString destination = *folder + u'/' + safeName(filename, preferredExtension(mime));
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) return destination;
    // The stored file is opened once, as a regular file only (a FIFO put in its place is never waited on), and
    // copied from what was opened.
    RegularFile::Found found;
    const RegularFile::Descriptor in = RegularFile::open(*source, RegularFile::Links::refuse, &found);
    if (!in) fail("attachment file", *source, found.kind == RegularFile::Found::missing ? ENOENT : found.error);

    // The partial file sits in the destination's folder because rename is atomic only within one
    // file system. The random name keeps simultaneous copies of one attachment from writing into
    // each other's file.
    const QString partial = *folder + QStringLiteral("/.partial-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse a file or follow a link already
    // at that name; 0600 keeps the copy to the user.
    const RegularFile::Descriptor out(
        ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) fail("copying an attachment file", destination, errno);
    if (const int error = copyAll(in.get(), out.get())) {
        QFile::remove(partial);
        fail("copying an attachment file", destination, error);
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        // Saved first, since removing the partial file may change errno.
        const int code = errno;
        QFile::remove(partial);
        fail("copying an attachment file", destination, code);
    }
    return destination;
}

bool isReadableImage(const QString& path) {
    const RegularFile::Descriptor descriptor = RegularFile::open(path, RegularFile::Links::follow);
    QFile file;
    // The descriptor keeps ownership of the handle: without DontCloseHandle both it and the QFile
    // would close it. It is declared first, so it outlives the file and reader.
    if (!descriptor || !file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
    return QImageReader(&file).canRead();
}

QImage thumbnail(const QString& path, int maxPixels) {
    // Read from the regular file opened once: a FIFO at the path is never waited on.
    const RegularFile::Descriptor descriptor = RegularFile::open(path, RegularFile::Links::follow);
    QFile file;
    if (!descriptor || !file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // With a limit of 200, a 4000×3000 image is decoded to 200×150, and one of 150×100 is left as
    // it is. A limit of 0 or less means no scaling. If the format cannot tell its size beforehand,
    // the image is decoded whole and reduced after reading.
    if (size.isValid() && maxPixels > 0 && (size.width() > maxPixels || size.height() > maxPixels)) {
        reader.setScaledSize(size.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Orientation may swap the sides after scaling: the limit holds for the image as shown.
    if (maxPixels > 0 && (image.width() > maxPixels || image.height() > maxPixels)) {
        image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace tavlin::AttachmentIO
