// Handing out, acknowledging and counting outbox changes; the record of files the server holds.
#include <QStringList>

#include <algorithm>

#include "replication/sync_wire.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

// Ids per deletion statement when acknowledging changes; well below SQLite's argument limit.
constexpr std::size_t completionSlice = 500;

}  // namespace

// Reads without claiming anything: the same rows come back on each call until completeChanges
// deletes them or rejectChange marks them.
std::vector<PendingChange> TavlinStore::pendingChanges(std::int64_t limit) const {
    return read([&](Database& db) {
        // The lowest ids come first, so changes are handed out in id order. A row with a code in
        // `failed` is passed over and does not hold up the rows behind it.
        const auto rows = db.fetchAll(QStringLiteral("SELECT * FROM outbox WHERE failed IS NULL ORDER BY id LIMIT ?"),
                                      {qint64(limit)}, [](const Row& row) { return OutboxEntry::fromRow(row); });
        std::vector<PendingChange> page;
        page.reserve(rows.size());
        for (const OutboxEntry& entry : rows) page.push_back(PendingChange::fromOutbox(entry));
        return page;
    });
}

// Deletes the given rows slice by slice, all inside one write. With 1200 ids the slices are 0 to
// 499, 500 to 999 and 1000 to 1199. An id that no longer has a row matches nothing and does no
// harm.
void TavlinStore::completeChanges(const std::vector<std::int64_t>& rowIds) const {
    if (rowIds.empty()) return;
    write([&](Database& db) {
        for (std::size_t start = 0; start < rowIds.size(); start += completionSlice) {
            const std::size_t end = std::min(rowIds.size(), start + completionSlice);
            QStringList marks;
            Arguments arguments;
            for (std::size_t i = start; i < end; ++i) {
                marks.append(QStringLiteral("?"));
                arguments.emplace_back(qint64(rowIds[i]));
            }
            // Only question marks are put into the statement text; the ids themselves are bound,
            // one for each mark, so both lists must grow together.
            db.execute(QStringLiteral("DELETE FROM outbox WHERE id IN (%1)").arg(marks.join(u',')), arguments);
        }
    });
}

// The row stays in the outbox. Once `failed` holds a code, pendingChanges skips the row and
// summary counts it as rejected instead of pending.
void TavlinStore::rejectChange(std::int64_t rowId, const QString& code) const {
    write([&](Database& db) {
        db.execute(QStringLiteral("UPDATE outbox SET failed = ? WHERE id = ?"), {code, qint64(rowId)});
    });
}

OutboxSummary TavlinStore::summary(Database& database) {
    const auto counts = database.fetchOne(
        // Two ranges of the outbox_failed index; the table itself is not read.
        QStringLiteral("SELECT (SELECT COUNT(*) FROM outbox WHERE failed IS NULL) AS pending, "
                       "(SELECT COUNT(*) FROM outbox WHERE failed IS NOT NULL) AS rejected"),
        {}, [](const Row& row) {
            // Columns are read by position, so the order of the two counts in the SELECT must
            // match the field order of OutboxSummary.
            return OutboxSummary{row.value(0).integer().value_or(0), row.value(1).integer().value_or(0)};
        });
    return counts.value_or(OutboxSummary{});
}

OutboxSummary TavlinStore::outboxSummary() const {
    return read([](Database& db) { return summary(db); });
}

Observation TavlinStore::observeOutboxSummary(Executor executor, std::function<void(const OutboxSummary&)> onValue,
                                              ErrorHandler onError) const {
    return observe<OutboxSummary>([](Database& db) { return summary(db); }, std::move(executor), std::move(onValue),
                                  std::move(onError));
}

bool TavlinStore::isFileUploaded(const QString& sha256) const {
    return read([&](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT 1 FROM uploaded_file WHERE sha256 = ?"), {sha256}).has_value();
    });
}

void TavlinStore::markFileUploaded(const QString& sha256) const {
    write([&](Database& db) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO uploaded_file (sha256) VALUES (?)"), {sha256});
    });
}

// Works in the caller's transaction and opens none itself. A record counts as unsent while it
// waits in initial_upload or has a create in the outbox that was not rejected; otherwise nothing
// is touched.
void TavlinStore::dropIfNeverSent(Database& database, const QString& entity, const QString& id) {
    const bool queued =
        database
            .fetchValue(QStringLiteral("SELECT 1 FROM initial_upload WHERE entity = ? AND entity_id = ?"), {entity, id})
            .has_value();
    const bool createPending =
        database
            .fetchValue(QStringLiteral("SELECT 1 FROM outbox WHERE entity = ? AND entity_id = ? AND op = 'create' "
                                       "AND failed IS NULL"),
                        {entity, id})
            .has_value();
    if (!queued && !createPending) return;
    database.execute(QStringLiteral("DELETE FROM initial_upload WHERE entity = ? AND entity_id = ?"), {entity, id});
    // Takes out the record's rows whatever their op, rejected ones included: a pending create
    // followed by two updates loses all three, so no update is left behind without its create.
    database.execute(QStringLiteral("DELETE FROM outbox WHERE entity = ? AND entity_id = ?"), {entity, id});
}

}  // namespace tavlin
