/*
 * Follows the section model through the life of an item's attachments: grouping by kind, fetching
 * missing photos, retrying, deleting with an undo, and opening. A test changes the store first and
 * then calls `deliver`, which hands the section the item's current list and lets the work it
 * started finish. After that the groups, the failed photos, the count of fetch passes and the
 * recorded downloads can be checked.
 */
#include "media/attachments_section_model.h"
#include "media_fixture.h"
#include "sync/sync_error.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::MediaFixture;

std::vector<QString> namesOf(const std::vector<Attachment>& attachments) {
    std::vector<QString> names;
    for (const Attachment& attachment : attachments) names.push_back(attachment.filename);
    return names;
}

class AttachmentsSectionTest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        item_ = makeItem();
        section_ = std::make_unique<AttachmentsSectionModel>(*model_);
    }
    void TearDown() override {
        // The section was built on `*model_`, so it goes before the base class takes its own parts
        // down.
        section_.reset();
        MediaFixture::TearDown();
    }
    // Stands for the screen's update after a change in the store. Fetching photos is asynchronous,
    // so checks made before settle() could see a pass half done.
    void deliver() {
        section_->setAttachments(store_->attachments(item_.id));
        testsupport::settle();
    }

    Item item_;
    std::unique_ptr<AttachmentsSectionModel> section_;
};

TEST_F(AttachmentsSectionTest, GroupsKeepTheirOrderAndAnEmptyListShowsNothing) {
    section_->setAttachments({});
    EXPECT_FALSE(section_->isShown());
    // An empty list does not even start a pass.
    EXPECT_EQ(section_->fetchPasses(), 0);

    // The kinds are interleaved and "b.pdf" is added before "a.pdf", so sorting by name within a
    // group would show.
    attach(item_, AttachmentKind::file, "b.pdf", "b", true);
    attach(item_, AttachmentKind::audio, "voice-1.m4a", "v1", true);
    attach(item_, AttachmentKind::photo, "p1.png", "p1", true);
    attach(item_, AttachmentKind::file, "a.pdf", "a", true);
    attach(item_, AttachmentKind::audio, "voice-2.m4a", "v2", true);
    attach(item_, AttachmentKind::photo, "p2.png", "p2", true);
    deliver();
    EXPECT_TRUE(section_->isShown());
    EXPECT_EQ(namesOf(section_->audio()), (std::vector<QString>{"voice-1.m4a", "voice-2.m4a"}));
    EXPECT_EQ(namesOf(section_->photos()), (std::vector<QString>{"p1.png", "p2.png"}));
    EXPECT_EQ(namesOf(section_->files()), (std::vector<QString>{"b.pdf", "a.pdf"}));
    // Photos on the device are never fetched.
    EXPECT_TRUE(downloads_.empty());
    // The identity joins the hash with whether the section has fetched the photo. This one was on
    // the device from the start, hence "-false"; a photo that arrives later changes to "-true",
    // which tells a view to make its thumbnail anew.
    EXPECT_EQ(section_->thumbnailIdentity(section_->photos()[0]), section_->photos()[0].sha256 + "-false");
    EXPECT_EQ(section_->thumbnailPath(section_->photos()[0]), *model_->files()->url(section_->photos()[0].sha256));
}

TEST_F(AttachmentsSectionTest, MissingPhotosAreFetchedOnceAndFailuresShowTheLine) {
    const Attachment fetched = attach(item_, AttachmentKind::photo, "p1.png", "remote 1", false);
    const Attachment offline = attach(item_, AttachmentKind::photo, "p2.png", "remote 2", false);
    const Attachment broken = attach(item_, AttachmentKind::photo, "p3.png", "remote 3", false);
    downloadErrors_.insert(offline.sha256,
                           std::make_exception_ptr(SyncError::network(NetworkCode::notConnectedToInternet)));
    downloadErrors_.insert(broken.sha256, std::make_exception_ptr(SyncError::server(500, "oops")));
    deliver();
    // All three are asked for, in the order of the list: the failure of the second does not stop
    // the third.
    EXPECT_EQ(downloads_, (std::vector<QString>{fetched.sha256, offline.sha256, broken.sha256}));
    EXPECT_EQ(section_->thumbnailIdentity(fetched), fetched.sha256 + "-true");
    EXPECT_TRUE(section_->showsUnavailableLine());
    EXPECT_TRUE(section_->unavailableOffline());  // one offline failure is enough
    // For each hash that failed, the map tells whether the cause was being offline; a server error
    // is stored as false.
    EXPECT_EQ(section_->unavailable().value(broken.sha256), false);

    // A change that keeps the photos' hashes starts no pass.
    const int passes = section_->fetchPasses();
    attach(item_, AttachmentKind::audio, "voice.m4a", "v", true);
    deliver();
    EXPECT_EQ(section_->fetchPasses(), passes);

    // The offline photo leaves the item: its entry goes, only the server failure is left.
    ASSERT_NO_THROW(store_->deleteAttachment(offline.id));
    deliver();
    EXPECT_FALSE(section_->unavailable().contains(offline.sha256));
    // The answer follows the entries that are left: with {offline: true, broken: false} it was
    // true, and with {broken: false} alone it is false, though the line itself stays.
    EXPECT_FALSE(section_->unavailableOffline());
    EXPECT_TRUE(section_->showsUnavailableLine());

    // The retry fetches again; once it works the line goes.
    downloadErrors_.clear();
    QCoro::waitFor(section_->retryPhotos());
    EXPECT_FALSE(section_->showsUnavailableLine());
    // The photo has now been fetched, so its identity changes although its hash does not.
    EXPECT_EQ(section_->thumbnailIdentity(broken), broken.sha256 + "-true");
}

TEST_F(AttachmentsSectionTest, OnlyVoiceNotesShowNoUnavailableLine) {
    const Attachment photo = attach(item_, AttachmentKind::photo, "p.png", "remote", false);
    downloadErrors_.insert(photo.sha256, std::make_exception_ptr(SyncError::network(NetworkCode::timedOut)));
    attach(item_, AttachmentKind::audio, "voice.m4a", "v", true);
    deliver();
    // Makes sure that the line was there, so that its absence below is the effect of removing the
    // photo and not of a failure that was never noticed.
    ASSERT_TRUE(section_->showsUnavailableLine());
    store_->deleteAttachment(photo.id);
    deliver();
    EXPECT_FALSE(section_->showsUnavailableLine());
}

TEST_F(AttachmentsSectionTest, DeleteOffersAnUndoThatBringsTheAttachmentBack) {
    const Attachment only = attach(item_, AttachmentKind::file, "a.pdf", "a", true);
    deliver();
    QCoro::waitFor(section_->remove(only));
    EXPECT_TRUE(store_->attachments(item_.id).empty());
    ASSERT_TRUE(model_->undoOffer());
    EXPECT_EQ(model_->undoOffer()->message, "Вложение удалено");
    deliver();
    EXPECT_FALSE(section_->isShown());

    // The undo works on the store, so the section shows the attachment again only after the next
    // delivery.
    model_->performUndo(*model_->undoOffer());
    testsupport::settle();
    ASSERT_EQ(store_->attachments(item_.id).size(), 1u);
    deliver();
    EXPECT_TRUE(section_->isShown());
}

TEST_F(AttachmentsSectionTest, DeletingWhatAnotherDeviceDeletedReportsAndOffersNothing) {
    const Attachment gone = attach(item_, AttachmentKind::file, "a.pdf", "a", true);
    deliver();
    // Deleting straight in the store plays the part of the other device: the section still holds
    // the attachment and tries to remove what is gone.
    store_->deleteAttachment(gone.id);
    QCoro::waitFor(section_->remove(gone));
    // An undo here would bring back something this device did not delete, so there is an error
    // message and no offer.
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_TRUE(model_->errorMessage());
    EXPECT_EQ(console_.size(), 1);
}

TEST_F(AttachmentsSectionTest, OpeningFetchesAMissingFileOrReportsTheFailure) {
    const Attachment photo = attach(item_, AttachmentKind::photo, "scan.png", "remote scan", false);
    const Attachment lost = attach(item_, AttachmentKind::file, "lost.pdf", "nowhere", false);
    // With its bytes taken out of `remote_`, the file is neither on the device nor to be had from
    // elsewhere.
    remote_.remove(lost.sha256);
    deliver();
    QSignalSpy previews(section_.get(), &AttachmentsSectionModel::previewRequested);
    QCoro::waitFor(section_->open(photo));
    ASSERT_EQ(previews.size(), 1);
    const QString path = previews.front().front().toString();
    // The path given out is the named copy in the folder of its hash under the preview root, not
    // the stored blob.
    EXPECT_TRUE(path.startsWith(previewRoot() + u'/' + photo.sha256 + u'/'));
    EXPECT_TRUE(path.endsWith("/scan.png"));

    QCoro::waitFor(section_->open(lost));
    // Still one signal, from the photo: a failed opening asks for no preview and only reports the
    // error.
    EXPECT_EQ(previews.size(), 1);
    EXPECT_TRUE(model_->errorMessage());
}

}  // namespace
}  // namespace tavlin
