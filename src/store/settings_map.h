#pragma once

#include <QString>

#include <map>

#include "db/database.h"
#include "records/json_value.h"

namespace tavlin {

// The synchronised settings as one map: every live row of table `setting`, key to value.
using SettingsMap = std::map<QString, JSONValue>;

namespace AlertQueries {

// Every live setting; the JSON null is a value like any other.
SettingsMap settings(Database& database);

}  // namespace AlertQueries

}  // namespace tavlin
