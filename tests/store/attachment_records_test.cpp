/*
 * Checks the attachment records in the store's database and how they decide which files stay on
 * disk. Writes go through the store, and the tests follow them into the row, the outbox, the
 * observations and the set of live hashes. Deleting marks a record as gone and returns what
 * restore() needs to bring it back. The last test joins both sides: the hashes of live records
 * protect files, and other files go once they are older than a grace period. Time comes from the
 * fixture's clock, which tests move by hand.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include "db/database_error.h"
#include "db/value_queue.h"
#include "store/attachment_files.h"
#include "store/attachment_records.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Builds an item that counts as inbox content; tests change one property, such as the list, to
// take it out again.
Item inboxNote(int n) {
    Item item;
    item.id = id(n);
    item.kind = ItemKind::reminder;  // an open reminder without list or timing lands in the inbox
    item.title = QStringLiteral("entry %1").arg(n);
    item.createdAt = utcInstant(2026, 2, 1);
    return item;
}

// Fills every optional field, so that comparing whole records also covers duration, transcript and
// filename. The hash and size are stored as given, with no file behind them.
Attachment voiceNote(int n, int itemN, const QString& sha256) {
    Attachment a;
    a.id = id(n);
    a.itemId = id(itemN);
    a.kind = AttachmentKind::audio;
    a.sha256 = sha256;
    a.mime = QStringLiteral("audio/m4a");
    a.size = 1024;
    a.durationS = 3.5;
    a.transcript = QStringLiteral("купить хлеб");
    a.filename = QStringLiteral("voice.m4a");
    return a;
}

// Two different hashes let a test tell whether records share content or have content of their own.
const QString kHashA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kHashB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

using AttachmentRecordsTest = StoreFeatureTest;

TEST_F(AttachmentRecordsTest, AddStoresALiveStampedRecordAndRefusesATakenId) {
    Attachment given = voiceNote(2, 1, kHashA);
    // The caller's deleted flag and date are set wrong on purpose: the store has to replace them
    // with false and the current clock time.
    given.deleted = true;
    given.updatedAt = utcInstant(2020, 1, 1);
    const Attachment added = store.addAttachment(given);  // no item row: nothing checks it
    EXPECT_FALSE(added.deleted);
    EXPECT_EQ(added.updatedAt, clockNow());
    EXPECT_EQ(row<Attachment>(id(2)), added);
    EXPECT_EQ(outboxSince(0), std::vector<std::string>{change("create", "attachment", id(2))});

    // Same id but another item and hash, so an overwrite would show in the row. The refused call
    // must not leave an outbox entry either.
    EXPECT_THROW(store.addAttachment(voiceNote(2, 3, kHashB)), DatabaseError);
    EXPECT_EQ(row<Attachment>(id(2)), added);
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(AttachmentRecordsTest, TranscriptWritesOnlyAChange) {
    const Attachment added = store.addAttachment(voiceNote(2, 1, kHashA));
    // The clock moves on so that a needless write would show up as a new updatedAt.
    setClock(utcInstant(2026, 3, 1, 12));

    // Setting the text it already has returns the record with its old date and queues nothing.
    EXPECT_EQ(store.setTranscript(id(2), added.transcript), added);
    EXPECT_EQ(outbox().size(), 1u);

    const Attachment cleared = store.setTranscript(id(2), std::nullopt);
    EXPECT_EQ(cleared.transcript, std::nullopt);
    EXPECT_EQ(cleared.updatedAt, utcInstant(2026, 3, 1, 12));
    EXPECT_EQ(row<Attachment>(id(2)), cleared);
    // Counting from 1 skips the entry made by addAttachment().
    EXPECT_EQ(outboxSince(1), std::vector<std::string>{change("update", "attachment", id(2))});

    // No transcript and an empty one are different values, so this counts as a change from the
    // cleared state.
    EXPECT_EQ(store.setTranscript(id(2), QString("")).transcript, QString(""));  // an empty text is a text
}

TEST_F(AttachmentRecordsTest, MissingOrDeletedAttachmentsAreNotFound) {
    store.addAttachment(voiceNote(2, 1, kHashA));
    EXPECT_EQ(store.deleteAttachment(id(2)), (DeletedRecords{{}, {id(2)}, {}, {}, {}}));
    const size_t before = outbox().size();
    // One id was deleted and the other never existed; callers get the same error for both, and
    // neither attempt reaches the outbox.
    for (const EntityID& gone : {id(2), id(9)}) {
        expectFeatureNotFound([&] { store.setTranscript(gone, QStringLiteral("x")); }, QStringLiteral("attachment"),
                              gone.string());
        expectFeatureNotFound([&] { store.deleteAttachment(gone); }, QStringLiteral("attachment"), gone.string());
    }
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(AttachmentRecordsTest, DeleteAndRestoreReachEveryReadAndObservation) {
    // Given in the order 3, 2 so that the sorted result 2, 3 cannot come from the order of
    // insertion.
    store.createItem(inboxNote(1), {}, {voiceNote(3, 1, kHashA), voiceNote(2, 1, kHashB)});
    ValueQueue<std::vector<Attachment>> ofItem;
    ValueQueue<InboxAttachments> inbox;
    const Observation a = store.observeAttachments(id(1), immediateExecutor(), ofItem.onValue(), ofItem.onError());
    const Observation b = store.observeInboxAttachments(immediateExecutor(), inbox.onValue(), inbox.onError());
    const std::vector<Attachment> both = store.attachments(id(1));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].id, id(2)) << "by id";
    // An observation delivers the current state first, before any change. next() takes one value
    // at a time, so the checks below must follow the order of the writes.
    EXPECT_EQ(ofItem.next(), both);
    EXPECT_EQ(inbox.next(), (InboxAttachments{{id(1), both}}));

    // Kept because restore() takes this value to know what to bring back. What remains is both[1],
    // which is id 3 with kHashA.
    const DeletedRecords deleted = store.deleteAttachment(id(2));
    EXPECT_EQ(store.attachments(id(1)), std::vector<Attachment>{both[1]});
    EXPECT_EQ(ofItem.next(), std::vector<Attachment>{both[1]});
    EXPECT_EQ(inbox.next(), (InboxAttachments{{id(1), {both[1]}}}));
    EXPECT_EQ(store.liveAttachmentHashes(), QSet<QString>{kHashA});

    store.restore(deleted);
    EXPECT_EQ(store.liveAttachmentHashes(), (QSet<QString>{kHashA, kHashB}));
    const auto restored = ofItem.next();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->size(), 2u);
    EXPECT_EQ((*restored)[0].id, id(2));
}

TEST_F(AttachmentRecordsTest, ALiveHashStaysLiveWhileAnyRecordNamesIt) {
    store.addAttachment(voiceNote(2, 1, kHashA));
    // Two records of different items name the same content, so deleting one must not release the
    // file that the other still needs.
    store.addAttachment(voiceNote(3, 4, kHashA));
    EXPECT_EQ(store.liveAttachmentHashes(), QSet<QString>{kHashA});
    store.deleteAttachment(id(2));
    EXPECT_EQ(store.liveAttachmentHashes(), QSet<QString>{kHashA});
    store.deleteAttachment(id(3));
    EXPECT_TRUE(store.liveAttachmentHashes().isEmpty());
}

TEST_F(AttachmentRecordsTest, TheInboxMappingHoldsOpenLiveInboxItemsWithAttachments) {
    store.createItem(inboxNote(1), {}, {voiceNote(11, 1, kHashA)});
    store.createItem(inboxNote(2), {}, {});  // in the inbox, no attachment: no key
    store.createItem(inboxNote(3), {}, {voiceNote(31, 3, kHashA)});
    Item listed = inboxNote(4);
    listed.listId = id(90);
    store.createItem(listed, {}, {voiceNote(41, 4, kHashB)});  // not in the inbox

    ValueQueue<InboxAttachments> queue;
    const Observation observation =
        store.observeInboxAttachments(immediateExecutor(), queue.onValue(), queue.onError());
    const auto first = queue.next();
    ASSERT_TRUE(first);
    // Items 1 and 3 remain of the four: item 2 has no attachment and item 4 belongs to a list.
    EXPECT_EQ(first->size(), 2u);
    EXPECT_TRUE(first->count(id(1)) && first->count(id(3)));

    // Finishing an item takes it out of the inbox, and its key goes with it although the
    // attachment record is untouched.
    store.setDone(id(1), true);
    const auto afterDone = queue.next();
    ASSERT_TRUE(afterDone);
    EXPECT_EQ(afterDone->size(), 1u);
    EXPECT_TRUE(afterDone->count(id(3)));

    store.deleteItem(id(3));
    // The last key disappears altogether; the item does not stay behind with an empty list.
    EXPECT_EQ(queue.next(), InboxAttachments{});
}

class AttachmentGarbageTest : public StoreFeatureTest {
protected:
    // Declared before files, whose path is built from it.
    QTemporaryDir temp;
    AttachmentFiles files{temp.path() + "/attachments"};

    // Stores the bytes and dates the file `age` seconds before the store clock.
    QString storeAged(const QByteArray& bytes, double age) {
        // Storing sets the date to the real time, so the age has to be applied afterwards.
        const StoredFile stored = files.store(bytes);
        // Measured from the store's clock, not the system's, because the grace period is counted
        // from that clock.
        const double unix = (clockNow() - age).unixSeconds();
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        const QString path = *files.url(stored.sha256);
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        return stored.sha256;
    }
};

TEST_F(AttachmentGarbageTest, FilesNoLiveRecordNamesGoOnceOlderThanTheGrace) {
    const QString named = storeAged("named by a live record", 10 * 86400);
    const QString recent = storeAged("stored an hour ago, no record yet", 3600);
    const QString old = storeAged("nobody names this", 86400 + 1);
    const QString orphaned = storeAged("its record was just deleted", 2 * 86400);
    store.addAttachment(voiceNote(2, 1, named));
    store.addAttachment(voiceNote(3, 1, orphaned));
    store.deleteAttachment(id(3));  // deleted a moment ago: the file's own age counts

    // With a grace of 86400 seconds, the unnamed file at 86401 and the orphaned one at 172800 go.
    // The recent one at 3600 is unnamed but too young, and the one at 864000 is held by its live
    // record.
    EXPECT_EQ(store.collectAttachmentGarbage(files, 86400), 2);
    EXPECT_TRUE(files.exists(named));
    EXPECT_TRUE(files.exists(recent));
    EXPECT_FALSE(files.exists(old));
    EXPECT_FALSE(files.exists(orphaned));

    // The recent file is now 90000 seconds old, past the grace. The named one has aged as well and
    // still stays.
    setClock(clockNow() + 86400);  // a day later the unnamed recent file is old enough
    EXPECT_EQ(store.collectAttachmentGarbage(files, 86400), 1);
    EXPECT_FALSE(files.exists(recent));
    EXPECT_TRUE(files.exists(named));
}

}  // namespace
}  // namespace tavlin
