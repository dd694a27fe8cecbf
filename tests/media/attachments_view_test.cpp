#include "media/attachment_rows.h"
#include "media/attachment_widgets.h"
#include "media/attachments_section_view.h"
#include "media_fixture.h"
#include "support/screen_contrast.h"
#include "sync/sync_error.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::MediaFixture;

QByteArray pngBytes(QColor colour) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class AttachmentsViewTest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        item_ = makeItem();
    }
    Item item_;
};

TEST_F(AttachmentsViewTest, TheLinesSayWhyAFileIsMissing) {
    FileUnavailableLine line;
    EXPECT_EQ(line.text(), "Файл ещё не загружен с другого устройства");
    line.setOffline(true);
    EXPECT_EQ(line.text(), "Нет сети: файл ещё не загружен с другого устройства");

    TranscriptMissingView missing;
    missing.set(std::nullopt, false);
    EXPECT_EQ(missing.text(), "Расшифровка недоступна");
    missing.set(TranscriptIssue::noSpeech, false);
    EXPECT_EQ(missing.text(), "В записи не найдено слов");
    choose(AppLanguage::en);
    testsupport::settle();
    line.setOffline(false);
    EXPECT_EQ(line.text(), "The file has not been downloaded from another device yet");
}

// The lines of a missing file or transcript, in both schemes: their texts read, and their retry is a button a
// person tells from the text beside it (it was plain text in the text colour).
TEST_F(AttachmentsViewTest, TheMissingLinesReadAndTheirRetryLooksLikeOne) {
    testsupport::inBothSchemes([&] {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* line = new FileUnavailableLine(&host);
        auto* missing = new TranscriptMissingView(&host);
        missing->set(TranscriptIssue::noSpeech, false);
        line->setGeometry(8, 8, 460, line->sizeHint().height());
        missing->setGeometry(8, 16 + line->height(), 460, missing->sizeHint().height());
        host.resize(476, missing->geometry().bottom() + 9);
        host.show();
        testsupport::settle();
        testsupport::expectNothingFaint(&host);
    });
}

// The preview of a photo, in both schemes: its buttons' titles read and their edges stand out around the picture.
TEST_F(AttachmentsViewTest, ThePreviewDialogReadsInBothSchemes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(QColor(0x30, 0x80, 0xC0)));
    file.close();
    testsupport::inBothSchemes([&] {
        AttachmentPreviewDialog dialog(path);
        dialog.resize(640, 420);
        dialog.QDialog::show();
        testsupport::settle();
        ASSERT_EQ(dialog.findChildren<QPushButton*>().size(), 2);  // "Открыть в программе…" and "Закрыть"
        testsupport::expectNothingFaint(&dialog);
    });
}

TEST_F(AttachmentsViewTest, AgainIsOfferedOnlyWhereAnotherAttemptCanSucceed) {
    const struct {
        std::optional<TranscriptIssue> issue;
        bool busy;
        bool retry;
    } cases[] = {
        {std::nullopt, false, true},
        {TranscriptIssue::noSpeech, false, true},
        {TranscriptIssue::failed, false, true},
        {TranscriptIssue::offline, false, true},
        {TranscriptIssue::noPermission, false, true},
        {TranscriptIssue::languageUnsupported, false, false},
        {TranscriptIssue::noSpeech, true, false},
    };
    for (const auto& row : cases) {
        TranscriptMissingView missing;
        missing.set(row.issue, row.busy);
        QPushButton* retry = nullptr;
        for (QPushButton* button : missing.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Расшифровать ещё раз")) retry = button;
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->isVisibleTo(&missing), row.retry) << int(row.issue.value_or(TranscriptIssue::failed));
    }
}

TEST_F(AttachmentsViewTest, ThumbnailsDecodeOffTheGuiThreadAndKeepThePlaceholderForNonImages) {
    const Attachment photo = attach(item_, AttachmentKind::photo, "p.png", pngBytes(Qt::red), true);
    const Attachment notImage = attach(item_, AttachmentKind::photo, "q.png", "not a picture", true);
    const Attachment missing = attach(item_, AttachmentKind::photo, "r.png", pngBytes(Qt::blue), false);
    downloadErrors_.insert(missing.sha256, std::make_exception_ptr(SyncError::network(NetworkCode::timedOut)));
    AttachmentsSectionView view(*model_);
    view.setAttachments(store_->attachments(item_.id));
    testsupport::settle();
    const QList<AttachmentThumbnail*> thumbnails = view.thumbnails();
    ASSERT_EQ(thumbnails.size(), 3);
    EXPECT_TRUE(thumbnails[0]->hasImage());
    EXPECT_FALSE(thumbnails[1]->hasImage());
    EXPECT_FALSE(thumbnails[2]->hasImage());
    EXPECT_FALSE(view.unavailableLine()->isHidden());
    EXPECT_TRUE(view.unavailableLine()->offline());

    // The retry fetches the photo: a new thumbnail takes the old one's place and shows the image.
    downloadErrors_.clear();
    Q_EMIT view.unavailableLine()->retry();
    testsupport::settle();
    ASSERT_EQ(view.thumbnails().size(), 3);
    EXPECT_NE(view.thumbnails()[2], thumbnails[2]);
    EXPECT_TRUE(view.thumbnails()[2]->hasImage());
    EXPECT_TRUE(view.unavailableLine()->isHidden());
}

TEST_F(AttachmentsViewTest, DeletingFromTheContextMenuOffersTheUndo) {
    attach(item_, AttachmentKind::photo, "p.png", pngBytes(Qt::red), true);
    AttachmentsSectionView view(*model_);
    view.setAttachments(store_->attachments(item_.id));
    testsupport::settle();
    EXPECT_FALSE(view.isHidden());
    ASSERT_EQ(view.thumbnails().size(), 1);
    const QList<QAction*> actions = view.thumbnails()[0]->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Удалить вложение");
    actions[0]->trigger();
    testsupport::settle();
    EXPECT_TRUE(store_->attachments(item_.id).empty());
    ASSERT_TRUE(model_->undoOffer());
    view.setAttachments({});
    EXPECT_TRUE(view.isHidden());
}

TEST_F(AttachmentsViewTest, TheShareControlWaitsForTheNamedCopy) {
    const Attachment away = attach(item_, AttachmentKind::file, "away.pdf", "away", false);
    downloadErrors_.insert(away.sha256, std::make_exception_ptr(SyncError::server(503, "busy")));
    FileAttachmentRow row(*model_, away);
    testsupport::settle();
    EXPECT_FALSE(row.shareButton()->isEnabled());
    downloadErrors_.clear();
    QCoro::waitFor(row.model().retry());
    EXPECT_TRUE(row.shareButton()->isEnabled());
    EXPECT_EQ(row.shareButton()->accessibleName(), "Поделиться");
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Pressed at (4, 4), moved by `distance` to the right, released there.
void dragAcross(QWidget* target, int distance) {
    sendMouse(target, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, {4 + distance, 4}, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, {4 + distance, 4}, Qt::NoButton);
}

TEST_F(AttachmentsViewTest, AFileIsDraggedOutAsItsNamedCopyOnceThatExists) {
    const Attachment away = attach(item_, AttachmentKind::file, "План ремонта.pdf", "%PDF plan", false);
    downloadErrors_.insert(away.sha256, std::make_exception_ptr(SyncError::server(503, "busy")));
    FileAttachmentRow row(*model_, away);
    row.resize(400, 60);
    row.show();
    std::vector<QList<QUrl>> dragged;
    std::vector<QStringList> formats;
    row.setDragRunner([&](QDrag& drag) {
        dragged.push_back(drag.mimeData()->urls());
        formats.push_back(drag.mimeData()->formats());
        return Qt::CopyAction;
    });
    QSignalSpy opened(&row, &FileAttachmentRow::openRequested);
    testsupport::settle();
    const int far = QApplication::startDragDistance() + 2;

    // No copy yet: the name still opens on a click, and nothing is dragged.
    dragAcross(row.openButton(), far);
    EXPECT_TRUE(dragged.empty());

    downloadErrors_.clear();
    QCoro::waitFor(row.model().retry());
    ASSERT_TRUE(row.model().url());
    const QString copy = *row.model().url();

    // A press that barely moves is a click: it opens the file and starts no drag.
    opened.clear();
    dragAcross(row.openButton(), QApplication::startDragDistance() - 1);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(dragged.empty());

    // From the name and from the share control: one file URL, the private named copy, never the stored blob.
    for (QWidget* source : {static_cast<QWidget*>(row.openButton()), static_cast<QWidget*>(row.shareButton())}) {
        opened.clear();
        dragged.clear();
        formats.clear();
        dragAcross(source, far);
        ASSERT_EQ(dragged.size(), 1u);
        ASSERT_EQ(dragged[0].size(), 1);
        EXPECT_EQ(dragged[0][0], QUrl::fromLocalFile(copy));
        EXPECT_EQ(formats[0], QStringList{"text/uri-list"});
        EXPECT_EQ(QFileInfo(dragged[0][0].toLocalFile()).fileName(), "План ремонта.pdf");
        EXPECT_TRUE(dragged[0][0].toLocalFile().startsWith(previewRoot() + '/'));
        EXPECT_NE(dragged[0][0].toLocalFile(), *model_->files()->url(away.sha256));
        // The release that ends the drag does not also open the file.
        EXPECT_EQ(opened.count(), 0);
        EXPECT_FALSE(static_cast<QAbstractButton*>(source)->isDown());
    }
}

// A file's size line sits right under its name, however many lines the name wraps to, and the row ends under it.
TEST_F(AttachmentsViewTest, TheSizeLineSitsRightUnderTheNameAtAnyWrap) {
    const QString longName =
        QStringLiteral("Квартальный отчёт — черновик к заседанию совета, исправленный после созвона.pdf");
    const Attachment file = attach(item_, AttachmentKind::file, longName, QByteArray(1300000, 'x'), true);
    // Widths of the section: the name on one line, wrapped to two, cut to three lines.
    for (const int width : {1100, 434, 300}) {
        SCOPED_TRACE(width);
        AttachmentsSectionView view(*model_);
        view.setAttachments(store_->attachments(item_.id));
        view.resize(width, 400);
        view.show();
        testsupport::settle();
        view.resize(width, view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height());
        testsupport::settle();
        auto* row = view.findChild<FileAttachmentRow*>();
        ASSERT_TRUE(row);
        QLabel* name = nullptr;
        QLabel* size = nullptr;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->toolTip() == longName) name = label;
            if (label->text() == FileAttachmentLabel::sizeText(file.size)) size = label;
        }
        ASSERT_TRUE(name && size);
        const QRect nameBox(name->mapTo(row, QPoint()), name->size());
        const QRect sizeBox(size->mapTo(row, QPoint()), size->size());
        const QRect button(row->openButton()->mapTo(row, QPoint()), row->openButton()->size());
        // The name is no taller than its lines, the size line follows it at the column's spacing and is no taller
        // than one line, and the button closes under it at its margin.
        EXPECT_LE(nameBox.height(), name->heightForWidth(name->width()));
        EXPECT_LE(sizeBox.top() - nameBox.bottom() - 1, 2);
        EXPECT_LE(sizeBox.height(), size->sizeHint().height());
        EXPECT_LE(button.bottom() - sizeBox.bottom(), 4);
        EXPECT_TRUE(button.contains(sizeBox));
    }
}

}  // namespace
}  // namespace tavlin
