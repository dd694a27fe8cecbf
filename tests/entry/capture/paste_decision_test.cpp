/*
 * Checks how a paste is sorted into files, images or plain text, and how the phrase field acts on
 * the result. PasteDecision looks at the clipboard formats alone and returns no content when the
 * paste should go on as text. PhraseField reports files and images through its pasted signal and
 * leaves its text unchanged, while plain text is inserted as usual. The field tests use widgets
 * and the system clipboard, so they need a running QApplication.
 */
#include <gtest/gtest.h>

#include "app/qt_environment.h"
#include "entry/capture/paste_decision.h"
#include "entry/capture/phrase_field.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavlin {
namespace {

// Encodes a plain red image in memory, so the tests need no image files. The size can be chosen to
// recognise an image again after it is converted. Writing TIFF depends on Qt's image plugin for
// that format.
QByteArray encoded(const char* format, QSize size = {3, 2}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The caller owns the result. A test that puts it on the clipboard releases it, because QClipboard
// takes ownership of the data it is given.
std::unique_ptr<QMimeData> mime(std::function<void(QMimeData&)> fill) {
    auto data = std::make_unique<QMimeData>();
    fill(*data);
    return data;
}

// What a decision gave, written out for comparison.
QString describe(const std::optional<PastedContent>& content) {
    // No content covers both an ordinary text paste and a clipboard with nothing usable, so the
    // two read the same in the cases.
    if (!content) return QStringLiteral("text paste");
    if (const auto* files = std::get_if<QStringList>(&*content)) return QStringLiteral("files ") + files->join(',');
    const auto& images = std::get<std::vector<PastedImage>>(*content);
    // The first image is read without a check, so a decision for images must hold at least one.
    return QStringLiteral("%1 image(s) %2").arg(images.size()).arg(images.front().mime);
}

TEST(PasteDecisionTest, DecidesFromTheClipboardsFormats) {
    const QByteArray png = encoded("PNG");
    const QByteArray tiff = encoded("TIFF");
    const QByteArray jpeg = encoded("JPEG");
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QString decision;
        bool offers;
    };
    // Local files win over text, and text wins over an image. Remote links are not files, so their
    // text is pasted. The HEIC bytes are not a real image and still pass, which shows that they
    // are not decoded. The broken TIFF is given its length of 10 because it contains a zero byte,
    // where a plain C string would end.
    const std::vector<Case> cases{
        {"files with their names as text",
         [](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")),
                        QUrl::fromLocalFile(QStringLiteral("/tmp/b c.png"))});
             m.setText(QStringLiteral("a.pdf\nb c.png"));
         },
         QStringLiteral("files /tmp/a.pdf,/tmp/b c.png"), true},
        {"remote links with text",
         [](QMimeData& m) {
             m.setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
             m.setText(QStringLiteral("https://example.org/a.png"));
         },
         QStringLiteral("text paste"), false},
        {"text with an image",
         [&](QMimeData& m) {
             m.setText(QStringLiteral("x"));
             m.setData(QStringLiteral("image/png"), png);
         },
         QStringLiteral("text paste"), false},
        {"PNG with TIFF",
         [&](QMimeData& m) {
             // TIFF is added first, so choosing PNG cannot come from the order in which the
             // formats were set.
             m.setData(QStringLiteral("image/tiff"), tiff);
             m.setData(QStringLiteral("image/png"), png);
         },
         QStringLiteral("1 image(s) image/png"), true},
        {"TIFF alone", [&](QMimeData& m) { m.setData(QStringLiteral("image/tiff"), tiff); },
         QStringLiteral("1 image(s) image/png"), true},
        {"bad TIFF", [](QMimeData& m) { m.setData(QStringLiteral("image/tiff"), QByteArray("II*\0broken", 10)); },
         QStringLiteral("text paste"), true},
        {"JPEG alone", [&](QMimeData& m) { m.setData(QStringLiteral("image/jpeg"), jpeg); },
         QStringLiteral("1 image(s) image/jpeg"), true},
        {"HEIC alone", [](QMimeData& m) { m.setData(QStringLiteral("image/heic"), QByteArray("heic bytes")); },
         QStringLiteral("1 image(s) image/heic"), true},
        {"GIF alone", [&](QMimeData& m) { m.setData(QStringLiteral("image/gif"), QByteArray("GIF89a")); },
         QStringLiteral("text paste"), false},
        {"nothing", [](QMimeData&) {}, QStringLiteral("text paste"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = mime(c.fill);
        EXPECT_EQ(describe(PasteDecision::content(*data)), c.decision);
        // The offer is made from the formats without decoding anything. For the broken TIFF it is
        // therefore true although the decision gives no content, and a caller must still handle an
        // empty decision.
        EXPECT_EQ(PasteDecision::offersContent(*data), c.offers);
    }
}

TEST(PasteDecisionTest, ImageBytesPassUnchangedExceptTiffWhichBecomesPng) {
    // The two images differ in size, so the result shows which one it came from.
    const QByteArray png = encoded("PNG", {5, 4});
    const QByteArray tiff = encoded("TIFF", {7, 3});
    const auto both = mime([&](QMimeData& m) {
        m.setData(QStringLiteral("image/tiff"), tiff);
        m.setData(QStringLiteral("image/png"), png);
    });
    // Comparing the whole byte array proves that the PNG was passed on and not encoded again.
    EXPECT_EQ(std::get<std::vector<PastedImage>>(*PasteDecision::content(*both)).front().data, png);

    const auto alone = mime([&](QMimeData& m) { m.setData(QStringLiteral("image/tiff"), tiff); });
    const QByteArray converted = std::get<std::vector<PastedImage>>(*PasteDecision::content(*alone)).front().data;
    EXPECT_TRUE(converted.startsWith("\x89PNG"));
    // The size of 7 by 3 shows that the new PNG holds the picture from the TIFF.
    EXPECT_EQ(QImage::fromData(converted, "PNG").size(), QSize(7, 3));
}

TEST(PhraseFieldTest, PastedImagesAndFilesInsertNoText) {
    PhraseField field;
    field.setPhrase(QStringLiteral("Купить"));
    QSignalSpy pasted(&field, &PhraseField::pasted);
    QApplication::clipboard()->setMimeData(
        mime([](QMimeData& m) { m.setData(QStringLiteral("image/png"), encoded("PNG")); }).release());
    field.paste();
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(field.phrase(), QStringLiteral("Купить"));

    QApplication::clipboard()->setText(QStringLiteral(" хлеб"));
    // Text is inserted at the cursor, so it is moved to the end first; otherwise the words could
    // be joined in another order.
    field.moveCursor(QTextCursor::End);
    field.paste();
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(field.phrase(), QStringLiteral("Купить хлеб"));
}

TEST(PhraseFieldTest, ADropKeepsThePlainFieldsBehaviour) {
    PhraseField field;
    field.resize(300, 40);
    QSignalSpy pasted(&field, &PhraseField::pasted);
    const auto data = mime([](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))}); });
    // The event keeps a bare pointer to the data, so the data must outlive the sending. It goes to
    // the viewport, which is the widget that receives drops in a Qt scroll area.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field.viewport(), &drop);
    EXPECT_EQ(pasted.count(), 0);
}

TEST(PhraseFieldTest, GrowsFromOneToFiveLines) {
    PhraseField field;
    field.resize(300, 40);
    field.show();
    EXPECT_EQ(field.visibleLines(), 1);
    // Line height depends on the font, so heights are compared with this one and not with fixed
    // numbers.
    const int oneLine = field.height();
    field.setPhrase(QStringLiteral("a\nb\nc"));
    EXPECT_EQ(field.visibleLines(), 3);
    EXPECT_GT(field.height(), oneLine);
    field.setPhrase(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    // Ten lines of text stop at the limit, and clearing the text afterwards brings the field back
    // to its first height.
    EXPECT_EQ(field.visibleLines(), PhraseField::maxLines);
    const int fiveLines = field.height();
    field.setPhrase(QString());
    EXPECT_EQ(field.visibleLines(), 1);
    EXPECT_EQ(field.height(), oneLine);
    EXPECT_LT(oneLine, fiveLines);
}

TEST(PhraseFieldTest, SettingTheSameTextKeepsTheCursor) {
    PhraseField field;
    field.setPhrase(QStringLiteral("Позвонить маме"));
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(3);
    field.setTextCursor(cursor);
    // The spy starts after the first text is set. Setting the same text again must do nothing,
    // since replacing the contents would send the cursor back to the start while someone is
    // typing.
    QSignalSpy changed(&field, &PhraseField::phraseChanged);
    field.setPhrase(QStringLiteral("Позвонить маме"));
    EXPECT_EQ(field.textCursor().position(), 3);
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace tavlin
