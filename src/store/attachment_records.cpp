// Attachment records: add, transcript, delete with an undo set, reads, observations, the hashes that
// live records name and the collection of files no record names.
#include "store/attachment_records.h"

#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

std::vector<Attachment> fetchAttachments(Database& database, const QString& sql, const Arguments& arguments) {
    return RecordRows<Attachment>::select(database, sql, arguments);
}

// A hash stays in the set as long as one live record names it. If two records share a hash and one
// is deleted, the other still keeps it here. DISTINCT spares the loop the repeats, and the set
// would absorb them anyway.
QSet<QString> liveHashes(Database& database) {
    QSet<QString> hashes;
    database.forEachRow(QStringLiteral("SELECT DISTINCT sha256 FROM attachment WHERE deleted = 0"), {},
                        [&](const Row& row) {
                            // A value that does not read as text is skipped, so it protects no
                            // file.
                            if (auto text = row.value(0).text()) hashes.insert(*text);
                        });
    return hashes;
}

}  // namespace

std::vector<Attachment> AttachmentQueries::attachments(Database& database, const EntityID& itemId) {
    return fetchAttachments(database,
                            QStringLiteral("SELECT * FROM attachment WHERE item_id = ? AND deleted = 0 ORDER BY id"),
                            {itemId.string()});
}

// The inner join drops attachments whose item row is absent, and the conditions drop those of
// deleted, finished or filed items. The item itself is never returned, only its id as the key.
InboxAttachments AttachmentQueries::inbox(Database& database) {
    InboxAttachments grouped;
    for (Attachment& attachment : fetchAttachments(
             database,
             QStringLiteral(
                 "SELECT attachment.* FROM attachment\n"
                 "JOIN item ON item.id = attachment.item_id\n"
                 "WHERE attachment.deleted = 0 AND item.deleted = 0 AND item.in_inbox = 1 AND item.status = ?\n"
                 "ORDER BY attachment.id"),
             {QStringLiteral("open")})) {
        // The first row of an item creates its key, which is why items without attachments have
        // none. Rows arrive in attachment id order, so appending keeps each list sorted without
        // another pass.
        grouped[attachment.itemId].push_back(std::move(attachment));
    }
    return grouped;
}

Attachment TavlinStore::addAttachment(const Attachment& attachment) const {
    // Neither the item nor the file is checked: capture may store the file after the record.
    return write([&](Database& database) { return WriteForms::create(database, clock_, attachment); });
}

// Passing no value clears a stored transcript. The change is applied to the stored record inside
// the write transaction, so the callback sets this one field and leaves the others as they were
// read.
Attachment TavlinStore::setTranscript(const EntityID& id, const std::optional<QString>& transcript) const {
    return write([&](Database& database) {
        return WriteForms::updateStored<Attachment>(
            database, clock_, id.string(), [&](Attachment& attachment) { attachment.transcript = transcript; });
    });
}

// Only the record is marked here; its file is left alone. The hash drops out of liveHashes unless
// another live record names it, and a later collectAttachmentGarbage may then take the file.
DeletedRecords TavlinStore::deleteAttachment(const EntityID& id) const {
    write([&](Database& database) { ChangeLedger::tombstoneRecord<Attachment>(database, clock_, id); });
    // Built after the write has returned, so a write that throws hands the caller no undo set.
    DeletedRecords deleted;
    deleted.attachments.push_back(id);
    return deleted;
}

std::vector<Attachment> TavlinStore::attachments(const EntityID& itemId) const {
    return read([&](Database& database) { return AttachmentQueries::attachments(database, itemId); });
}

Observation TavlinStore::observeAttachments(const EntityID& itemId, Executor executor,
                                            std::function<void(const std::vector<Attachment>&)> onValue,
                                            ErrorHandler onError) const {
    // The item id is captured by copy because the query can run again after this call has
    // returned, when the caller's reference may no longer be valid.
    return observe<std::vector<Attachment>>(
        [itemId](Database& database) { return AttachmentQueries::attachments(database, itemId); }, std::move(executor),
        std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeInboxAttachments(Executor executor,
                                                 std::function<void(const InboxAttachments&)> onValue,
                                                 ErrorHandler onError) const {
    return observe<InboxAttachments>([](Database& database) { return AttachmentQueries::inbox(database); },
                                     std::move(executor), std::move(onValue), std::move(onError));
}

QSet<QString> TavlinStore::liveAttachmentHashes() const {
    return read([](Database& database) { return liveHashes(database); });
}

int TavlinStore::collectAttachmentGarbage(const AttachmentFiles& files, double grace) const {
    // Not atomic: a record written after this read keeps its file only through the file's own date,
    // which is why the cut-off lies a grace period in the past.
    const QSet<QString> keep = liveAttachmentHashes();
    // A larger grace moves the cut-off further back: with the clock at 1000 and a grace of 300 it
    // is 700. The clock is the store's own, the one record writes use.
    return files.collectGarbage(keep, clock_() - grace);
}

}  // namespace tavlin
