/*
 * Sorts clipboard data into local files, one image, or nothing. Both public functions test in the
 * same order, files, then text, then image types, and must stay in step so that the enabled state
 * matches the paste. Only `content` reads image bytes, so it can still give none after
 * `offersContent` returned true.
 */
#include "entry/capture/paste_decision.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace tavlin::PasteDecision {

namespace {

const QString kTiff = QStringLiteral("image/tiff");

QStringList localFiles(const QMimeData& data) {
    QStringList files;
    if (!data.hasUrls()) return files;
    for (const QUrl& url : data.urls()) {
        // Web links are dropped, so a clipboard with no local file falls through to the text and
        // image tests.
        if (url.isLocalFile()) files.append(url.toLocalFile());
    }
    return files;
}

std::optional<QString> offeredImageType(const QMimeData& data) {
    // The first match wins: with JPEG and TIFF both offered, TIFF is taken and ends up as PNG.
    for (const QString& type : imageTypes()) {
        if (data.hasFormat(type)) return type;
    }
    return std::nullopt;
}

}  // namespace

const QStringList& imageTypes() {
    static const QStringList types{QStringLiteral("image/png"), kTiff, QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/heic")};
    return types;
}

bool offersContent(const QMimeData& data) {
    if (!localFiles(data).isEmpty()) return true;
    if (data.hasText()) return false;
    return offeredImageType(data).has_value();
}

std::optional<PastedContent> content(const QMimeData& data) {
    QStringList files = localFiles(data);
    // Tested before text, since copied files often carry their paths as text too.
    if (!files.isEmpty()) return PastedContent(std::move(files));
    if (data.hasText()) return std::nullopt;
    const std::optional<QString> type = offeredImageType(data);
    if (!type) return std::nullopt;
    const QByteArray bytes = data.data(*type);
    // A format can be listed yet deliver no data.
    if (bytes.isEmpty()) return std::nullopt;
    if (*type != kTiff) return PastedContent(std::vector<PastedImage>{{bytes, *type}});
    // TIFF is handed over as PNG, decoded only now that the paste happens.
    const QImage image = QImage::fromData(bytes, "TIFF");
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return PastedContent(std::vector<PastedImage>{{png, QStringLiteral("image/png")}});
}

}  // namespace tavlin::PasteDecision
