#pragma once

#include <map>
#include <vector>

#include "db/database.h"
#include "records/attachment.h"
#include "records/entity_id.h"

namespace tavlin {

// The open inbox items' live attachments, by item id; each list by attachment id. An item is a key
// only when it has at least one attachment.
using InboxAttachments = std::map<EntityID, std::vector<Attachment>>;

// The read queries of attachment records; each runs on the handle of a transaction its caller holds.
namespace AttachmentQueries {

// The live attachments of one item, by id (the item itself is not looked up).
std::vector<Attachment> attachments(Database& database, const EntityID& itemId);
// The live attachments of live, open inbox items, grouped by item.
InboxAttachments inbox(Database& database);

}  // namespace AttachmentQueries

}  // namespace tavlin
