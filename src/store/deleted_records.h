#pragma once

#include <vector>

#include "records/entity_id.h"

namespace tavlin {

// The records one deletion turned off, by kind, in the order they were deleted: the undo set that
// TavlinStore::restore turns on again. Ids only; equal when every sequence is equal in order.
struct DeletedRecords {
    std::vector<EntityID> items;
    std::vector<EntityID> attachments;
    std::vector<EntityID> exceptions;  // occurrence exceptions
    std::vector<EntityID> subtasks;
    std::vector<EntityID> reminders;

    bool operator==(const DeletedRecords&) const = default;
};

}  // namespace tavlin
