#pragma once

#include <QString>

#include <vector>

#include "records/item.h"
#include "records/reminder.h"

namespace tavlin {

class TavlinStore;

// The commands of other processes (`velmora add`) the store has carried out, by the identifier the sending
// process gave its request. The identifier is recorded in the transaction that writes the entry, so a
// command sent again after its answer was lost (the instance ended between the write and the answer) finds
// the entry of its first run instead of writing a second one. Records are kept for `keptFor` seconds.
namespace CommandRequests {

inline constexpr double keptFor = 7 * 86400.0;

struct Outcome {
    Item item;      // the item the request created, as stored now (deleted since, perhaps)
    bool repeated;  // the request had been carried out before: nothing was written now
};

// Creates the item with its reminders (no attachments), as TavlinStore::createItem does, and records
// `requestId` with it in the same write transaction, unless the request was recorded before; records
// older than `keptFor` go in the same transaction. Throws what createItem throws.
Outcome createItemOnce(const TavlinStore& store, const QString& requestId, const Item& item,
                       const std::vector<Reminder>& reminders);

}  // namespace CommandRequests

}  // namespace tavlin
