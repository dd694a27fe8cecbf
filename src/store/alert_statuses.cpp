// This device's alert statuses: the queries, the replacement that writes only the rows whose content
// differs, the one-time read and the observations.
#include "store/alert_statuses.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <compare>

#include "replication/row_coding.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

// A status's key as the table holds it: the reminder and the occurrence's text, empty for none.
struct SignalKeyText {
    EntityID reminderId;
    QString occurrence;
    bool operator==(const SignalKeyText&) const = default;
};

size_t qHash(const SignalKeyText& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.reminderId, key.occurrence);
}

const QString kTable = QStringLiteral("alert_status");

std::vector<ReminderAlertStatus> fetchStatuses(Database& database, const QString& condition,
                                               const Arguments& arguments) {
    const auto columns = RowCoding::columns(database, kTable);
    std::vector<ReminderAlertStatus> statuses;
    // Rows in the form the store writes are read straight from their columns; any other row goes through its
    // JSON form, which reads it the same way, skips it or reports it.
    std::optional<std::optional<RowCoding::AlertStatusLayout>> layout;
    RowCoding::RepeatedStatusTexts repeated;
    qsizetype index = 0;
    database.forEachRow(QStringLiteral("SELECT * FROM alert_status%1 ORDER BY reminder_id, occurrence_start")
                            .arg(condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition),
                        arguments, [&](const Row& row) {
                            if (!layout) layout = RowCoding::alertStatusLayout(row, columns);
                            std::optional<ReminderAlertStatus> status;
                            if (*layout) status = RowCoding::readAlertStatus(row, **layout, repeated);
                            if (!status)
                                status = ReminderAlertStatus::fromStoredRow(RowCoding::read(row, columns),
                                                                            {QStringLiteral("Index %1").arg(index)});
                            if (status) statuses.push_back(std::move(*status));
                            ++index;
                        });
    return statuses;
}

// The order of keys by value: the reminder, then no occurrence before any, then the occurrence. Of statuses and of
// the digests' rows alike.
template <class A, class B>
std::strong_ordering keyOrder(const A& a, const B& b) {
    if (const auto byReminder = a.reminderId <=> b.reminderId; byReminder != 0) return byReminder;
    return a.occurrence <=> b.occurrence;
}

// Whether every key comes after the one before it (so no key is repeated).
bool inKeyOrder(const std::vector<ReminderAlertStatus>& statuses) {
    for (size_t n = 1; n < statuses.size(); ++n)
        if (keyOrder(statuses[n - 1], statuses[n]) >= 0) return false;
    return true;
}

SignalKeyText keyOf(const EntityID& reminderId, const std::optional<OccurrenceStart>& occurrence) {
    return {reminderId, occurrence ? occurrence->key() : QString()};
}

SignalKeyText keyOf(const ReminderAlertStatus& status) {
    return keyOf(status.reminderId, status.occurrence);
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

// Makes the table, which holds the rows `stored` describes, hold `statuses`: deletes the rows of keys that are
// gone and rewrites the rows whose content differs; a row whose content is unchanged keeps its write time. The
// same status twice counts once; two different statuses with one key fail on the table's key.
void writeDifference(Database& database, const std::vector<AlertStatusDigests::Row>& stored,
                     const std::vector<ReminderAlertStatus>& statuses) {
    QHash<SignalKeyText, size_t> before;
    before.reserve(qsizetype(stored.size()));
    for (const AlertStatusDigests::Row& row : stored) before.insert(keyOf(row.reminderId, row.occurrence), row.content);
    QHash<SignalKeyText, const ReminderAlertStatus*> after;
    after.reserve(qsizetype(statuses.size()));
    std::vector<const ReminderAlertStatus*> changed;
    for (const ReminderAlertStatus& status : statuses) {
        const SignalKeyText key = keyOf(status);
        if (const auto* first = after.value(key); first && first->sameContent(status)) continue;
        const bool repeated = after.contains(key);
        after.insert(key, &status);
        const auto previous = before.constFind(key);
        if (repeated || previous == before.cend() || *previous != AlertStatusDigests::contentOf(status))
            changed.push_back(&status);
    }
    std::vector<ColumnInfo> columns;
    const auto remove = [&](const SignalKeyText& key) {
        database.execute(QStringLiteral("DELETE FROM alert_status WHERE reminder_id = ? AND occurrence_start = ?"),
                         {key.reminderId.string(), key.occurrence});
    };
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) remove(it.key());
    QSet<SignalKeyText> cleared;
    for (const ReminderAlertStatus* status : changed) {
        const SignalKeyText key = keyOf(*status);
        // A repeated key is inserted again without clearing, so the table's key refuses it.
        if (before.contains(key) && !cleared.contains(key)) {
            remove(key);
            cleared.insert(key);
        }
        if (columns.empty()) columns = RowCoding::columns(database, kTable);
        insertStatus(database, columns, *status);
    }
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
        writeDifference(database, AlertStatusDigests::of(AlertQueries::allStatuses(database)).rows(), statuses);
    });
}

AlertStatusDigests TavlinStore::replaceAlertStatuses(const AlertStatusDigests& stored,
                                                     const std::vector<ReminderAlertStatus>& statuses) const {
    // New rows in key order (as planning writes them) are compared with the stored ones in one walk, and only the
    // rows that differ go to the write: hashing thousands of unchanged rows would cost more than the write.
    const std::vector<AlertStatusDigests::Row>& rows = stored.rows();
    if (inKeyOrder(statuses)) {
        std::vector<AlertStatusDigests::Row> before;
        std::vector<ReminderAlertStatus> after;
        std::vector<AlertStatusDigests::Row> next;
        next.reserve(statuses.size());
        size_t i = 0, j = 0;
        while (i < rows.size() || j < statuses.size()) {
            const std::strong_ordering order = i == rows.size()       ? std::strong_ordering::greater
                                               : j == statuses.size() ? std::strong_ordering::less
                                                                      : keyOrder(rows[i], statuses[j]);
            if (order < 0) {
                before.push_back(rows[i++]);
                continue;
            }
            const size_t content = AlertStatusDigests::contentOf(statuses[j]);
            if (order > 0) {
                after.push_back(statuses[j]);
            } else {
                if (rows[i].content != content) {
                    before.push_back(rows[i]);
                    after.push_back(statuses[j]);
                }
                ++i;
            }
            next.push_back(AlertStatusDigests::Row{statuses[j].reminderId, statuses[j].occurrence, content});
            ++j;
        }
        // An unchanged planning result opens no write, so the table's observers are not woken.
        if (!before.empty() || !after.empty())
            write([&](Database& database) { writeDifference(database, before, after); });
        return AlertStatusDigests::ofRows(std::move(next));
    }
    AlertStatusDigests next = AlertStatusDigests::of(statuses);
    const auto same = [](const AlertStatusDigests::Row& a, const AlertStatusDigests::Row& b) {
        return a.reminderId == b.reminderId && a.occurrence == b.occurrence && a.content == b.content;
    };
    // A repeated key of two different statuses is left to the write, which refuses it.
    const bool differs = next.rows().size() != statuses.size() ||
                         !std::equal(rows.begin(), rows.end(), next.rows().begin(), next.rows().end(), same);
    if (differs) write([&](Database& database) { writeDifference(database, rows, statuses); });
    return next;
}

void TavlinStore::updateAlertStatuses(
    const std::vector<ReminderAlertStatus>& changed,
    const std::vector<std::pair<EntityID, std::optional<OccurrenceStart>>>& gone) const {
    if (changed.empty() && gone.empty()) return;
    write([&](Database& database) {
        const auto remove = [&](const SignalKeyText& key) {
            database.execute(QStringLiteral("DELETE FROM alert_status WHERE reminder_id = ? AND occurrence_start = ?"),
                             {key.reminderId.string(), key.occurrence});
        };
        for (const auto& [reminderId, occurrence] : gone) remove(keyOf(reminderId, occurrence));
        const std::vector<ColumnInfo> columns =
            changed.empty() ? std::vector<ColumnInfo>() : RowCoding::columns(database, kTable);
        for (const ReminderAlertStatus& status : changed) {
            remove(keyOf(status));
            insertStatus(database, columns, status);
        }
    });
}

std::vector<ReminderAlertStatus> AlertQueries::problems(Database& database) {
    QStringList marks;
    Arguments states;
    for (const auto& [state, text] : EnumTexts<AlertState>::cases) {
        if (!isProblem(state)) continue;
        marks.append(QStringLiteral("?"));
        states.push_back(QString::fromLatin1(text.data(), qsizetype(text.size())));
    }
    // The few rows come from the index on the status.
    return fetchStatuses(database, QStringLiteral("status IN (%1)").arg(marks.join(QStringLiteral(", "))), states);
}

std::vector<ReminderAlertStatus> TavlinStore::alertStatuses() const {
    return read([](Database& database) { return AlertQueries::allStatuses(database); });
}

Observation TavlinStore::observeAlertProblems(Executor executor, StatusesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<ReminderAlertStatus>>(
        [](Database& database) { return AlertQueries::problems(database); }, std::move(executor), std::move(onValue),
        std::move(onError));
}

Observation TavlinStore::observeAlertStatuses(const EntityID& itemId, Executor executor, StatusesHandler onValue,
                                              ErrorHandler onError) const {
    return observe<std::vector<ReminderAlertStatus>>(
        [itemId](Database& database) { return AlertQueries::statuses(database, itemId); }, std::move(executor),
        std::move(onValue), std::move(onError));
}

}  // namespace tavlin
