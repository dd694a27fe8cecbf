#include "media/attachment_rows.h"
#include "media/attachment_widgets.h"
#include "media/attachments_section_view.h"
#include "media_fixture.h"
#include "sync/sync_error.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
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
    emit view.unavailableLine()->retry();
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

}  // namespace
}  // namespace tavlin
