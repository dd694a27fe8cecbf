#pragma once

#include <QString>

#include "db/database.h"
#include "records/json_value.h"
#include "records/local_date.h"
#include "replication/change_ledger.h"

namespace tavlin {

// Day notes and days off, addressed by their date, and settings, addressed by their key; each
// inside the caller's write transaction. A date may carry several rows (made on two devices); the
// writes use the date's preferred row, the first by deleted ascending then id ascending.
namespace DayWrites {

// Empty text (zero characters) tombstones every live note of the date; other text revives or
// rewrites the preferred note, or creates one when the date has none. Text is stored unchanged.
void setDayNote(Database& database, const StoreClock& clock, const LocalDate& date, const QString& text);
// Off: revives the preferred row when it is deleted, creates one when the date has none, and does
// nothing when it is live. Not off: tombstones every live row of the date.
void writeDayOff(Database& database, const StoreClock& clock, const LocalDate& date, bool isOff);
// Creates the setting, or revives or rewrites it; a value equal as JSON writes nothing.
void setSetting(Database& database, const StoreClock& clock, const QString& key, const JSONValue& value);
// notFound("setting", key) when there is no live setting of that key; the value stays in the row.
void deleteSetting(Database& database, const StoreClock& clock, const QString& key);

}  // namespace DayWrites

}  // namespace tavlin
