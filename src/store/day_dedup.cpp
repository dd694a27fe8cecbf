// One live day note and one live day off per date, restored after a pull brought a second one.
#include "records/day_note.h"
#include "records/day_off.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

const QString noteSeparator = QStringLiteral("\n\n");

// The live rows of the date, smallest id first: the first survives. The choice depends on the
// rows alone, so every device that holds them picks the same one.
template <StoreRecord R>
std::vector<R> competingRows(Database& database, const LocalDate& date) {
    using Rows = RecordRows<R>;
    return Rows::select(
        database, QStringLiteral("SELECT * FROM \"%1\" WHERE date = ? AND deleted = 0 ORDER BY id").arg(Rows::table()),
        {date.toString()});
}

// The survivor's text with a loser's text folded in, unless it is empty or already there.
QString foldedText(const QString& merged, const QString& text) {
    if (text.isEmpty() || text == merged) return merged;
    if (merged.isEmpty()) return text;
    if (merged.split(noteSeparator).contains(text)) return merged;
    return merged + noteSeparator + text;
}

template <StoreRecord R>
void retireLosers(Database& database, const StoreClock& clock, const std::vector<R>& rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QString id = rows[i].id.string();
        ChangeLedger::tombstoneRecord<R>(database, clock, id);
        TavlinStore::dropIfNeverSent(database, RecordRows<R>::table(), id);
    }
}

}  // namespace

void TavlinStore::dedupeDay(Database& database, const QString& entity, const QString& id) const {
    if (entity == QLatin1String("day_note")) {
        const std::optional<DayNote> pulled = RecordRows<DayNote>::fetch(database, id);
        if (!pulled || pulled->deleted) return;
        const std::vector<DayNote> rows = competingRows<DayNote>(database, pulled->date);
        if (rows.size() < 2) return;
        QString merged = rows.front().text;
        for (std::size_t i = 1; i < rows.size(); ++i) merged = foldedText(merged, rows[i].text);
        if (merged != rows.front().text)
            WriteForms::updateStored<DayNote>(database, clock_, rows.front().id.string(),
                                              [&](DayNote& note) { note.text = merged; });
        retireLosers(database, clock_, rows);
        return;
    }
    const std::optional<DayOff> pulled = RecordRows<DayOff>::fetch(database, id);
    if (!pulled || pulled->deleted) return;
    const std::vector<DayOff> rows = competingRows<DayOff>(database, pulled->date);
    if (rows.size() < 2) return;
    retireLosers(database, clock_, rows);
}

}  // namespace tavlin
