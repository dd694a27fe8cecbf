#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "records/entity_id.h"
#include "records/item.h"
#include "records/tavlin_list.h"

namespace tavlin {

class TavlinStore;

// Edits that set only some fields of a stored record: each reads the record inside its own write transaction
// and changes only what the caller sets, so fields written meanwhile by another device or window keep their
// values. The usual write rules hold: a missing or deleted record fails with notFound (table name, lowercase
// id) and writes nothing; an edit that changes nothing records nothing.
namespace FieldEdits {

// The live item changed by `change`, then saved as TavlinStore::updateItem saves it (normalised, its series'
// exceptions following). Its id cannot be changed. Returns the stored item.
Item editItem(const TavlinStore& store, const EntityID& id, const std::function<void(Item&)>& change);

// The live list changed by `change` (its id cannot be changed). Returns the stored list.
TavlinList editList(const TavlinStore& store, const EntityID& id, const std::function<void(TavlinList&)>& change);

// Sets each list's position, in the given order, in one transaction; nothing else of the lists is written.
void setListPositions(const TavlinStore& store, const std::vector<std::pair<EntityID, int64_t>>& positions);

}  // namespace FieldEdits

}  // namespace tavlin
