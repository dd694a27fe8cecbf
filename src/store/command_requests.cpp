/*
 * Makes creating an item repeatable under a request id. One write transaction purges old request
 * rows, looks the id up, and either returns the item recorded earlier or creates the item, its
 * reminders and a new request row.
 */
#include "store/command_requests.h"

#include "replication/record_rows.h"
#include "store/column_codecs.h"
#include "store/item_writes.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin::CommandRequests {

Outcome createItemOnce(const TavlinStore& store, const QString& requestId, const Item& item,
                       const std::vector<Reminder>& reminders) {
    return store.write([&](Database& database) {
        const Instant now = store.now();
        // The purge precedes the lookup, so an id older than seven days counts as new even if it
        // is sent again.
        database.execute(QStringLiteral("DELETE FROM command_request WHERE created_at < ?"),
                         {toDatabaseValue(Instant{now.seconds - keptFor})});
        const std::optional<DatabaseValue> earlier =
            database.fetchValue(QStringLiteral("SELECT item_id FROM command_request WHERE id = ?"), {requestId});
        if (earlier) {
            const std::optional<Item> created = RecordRows<Item>::fetch(database, earlier->text().value_or(QString()));
            if (created) return Outcome{*created, true};
            // The item is gone altogether (not only deleted): the request is carried out anew.
            database.execute(QStringLiteral("DELETE FROM command_request WHERE id = ?"), {requestId});
        }
        const Item created = ItemWrites::create(database, store.clock(), item);
        // Each reminder is a copy whose item id is replaced by the created item's, whatever the
        // caller had put there.
        for (Reminder reminder : reminders) {
            reminder.itemId = created.id;
            WriteForms::create(database, store.clock(), std::move(reminder));
        }
        // Uses the instant read at the start, so the purge and the new row agree on the time.
        database.execute(QStringLiteral("INSERT INTO command_request (id, item_id, created_at) VALUES (?, ?, ?)"),
                         {requestId, created.id.string(), toDatabaseValue(now)});
        return Outcome{created, false};
    });
}

}  // namespace tavlin::CommandRequests
