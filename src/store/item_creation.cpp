// Creating an item with its reminders and attachments, adding reminders to an edited item, and the
// snooze reminder that replaces the earlier ones of the same item.
#include "records/attachment.h"
#include "records/reminder.h"
#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "store/core_queries.h"
#include "store/item_writes.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

// Inserts reminders under `itemId`, live and stamped, each recorded as a create.
void addReminders(Database& database, const StoreClock& clock, const EntityID& itemId,
                  const std::vector<Reminder>& reminders) {
    for (Reminder reminder : reminders) {
        reminder.itemId = itemId;
        WriteForms::create(database, clock, std::move(reminder));
    }
}

}  // namespace

Item TavlinStore::createItem(const Item& item, const std::vector<Reminder>& reminders,
                             const std::vector<Attachment>& attachments) const {
    return write([&](Database& database) {
        // A duplicate item id fails the plain insert, and with it the whole transaction.
        const Item created = ItemWrites::create(database, clock_, item);
        addReminders(database, clock_, created.id, reminders);
        for (Attachment attachment : attachments) {
            attachment.itemId = created.id;
            WriteForms::create(database, clock_, std::move(attachment));
        }
        return created;
    });
}

Item TavlinStore::updateItem(const Item& item, const std::vector<Reminder>& addingReminders) const {
    return write([&](Database& database) {
        // The reminders are added even when the item itself is unchanged.
        const Item saved = saveItem(database, item);
        addReminders(database, clock_, saved.id, addingReminders);
        return saved;
    });
}

Reminder TavlinStore::replaceSnoozeReminder(const EntityID& itemId, Instant fireAt) const {
    return write([&](Database& database) {
        const Arguments byItem{itemId.string()};
        const std::vector<std::optional<QString>> earlier =
            database.fetchAll(QStringLiteral("SELECT reminder_id FROM snooze_reminder WHERE item_id = ?"), byItem,
                              [](const Row& row) { return row.value(0).text(); });
        for (const std::optional<QString>& text : earlier) {
            const std::optional<EntityID> id = text ? EntityID::fromString(*text) : std::nullopt;
            if (!id) continue;
            // A reminder the person already deleted (or that is gone) is left as it is.
            const std::optional<Reminder> stored = RecordRows<Reminder>::fetch(database, id->string());
            if (!stored || stored->deleted) continue;
            ChangeLedger::tombstoneRecord<Reminder>(database, clock_, *id);
        }
        database.execute(QStringLiteral("DELETE FROM snooze_reminder WHERE item_id = ?"), byItem);

        Reminder snooze;
        // The identifier is made at the system time, like every new record's; the row time is the store's.
        snooze.id = EntityID::generate(systemClock()());
        snooze.itemId = itemId;
        snooze.trigger = ReminderTrigger::at(fireAt);
        snooze.level = ReminderLevel::alarm;
        const Reminder created = WriteForms::create(database, clock_, std::move(snooze));
        database.execute(QStringLiteral("INSERT INTO snooze_reminder (reminder_id, item_id) VALUES (?, ?)"),
                         {created.id.string(), itemId.string()});
        return created;
    });
}

Observation TavlinStore::observeReminders(const EntityID& of, Executor executor,
                                          std::function<void(const std::vector<Reminder>&)> onValue,
                                          ErrorHandler onError) const {
    return observe<std::vector<Reminder>>([of](Database& database) { return Queries::reminders(database, of); },
                                          std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin
