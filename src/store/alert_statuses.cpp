// This device's alert statuses: the queries, the replacement that writes only when the content
// differs, the one-time read and the observations.
#include "store/alert_statuses.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include "replication/row_coding.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

const QString kTable = QStringLiteral("alert_status");

std::vector<ReminderAlertStatus> fetchStatuses(Database& database, const QString& condition, const Arguments& arguments) {
    const auto columns = RowCoding::columns(database, kTable);
    QJsonArray rows;
    database.forEachRow(QStringLiteral("SELECT * FROM alert_status%1 ORDER BY reminder_id, occurrence_start")
                            .arg(condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition),
                        arguments, [&](const Row& row) { rows.append(RowCoding::read(row, columns)); });
    return ReminderAlertStatus::fromStoredRows(rows);
}

// The content of a set of statuses: every field but updatedAt, order and repeats left out.
QSet<ReminderAlertStatus> content(const std::vector<ReminderAlertStatus>& statuses) {
    QSet<ReminderAlertStatus> set;
    set.reserve(qsizetype(statuses.size()));
    for (ReminderAlertStatus status : statuses) {
        status.updatedAt = Instant{};
        set.insert(std::move(status));
    }
    return set;
}

void insertStatus(Database& database, const std::vector<ColumnInfo>& columns, const ReminderAlertStatus& status) {
    const QJsonObject json = status.toJSON();
    QStringList names, marks;
    Arguments arguments;
    for (const ColumnInfo& column : columns) {
        names.append(QLatin1Char('"') + column.name + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
        arguments.push_back(RowCoding::write(json.value(column.name), column));
    }
    // No conflict clause: a second record with the same key fails the replacement.
    database.execute(QStringLiteral("INSERT INTO alert_status (%1) VALUES (%2)")
                         .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     arguments);
}

}  // namespace

std::vector<ReminderAlertStatus> AlertQueries::allStatuses(Database& database) {
    return fetchStatuses(database, {}, {});
}

std::vector<ReminderAlertStatus> AlertQueries::statuses(Database& database, const EntityID& itemId) {
    return fetchStatuses(database, QStringLiteral("item_id = ?"), {itemId.string()});
}

void TavlinStore::replaceAlertStatuses(const std::vector<ReminderAlertStatus>& statuses) const {
    write([&](Database& database) {
        // An unchanged planning result writes nothing, so the table's observers are not woken.
        if (content(AlertQueries::allStatuses(database)) == content(statuses)) return;
        database.execute(QStringLiteral("DELETE FROM alert_status"));
        const auto columns = RowCoding::columns(database, kTable);
        for (const ReminderAlertStatus& status : statuses) insertStatus(database, columns, status);
    });
}

std::vector<ReminderAlertStatus> TavlinStore::alertStatuses() const {
    return read([](Database& database) { return AlertQueries::allStatuses(database); });
}

Observation TavlinStore::observeAlertStatuses(Executor executor, StatusesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<ReminderAlertStatus>>(
        [](Database& database) { return AlertQueries::allStatuses(database); }, std::move(executor),
        std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeAlertStatuses(const EntityID& itemId, Executor executor, StatusesHandler onValue,
                                              ErrorHandler onError) const {
    return observe<std::vector<ReminderAlertStatus>>(
        [itemId](Database& database) { return AlertQueries::statuses(database, itemId); }, std::move(executor),
        std::move(onValue), std::move(onError));
}

}  // namespace tavlin
