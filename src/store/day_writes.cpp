/*
 * Turns edits addressed by a date or a key into writes of single rows. A lookup first finds which
 * rows exist; WriteForms then creates or revives one, or ChangeLedger tombstones it. No function
 * opens a transaction, so the lookup and the write that depends on it are consistent only inside
 * the caller's.
 */
#include "store/day_writes.h"

#include "records/day_note.h"
#include "records/day_off.h"
#include "records/setting.h"
#include "replication/row_coding.h"
#include "store/write_forms.h"

namespace tavlin::DayWrites {

namespace {

// Tombstones compete too, so a cleared date gets its old row back instead of a second one. Sorting
// by deleted first lets a live row win over a tombstone with a smaller id: of (a, deleted 1) and
// (b, deleted 0), b is returned.
template <StoreRecord R>
std::optional<R> preferredRow(Database& database, const LocalDate& date) {
    using Rows = RecordRows<R>;
    const auto columns = RowCoding::columns(database, Rows::table());
    return database.fetchOne(
        QStringLiteral("SELECT * FROM \"%1\" WHERE date = ? ORDER BY deleted, id LIMIT 1").arg(Rows::table()),
        {date.toString()}, [&](const Row& row) { return Rows::decode(row, columns); });
}

template <StoreRecord R>
void tombstoneLiveRows(Database& database, const StoreClock& clock, const LocalDate& date) {
    // The ids are collected before the first tombstone is written, so the query doesn't run over
    // rows that are changing.
    const auto ids = database.fetchAll(
        QStringLiteral("SELECT id FROM \"%1\" WHERE date = ? AND deleted = 0 ORDER BY id").arg(RecordRows<R>::table()),
        {date.toString()}, [](const Row& row) { return row.value(0).text().value_or(QString()); });
    for (const QString& id : ids) ChangeLedger::tombstoneRecord<R>(database, clock, id);
}

}  // namespace

void setDayNote(Database& database, const StoreClock& clock, const LocalDate& date, const QString& text) {
    const std::optional<DayNote> preferred = preferredRow<DayNote>(database, date);
    if (text.isEmpty()) {
        tombstoneLiveRows<DayNote>(database, clock, date);
    } else if (!preferred) {
        DayNote note;
        // The new id is taken at the store clock's instant, so a store with a fixed clock stays
        // reproducible.
        note.id = EntityID::generate(clock());
        note.date = date;
        note.text = text;
        WriteForms::create(database, clock, note);
    } else {
        // Only the preferred row takes the text; other live notes of the date keep theirs.
        WriteForms::revive<DayNote>(database, clock, preferred->id.string(), [&](DayNote& note) { note.text = text; });
    }
}

void writeDayOff(Database& database, const StoreClock& clock, const LocalDate& date, bool isOff) {
    if (!isOff) {
        tombstoneLiveRows<DayOff>(database, clock, date);
        return;
    }
    const std::optional<DayOff> preferred = preferredRow<DayOff>(database, date);
    if (!preferred) {
        DayOff dayOff;
        dayOff.id = EntityID::generate(clock());
        dayOff.date = date;
        WriteForms::create(database, clock, dayOff);
    } else if (preferred->deleted) {
        WriteForms::revive<DayOff>(database, clock, preferred->id.string());
    }
}

void setSetting(Database& database, const StoreClock& clock, const QString& key, const JSONValue& value) {
    // The key itself identifies the row, so there is no preferred row to choose as there is for
    // dates.
    if (!WriteForms::stored<Setting>(database, key)) {
        Setting setting;
        setting.key = key;
        setting.value = value;
        WriteForms::create(database, clock, setting);
        return;
    }
    WriteForms::revive<Setting>(database, clock, key, [&](Setting& setting) { setting.value = value; });
}

void deleteSetting(Database& database, const StoreClock& clock, const QString& key) {
    ChangeLedger::tombstoneRecord<Setting>(database, clock, key);
}

}  // namespace tavlin::DayWrites
