/*
 * Builds the catalogue of synced record types and the functions through which replication reads
 * and writes their tables. One template turns a record type into a descriptor whose stored
 * functions hide that type: rows go out as keyed field values, and a merged state comes back in as
 * a row. Text fields listed for cleaning are cleaned in a copy on the way in, so the state passed
 * by the caller stays unchanged. The catalogue and its name index are each built once on first
 * use, and the index points into the catalogue.
 */
#include "replication/sync_entity.h"

#include <stdexcept>

#include "records/outside_text.h"
#include "records/records.h"
#include "replication/record_rows.h"
#include "replication/wire_coding.h"

namespace tavlin {

// Makes one pass, testing each group against the set as grown so far. That is enough because no
// two groups of an entity in the catalogue share a field. For an item, {"tz"} becomes {"start_at",
// "tz", "date"}; an empty set stays empty.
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

JSONValue shownValue(const std::map<QString, SyncEntity::Text>& texts, const QString& field, const JSONValue& value) {
    using Text = SyncEntity::Text;
    const auto found = texts.find(field);
    const QString* text = value.asString();
    // Null, numbers and other non-text values pass through even for a listed field.
    if (found == texts.end() || !text) return value;
    const Text kind = found->second;
    QString clean = OutsideText::withoutControls(
        *text, kind == Text::body ? OutsideText::Breaks::keep : OutsideText::Breaks::asSpace);
    // Tested after the cleaning, because line breaks have become spaces by then: a title of only a
    // tab and a newline ends up empty. Lines and bodies keep their blanks.
    if (kind == Text::title && OutsideText::isBlank(clean)) clean.clear();
    return clean == *text ? value : JSONValue(clean);
}

RecordState shownState(const std::map<QString, SyncEntity::Text>& texts, const RecordState& state) {
    RecordState result = state;
    // Only the value is replaced; whatever else the register holds is carried over in the copy.
    for (auto& [field, reg] : result.fields)
        if (texts.contains(field)) reg.value = shownValue(texts, field, reg.value);
    return result;
}

}  // namespace

JSONValue SyncEntity::shown(const QString& field, const JSONValue& value) const {
    return shownValue(texts, field, value);
}

namespace {

using Text = SyncEntity::Text;

template <StoreRecord R>
SyncEntity makeEntity(std::vector<QStringList> groups, std::map<QString, Text> texts = {}) {
    using Rows = RecordRows<R>;
    SyncEntity entity;
    entity.name = Rows::table();
    entity.tableName = Rows::table();
    entity.keyColumn = Rows::keyColumn();
    entity.groups = std::move(groups);
    entity.texts = std::move(texts);
    entity.allRows = [](Database& database) {
        std::vector<SyncEntity::Row> rows;
        for (const R& record : Rows::fetchAll(database))
            rows.push_back(
                SyncEntity::Row{Rows::keyText(record), WireCoding::values(record), record.deleted, record.updatedAt});
        return rows;
    };
    // The record is built only to see whether that throws, then dropped, so an empty instant
    // serves as its update time.
    entity.decodes = [](const QString& key, const RecordState& state) {
        try {
            WireCoding::record<R>(key, Rows::keyColumn(), state, Instant{});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The closure takes its own copy of the texts, so it stays valid when the descriptor is copied
    // or moved. It copies from the entity because the parameter has already been moved from.
    entity.materialize = [texts = entity.texts](Database& database, const QString& key, const RecordState& state,
                                                Instant updatedAt) {
        std::optional<R> record;
        try {
            record = texts.empty() ? WireCoding::record<R>(key, Rows::keyColumn(), state, updatedAt)
                                   : WireCoding::record<R>(key, Rows::keyColumn(), shownState(texts, state), updatedAt);
        } catch (const std::exception&) {
            // Not a record of this type (yet): hide the row, keep its columns.
        }
        // Saving happens outside the try, so a database error reaches the caller instead of
        // passing for an unreadable state.
        if (record) {
            Rows::save(database, *record);
            return true;
        }
        // Changes nothing when no row has this key. The update time passed in is not written on
        // this path.
        database.execute(QStringLiteral("UPDATE %1 SET deleted = 1 WHERE %2 = ?").arg(Rows::table(), Rows::keyColumn()),
                         {key});
        // A deletion that still carries fields answers false, as does any undeleted state.
        return state.deleted.value && state.fields.empty();
    };
    return entity;
}

// Column names here are matched as plain strings: a misspelled one among the texts would leave its
// field uncleaned without an error.
std::vector<SyncEntity> buildCatalogue() {
    auto group = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names) list.append(QString::fromLatin1(name));
        return list;
    };
    const QString title = QStringLiteral("title");
    const QString note = QStringLiteral("note");
    return {
        makeEntity<TavlinList>({}, {{title, Text::title}}),
        makeEntity<Item>({group({"start_at", "tz", "date"}), group({"status", "done_at"})},
                         {{title, Text::title}, {QStringLiteral("body"), Text::body}}),
        makeEntity<Subtask>({}, {{title, Text::title}}),
        makeEntity<Reminder>({group({"offset_min", "at"})}),
        makeEntity<DayNote>({}, {{QStringLiteral("text"), Text::body}}),
        makeEntity<DayOff>({}),
        makeEntity<Setting>({}),
        makeEntity<OccurrenceException>({group({"new_start", "new_tz", "new_date"}), group({"done", "done_at"})}),
        makeEntity<Attachment>({},
                               {{QStringLiteral("filename"), Text::line}, {QStringLiteral("transcript"), Text::body}}),
        makeEntity<AlertAck>({}),
        makeEntity<Habit>({}, {{title, Text::title}, {note, Text::body}}),
        makeEntity<HabitLog>({}, {{note, Text::body}}),
        makeEntity<HabitStage>({}, {{title, Text::title}, {note, Text::body}}),
        makeEntity<HabitTask>({}, {{title, Text::title}}),
        makeEntity<TriggerReminder>({group({"place_name", "lat", "lon", "radius_m"})},
                                    {{QStringLiteral("place_name"), Text::line}}),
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
            // A second entity of the same name would not replace the first; emplace refuses it and
            // the throw leaves the static uninitialised, so the next call tries again.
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
