#include "replication/sync_entity.h"

#include <stdexcept>

#include "records/records.h"
#include "replication/record_rows.h"
#include "replication/wire_coding.h"

namespace tavlin {

QSet<QString> SyncEntity::widen(QSet<QString> fields) const {
    for (const auto& group : groups) {
        if (fields.isEmpty() || group.isEmpty()) continue;
        bool touched = false;
        for (const auto& member : group) touched = touched || fields.contains(member);
        if (touched)
            for (const auto& member : group) fields.insert(member);
    }
    return fields;
}

namespace {

template <StoreRecord R>
SyncEntity makeEntity(std::vector<QStringList> groups) {
    using Rows = RecordRows<R>;
    SyncEntity entity;
    entity.name = Rows::table();
    entity.tableName = Rows::table();
    entity.keyColumn = Rows::keyColumn();
    entity.groups = std::move(groups);
    entity.allRows = [](Database& database) {
        std::vector<SyncEntity::Row> rows;
        for (const R& record : Rows::fetchAll(database))
            rows.push_back(SyncEntity::Row{Rows::keyText(record), WireCoding::values(record), record.deleted,
                                           record.updatedAt});
        return rows;
    };
    entity.decodes = [](const QString& key, const RecordState& state) {
        try {
            WireCoding::record<R>(key, Rows::keyColumn(), state, Instant{});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    entity.materialize = [](Database& database, const QString& key, const RecordState& state, Instant updatedAt) {
        std::optional<R> record;
        try {
            record = WireCoding::record<R>(key, Rows::keyColumn(), state, updatedAt);
        } catch (const std::exception&) {
            // Not a record of this type (yet): hide the row, keep its columns.
        }
        if (record) {
            Rows::save(database, *record);
            return true;
        }
        database.execute(QStringLiteral("UPDATE %1 SET deleted = 1 WHERE %2 = ?").arg(Rows::table(), Rows::keyColumn()),
                         {key});
        return state.deleted.value && state.fields.empty();
    };
    return entity;
}

std::vector<SyncEntity> buildCatalogue() {
    auto group = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names) list.append(QString::fromLatin1(name));
        return list;
    };
    return {
        makeEntity<TavlinList>({}),
        makeEntity<Item>({group({"start_at", "tz", "date"}), group({"status", "done_at"})}),
        makeEntity<Subtask>({}),
        makeEntity<Reminder>({group({"offset_min", "at"})}),
        makeEntity<DayNote>({}),
        makeEntity<DayOff>({}),
        makeEntity<Setting>({}),
        makeEntity<OccurrenceException>({group({"new_start", "new_tz", "new_date"}), group({"done", "done_at"})}),
        makeEntity<Attachment>({}),
        makeEntity<AlertAck>({}),
        makeEntity<Habit>({}),
        makeEntity<HabitLog>({}),
        makeEntity<HabitStage>({}),
        makeEntity<HabitTask>({}),
        makeEntity<TriggerReminder>({group({"place_name", "lat", "lon", "radius_m"})}),
    };
}

}  // namespace

namespace SyncEntities {

const std::vector<SyncEntity>& all() {
    // Never destroyed (nor the map below): database workers read them until the process ends.
    static const std::vector<SyncEntity>& catalogue = *new std::vector<SyncEntity>(buildCatalogue());
    return catalogue;
}

const std::map<QString, const SyncEntity*>& byName() {
    static const std::map<QString, const SyncEntity*>& map = *[] {
        auto* result = new std::map<QString, const SyncEntity*>;
        for (const auto& entity : all()) {
            if (!result->emplace(entity.name, &entity).second)
                throw std::logic_error("duplicate entity name in the sync catalogue");
        }
        return result;
    }();
    return map;
}

const SyncEntity* named(const QString& name) {
    const auto it = byName().find(name);
    return it == byName().end() ? nullptr : it->second;
}

}  // namespace SyncEntities

}  // namespace tavlin
