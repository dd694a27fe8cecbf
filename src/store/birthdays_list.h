#pragma once

#include <optional>

#include "db/database.h"
#include "records/entity_id.h"

namespace tavlin {

namespace Queries {

// The list that the setting "default_list.birthdays" names: the setting row is read whatever its
// deleted flag; no value when there is no row, its value is not a text, the text is no identifier
// (either letter case), or the list is missing or deleted. The observation of the birthdays list
// resolves the setting with this function.
std::optional<EntityID> birthdaysListId(Database& database);

}  // namespace Queries

}  // namespace tavlin
