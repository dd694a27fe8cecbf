// Saving a programme's stages and tasks as two whole lists: the habit's live rows are made to match
// them with the fewest writes (tombstones, updates, revivals, inserts).
#include <QHash>
#include <QSet>

#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

template <StoreRecord R>
std::vector<R> liveRowsOf(Database& database, const EntityID& habitId) {
    return RecordRows<R>::select(
        database, QStringLiteral("SELECT * FROM \"%1\" WHERE habit_id = ? AND deleted = 0").arg(RecordRows<R>::table()),
        {habitId.string()});
}

// Equal in every field but updated_at (deleted included).
template <class R>
bool sameButStamp(R a, const R& b) {
    a.updatedAt = b.updatedAt;
    return a == b;
}

// Makes the habit's live rows of one kind match `wanted`. Every wanted row is written under the habit
// being saved, and an id that names another habit's row (live or deleted) is refused with notFound:
// saving one habit never takes over or moves a row of another.
template <StoreRecord R>
void syncRows(Database& database, const StoreClock& clock, const EntityID& habitId, const std::vector<R>& existing,
              std::vector<R> wanted) {
    const QString table = RecordRows<R>::table();
    QSet<EntityID> wantedIds;
    for (R& row : wanted) {
        row.habitId = habitId;
        wantedIds.insert(row.id);
    }

    for (const R& row : existing) {
        if (!wantedIds.contains(row.id)) ChangeLedger::tombstoneRecord<R>(database, clock, row.id);
    }

    // The snapshot as read: later entries of the same list do not update it.
    QHash<EntityID, R> snapshot;
    snapshot.reserve(qsizetype(existing.size()));
    for (const R& row : existing) snapshot.insert(row.id, row);

    for (R& row : wanted) {
        const QString key = row.id.string();
        if (const auto known = snapshot.constFind(row.id); known != snapshot.constEnd()) {
            if (sameButStamp(*known, row)) continue;  // no database access at all
            const R stored = WriteForms::live<R>(database, key);
            WriteForms::writeIfChanged(database, clock, stored, std::move(row));  // deleted as the caller gave it
            continue;
        }
        if (const std::optional<R> stored = WriteForms::stored<R>(database, key)) {
            if (stored->habitId != habitId) throw StoreError::notFound(table, key);
            row.deleted = false;
            WriteForms::writeIfChanged(database, clock, *stored, std::move(row));  // a revival is an update
            continue;
        }
        WriteForms::create(database, clock, std::move(row));
    }
}

}  // namespace

void TavlinStore::saveProgram(const EntityID& habitId, const std::vector<HabitStage>& stages,
                              const std::vector<HabitTask>& tasks) const {
    write([&](Database& database) {
        syncRows<HabitStage>(database, clock_, habitId, liveRowsOf<HabitStage>(database, habitId), stages);
        // The tasks are read after the stages are written.
        syncRows<HabitTask>(database, clock_, habitId, liveRowsOf<HabitTask>(database, habitId), tasks);
    });
}

}  // namespace tavlin
