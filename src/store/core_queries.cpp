#include "store/core_queries.h"

#include "records/iso8601.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"

namespace tavlin::Queries {

namespace {

// Every row of R's table that meets `condition`, in `order`, decoded as records.
template <StoreRecord R>
std::vector<R> fetch(Database& database, const QString& condition, const QString& order, const Arguments& arguments) {
    using Rows = RecordRows<R>;
    QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE %2").arg(Rows::table(), condition);
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
    return Rows::select(database, sql, arguments);
}

template <StoreRecord R>
std::optional<R> fetchFirst(Database& database, const QString& condition, const QString& order,
                            const Arguments& arguments) {
    using Rows = RecordRows<R>;
    const auto columns = RowCoding::columns(database, Rows::table());
    QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE %2").arg(Rows::table(), condition);
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
    sql += QStringLiteral(" LIMIT 1");
    return database.fetchOne(sql, arguments, [&](const Row& row) { return Rows::decode(row, columns); });
}

const QString kDateOrder = QStringLiteral("date, start_at, sort, id");

// The instant's column form, "yyyy-MM-dd HH:mm:ss.SSS" in UTC, for binding a bound.
QString instantArgument(Instant instant) {
    const auto iso = ISO8601::format(instant, true);
    const auto column = iso ? RowCoding::columnDateText(*iso) : std::nullopt;
    // An instant beyond the years 0000 to 9999 has no column form; such a bound matches nothing
    // below it ("") or everything below it ("~" sorts after every digit).
    if (!column) return instant.seconds < 0 ? QString() : QStringLiteral("~");
    return *column;
}

}  // namespace

std::optional<Item> item(Database& database, const EntityID& id) {
    return fetchFirst<Item>(database, QStringLiteral("id = ? AND deleted = 0"), {}, {id.string()});
}

std::optional<DayNote> dayNote(Database& database, const LocalDate& day) {
    return fetchFirst<DayNote>(database, QStringLiteral("date = ? AND deleted = 0"), QStringLiteral("id"),
                               {day.toString()});
}

std::optional<Setting> setting(Database& database, const QString& key) {
    return fetchFirst<Setting>(database, QStringLiteral("key = ? AND deleted = 0"), {}, {key});
}

std::vector<TavlinList> lists(Database& database) {
    return fetch<TavlinList>(database, QStringLiteral("deleted = 0"), QStringLiteral("sort, title, id"), {});
}

std::vector<Item> items(Database& database, const EntityID& inList) {
    return fetch<Item>(database, QStringLiteral("list_id = ? AND deleted = 0"), QStringLiteral("sort, created_at, id"),
                       {inList.string()});
}

std::vector<Item> inbox(Database& database) {
    return fetch<Item>(database, QStringLiteral("in_inbox = 1 AND status = ? AND deleted = 0"),
                       QStringLiteral("created_at DESC, id DESC"), {QStringLiteral("open")});
}

int64_t inboxCount(Database& database) {
    const std::optional<DatabaseValue> count = database.fetchValue(
        QStringLiteral("SELECT COUNT(*) FROM item WHERE in_inbox = 1 AND status = ? AND deleted = 0"),
        {QStringLiteral("open")});
    return count ? count->integer().value_or(0) : 0;
}

std::vector<Item> openNotes(Database& database) {
    return fetch<Item>(database, QStringLiteral("kind = ? AND status = ? AND deleted = 0"),
                       QStringLiteral("created_at DESC, id DESC"), {QStringLiteral("note"), QStringLiteral("open")});
}

namespace {

const QString kScheduled =
    QStringLiteral("deleted = 0 AND ((date >= ? AND date <= ?) OR (start_at >= ? AND start_at < ?))");
// Of those rows, the items without a rule (the unary plus keeps the rule index out of the plan: most
// items have no rule).
const QString kWithoutRule = QStringLiteral(" AND +rrule IS NULL");

// The open items dated before the day (?2), then those starting before its first instant (?3) that are
// not also dated before it: two ranges of the open items' date and start indexes. As one condition
// (`date < ? OR start_at < ?`) under an order by date, SQLite walks every open item, future ones
// included, in date order instead. `extra` narrows both parts.
QString overdueStatement(const QString& extra) {
    return QStringLiteral(
               "SELECT * FROM item WHERE status = ?1 AND deleted = 0 AND date < ?2%1 UNION ALL "
               "SELECT * FROM item WHERE status = ?1 AND deleted = 0 AND start_at < ?3 AND "
               "(date IS NULL OR date >= ?2)%1")
        .arg(extra);
}

}  // namespace

DayBounds DayBounds::of(const LocalDate& from, const LocalDate& through, const Calendar& calendar) {
    return {from.startOfDay(calendar), through.adding(1, calendar).startOfDay(calendar)};
}

std::vector<Item> scheduled(Database& database, const LocalDate& from, const LocalDate& through,
                            const Calendar& calendar) {
    const auto bounds = DayBounds::of(from, through, calendar);
    return fetch<Item>(
        database, kScheduled, kDateOrder,
        {from.toString(), through.toString(), instantArgument(bounds.lower), instantArgument(bounds.upper)});
}

std::vector<Item> overdue(Database& database, const LocalDate& before, const Calendar& calendar) {
    // Never destroyed: read on workers.
    static const QString& statement = *new QString(overdueStatement({}) + QStringLiteral(" ORDER BY ") + kDateOrder);
    return RecordRows<Item>::select(
        database, statement, {QStringLiteral("open"), before.toString(), instantArgument(before.startOfDay(calendar))});
}

QString scheduledOneOffsStatement() {
    return QStringLiteral("SELECT * FROM item WHERE ") + kScheduled + kWithoutRule;
}

std::vector<Item> scheduledOneOffs(Database& database, const LocalDate& from, const LocalDate& through,
                                   const DayBounds& bounds, const std::optional<QString>& among) {
    Arguments arguments{from.toString(), through.toString(), instantArgument(bounds.lower),
                        instantArgument(bounds.upper)};
    if (!among) return RecordRows<Item>::select(database, scheduledOneOffsStatement(), arguments);
    static const QString& statement =
        *new QString(scheduledOneOffsStatement() + QStringLiteral(" AND id IN (SELECT value FROM json_each(?5))"));
    arguments.emplace_back(*among);
    return RecordRows<Item>::select(database, statement, arguments);
}

std::vector<Item> overdueOneOffs(Database& database, const LocalDate& before, Instant dayStart,
                                 const std::optional<QString>& among) {
    static const QString& statement = *new QString(overdueStatement(kWithoutRule));  // never destroyed
    // The same rows among a few items, found by their ids: the date and start conditions are kept off the
    // indexes (which would walk every overdue item).
    static const QString& amongStatement = *new QString(QStringLiteral(
        "SELECT * FROM item WHERE id IN (SELECT value FROM json_each(?4)) AND +status = ?1 AND +deleted = 0 AND "
        "+rrule IS NULL AND (+date < ?2 OR (+start_at < ?3 AND (date IS NULL OR +date >= ?2)))"));
    Arguments arguments{QStringLiteral("open"), before.toString(), instantArgument(dayStart)};
    if (!among) return RecordRows<Item>::select(database, statement, arguments);
    arguments.emplace_back(*among);
    return RecordRows<Item>::select(database, amongStatement, arguments);
}

std::map<EntityID, int64_t> openItemCounts(Database& database) {
    std::map<EntityID, int64_t> counts;
    database.forEachRow(QStringLiteral("SELECT list_id, COUNT(*) AS n FROM item\n"
                                       "WHERE list_id IS NOT NULL AND deleted = 0 AND status = ?\n"
                                       "GROUP BY list_id"),
                        {QStringLiteral("open")}, [&](const Row& row) {
                            // Decoded strictly, like every record column: a list id that is not an id
                            // fails the read.
                            const DatabaseValue value = row.value(0);
                            std::optional<EntityID> id;
                            if (const auto text = value.text())
                                id = EntityID::fromString(*text);
                            else if (const auto blob = value.blob())
                                id = EntityID::fromString(QString::fromUtf8(*blob));
                            if (!id)
                                throw ValueMismatchError(QStringLiteral("EntityID"), QStringLiteral("list_id"),
                                                         value.description());
                            counts[*id] = row.value(1).integer().value_or(0);
                        });
    return counts;
}

std::vector<Subtask> subtasks(Database& database, const EntityID& of) {
    return fetch<Subtask>(database, QStringLiteral("item_id = ? AND deleted = 0"), QStringLiteral("sort, id"),
                          {of.string()});
}

std::vector<Reminder> reminders(Database& database, const EntityID& of) {
    return fetch<Reminder>(database, QStringLiteral("item_id = ? AND deleted = 0"), QStringLiteral("id"),
                           {of.string()});
}

std::vector<DayOff> daysOff(Database& database, const LocalDate& from, const LocalDate& through) {
    return fetch<DayOff>(database, QStringLiteral("date >= ? AND date <= ? AND deleted = 0"),
                         QStringLiteral("date, id"), {from.toString(), through.toString()});
}

}  // namespace tavlin::Queries
