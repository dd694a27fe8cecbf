#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/syncable.h"
#include "replication/row_coding.h"

namespace tavlin {

// A synced record type as the ledger handles it: a table (its entity name), a key and a JSON form
// whose keys are the table's columns.
template <class R>
concept StoreRecord = Syncable<R> && JSONEncodable<R> && JSONDecodable<R> && requires {
    { R::entityName } -> std::convertible_to<std::string_view>;
};

// Reading and writing the rows of one record type: one row per record, one column per JSON key.
template <StoreRecord R>
struct RecordRows {
    static QString table() { return QString::fromLatin1(R::entityName.data(), qsizetype(R::entityName.size())); }

    // "key" for settings, "id" for every other record type.
    static QString keyColumn() {
        if constexpr (requires(const R& r) {
                          { r.key } -> std::convertible_to<QString>;
                      })
            return QStringLiteral("key");
        else
            return QStringLiteral("id");
    }

    // The lowercase id text, or a setting's key unchanged.
    static QString keyText(const R& record) {
        if constexpr (requires(const R& r) {
                          { r.key } -> std::convertible_to<QString>;
                      })
            return record.key;
        else
            return record.id.string();
    }

    static R decode(const Row& row, const std::vector<ColumnInfo>& columns) {
        if constexpr (std::is_same_v<R, Item>) {
            if (auto item = RowCoding::readItem(row, columns)) return std::move(*item);
        }
        return R::fromJSON(QJsonValue(RowCoding::read(row, columns)), QStringList{});
    }

    // Calls each(row, record) for every row of a statement that reads this table's columns (under their
    // names, other columns may come too). Items, exceptions and reminders are read by position once the first
    // row shows where their columns are; anything out of the ordinary takes the JSON path.
    template <class Each>
    static void forEach(Database& database, const QString& sql, const Arguments& arguments, Each&& each) {
        const auto columns = RowCoding::columns(database, table());
        if constexpr (std::is_same_v<R, Item> || std::is_same_v<R, OccurrenceException> ||
                      std::is_same_v<R, Reminder>) {
            using Layout = std::conditional_t<
                std::is_same_v<R, Item>, RowCoding::ItemLayout,
                std::conditional_t<std::is_same_v<R, Reminder>, RowCoding::ReminderLayout, RowCoding::ExceptionLayout>>;
            std::optional<std::optional<Layout>> layout;
            RowCoding::RepeatedTexts repeated;  // items only
            database.forEachRow(sql, arguments, [&](const Row& row) {
                std::optional<R> record;
                if constexpr (std::is_same_v<R, Item>) {
                    if (!layout) layout = RowCoding::itemLayout(row, columns);
                    if (*layout) record = RowCoding::readItem(row, **layout, repeated);
                } else if constexpr (std::is_same_v<R, Reminder>) {
                    if (!layout) layout = RowCoding::reminderLayout(row, columns);
                    if (*layout) record = RowCoding::readReminder(row, **layout);
                } else {
                    if (!layout) layout = RowCoding::exceptionLayout(row, columns);
                    if (*layout) record = RowCoding::readOccurrenceException(row, **layout);
                }
                each(row, record ? std::move(*record) : decode(row, columns));
            });
        } else {
            database.forEachRow(sql, arguments, [&](const Row& row) { each(row, decode(row, columns)); });
        }
    }

    // Every record of a statement that reads this table's columns, in the statement's order.
    static std::vector<R> select(Database& database, const QString& sql, const Arguments& arguments = {}) {
        std::vector<R> records;
        forEach(database, sql, arguments, [&](const Row&, R record) { records.push_back(std::move(record)); });
        return records;
    }

    // The row with this key, soft-deleted or not.
    static std::optional<R> fetch(Database& database, const QString& key) {
        const auto columns = RowCoding::columns(database, table());
        return database.fetchOne(QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(table(), keyColumn()),
                                 {key}, [&](const Row& row) { return decode(row, columns); });
    }

    // Every row, in database order.
    static std::vector<R> fetchAll(Database& database) {
        const auto columns = RowCoding::columns(database, table());
        return database.fetchAll(QStringLiteral("SELECT * FROM \"%1\"").arg(table()), {},
                                 [&](const Row& row) { return decode(row, columns); });
    }

    // A plain insert of every column: an existing key fails with the constraint error.
    static void insert(Database& database, const R& record) {
        const auto columns = RowCoding::columns(database, table());
        if constexpr (std::is_same_v<R, Item>) {
            if (RowCoding::isItemTable(columns)) return RowCoding::insertItem(database, record);
        }
        const QJsonObject json = QJsonValue(record.toJSON()).toObject();
        QStringList names, marks;
        Arguments arguments;
        for (const auto& column : columns) {
            names.append(QLatin1Char('"') + column.name + QLatin1Char('"'));
            marks.append(QStringLiteral("?"));
            arguments.push_back(RowCoding::write(json.value(column.name), column));
        }
        database.execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                             .arg(table(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         arguments);
    }

    // Writes every column of the row with the record's key; returns whether a row was changed.
    static bool update(Database& database, const R& record) {
        const auto columns = RowCoding::columns(database, table());
        if constexpr (std::is_same_v<R, Item>) {
            if (RowCoding::isItemTable(columns)) {
                RowCoding::updateItem(database, record);
                return database.changes() > 0;
            }
        }
        const QJsonObject json = QJsonValue(record.toJSON()).toObject();
        QStringList assignments;
        Arguments arguments;
        for (const auto& column : columns) {
            if (column.name == keyColumn()) continue;
            assignments.append(QLatin1Char('"') + column.name + QStringLiteral("\" = ?"));
            arguments.push_back(RowCoding::write(json.value(column.name), column));
        }
        arguments.push_back(keyText(record));
        database.execute(QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?")
                             .arg(table(), assignments.join(QStringLiteral(", ")), keyColumn()),
                         arguments);
        return database.changes() > 0;
    }

    // Update every column, or insert when no row has the key.
    static void save(Database& database, const R& record) {
        if (!update(database, record)) insert(database, record);
    }
};

}  // namespace tavlin
