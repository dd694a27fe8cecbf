#pragma once

#include "records/entity_id.h"
#include "records/tavlin_list.h"

#include <QString>

#include <optional>

namespace tavlin {

// The title a list is shown with: as typed, except the built-in birthdays list while it still carries the
// name it was made with in one of the interface languages (it may have been made in the other one): that
// name reads in the language chosen now. Nothing is written to the store.
QString shownListTitle(const TavlinList& list, const std::optional<EntityID>& birthdaysListId);

}  // namespace tavlin
