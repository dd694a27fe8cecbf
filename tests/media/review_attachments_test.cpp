#include "media/attachment_rows.h"
#include "media/attachment_widgets.h"
#include "media/review_attachments_view.h"
#include "media_fixture.h"
#include "support/wait_until.h"
#include "today/inbox_review_view.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::MediaFixture;

QByteArray pngBytes() {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(&buffer, "PNG");
    return png;
}

class ReviewAttachmentsTest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        ReviewSession::skipped().clear();
        ReviewAttachmentsView::provide();
    }
    void TearDown() override {
        view_.reset();
        ReviewCardAttachments::provide({});
        MediaFixture::TearDown();
    }
    Item inboxEntry(const QString& title) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = ItemKind::note;
        item.title = title;
        item.inInbox = true;
        item.createdAt = store_->now();
        return store_->createItem(item);
    }
    bool showsLabel(const QString& text) const {
        for (QLabel* label : view_->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
        return false;
    }
    std::unique_ptr<InboxReviewView> view_;
};

// The review card shows what the entry carries: its voice note as a row to play with its transcript, and a photo
// that another device uploaded fetched and drawn, not a placeholder; its file by name.
TEST_F(ReviewAttachmentsTest, TheCardPlaysVoiceNotesAndFetchesPhotosFromOtherDevices) {
    const Item entry = inboxEntry(QStringLiteral("Купить краску"));
    attach(entry, AttachmentKind::audio, "voice.m4a", "voice bytes", true, QStringLiteral("Купить краску и кисти"));
    const Attachment photo = attach(entry, AttachmentKind::photo, "wall.png", pngBytes(), false);
    attach(entry, AttachmentKind::file, "plan.pdf", "pdf bytes", true);

    view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);
    view_->show();
    auto* card = view_->findChild<ReviewAttachmentsView*>(QStringLiteral("reviewAttachments"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return card->voiceRows().size() == 1 && card->thumbnails().size() == 1; }));
    EXPECT_TRUE(card->isVisible());

    // The voice note: a play control and the transcript under it.
    VoiceAttachmentView* voice = card->voiceRows().first();
    EXPECT_TRUE(testsupport::waitUntil([&] { return voice->isVisible(); }));
    EXPECT_NE(voice->findChild<AudioPlayerView*>(), nullptr);
    EXPECT_TRUE(showsLabel(QStringLiteral("Купить краску и кисти")));

    // The photo was only on the other device: fetched once, then decoded into its 96-point thumbnail.
    EXPECT_EQ(downloads_, std::vector<QString>{photo.sha256});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto shown = card->thumbnails();
        return shown.size() == 1 && shown.first()->hasImage();
    }));
    AttachmentThumbnail* thumbnail = card->thumbnails().first();
    EXPECT_EQ(thumbnail->size(), QSize(96, 96));
    EXPECT_TRUE(thumbnail->isVisible());
    EXPECT_FALSE(card->unavailableLine()->isVisible());
    EXPECT_FALSE(showsLabel(QStringLiteral("▧")));
    EXPECT_NE(card->findChild<FileAttachmentLabel*>(), nullptr);
}

// A photo that cannot be had keeps its symbol and says why, with the retry; the retry brings it once it can.
TEST_F(ReviewAttachmentsTest, APhotoThatCannotBeFetchedSaysWhyAndTheRetryBringsIt) {
    const Item entry = inboxEntry(QStringLiteral("Обои"));
    const Attachment photo = attach(entry, AttachmentKind::photo, "wall.png", pngBytes(), false);
    downloadErrors_.insert(photo.sha256, std::make_exception_ptr(std::runtime_error("no route")));
    view_ = std::make_unique<InboxReviewView>(model_.get(), clock_);
    view_->show();
    auto* card = view_->findChild<ReviewAttachmentsView*>(QStringLiteral("reviewAttachments"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->unavailableLine()->isVisible(); }));
    ASSERT_EQ(card->thumbnails().size(), 1);
    EXPECT_FALSE(card->thumbnails().first()->hasImage());

    downloadErrors_.clear();
    Q_EMIT card->unavailableLine()->retry();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto shown = card->thumbnails();
        return !card->unavailableLine()->isVisible() && shown.size() == 1 && shown.first()->hasImage();
    }));
}

}  // namespace
}  // namespace tavlin
