#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

#include "db/database.h"
#include "records/item.h"
#include "records/occurrence_exception.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"

namespace tavlin {

// The column forms of the record tables: how a record's JSON form (whose keys are the column names)
// becomes the values of its row and back. Instants are "yyyy-MM-dd HH:mm:ss.SSS" text in UTC, truth
// values 0 and 1, JSON values JSON text; everything else is stored as itself.
struct ColumnInfo {
    enum class Form { Text, Integer, Real, Boolean, DateTime, Json };
    QString name;
    Form form = Form::Text;
};

namespace RowCoding {

// The columns of a table, in table order, with their forms (from the declared column types).
std::vector<ColumnInfo> columns(Database& database, const QString& table);

// The record's JSON object of one row; throws ValueMismatchError for a value that does not read.
QJsonObject read(const Row& row, const std::vector<ColumnInfo>& columns);
// The item of a row of the item table read straight from its columns, without a JSON object: the
// same item as read() and Item::fromJSON give. Absent for anything out of the ordinary (another
// column set, a value of another storage class, a text that does not decode), which the JSON path
// then reads or reports with its own errors.
std::optional<Item> readItem(const Row& row, const std::vector<ColumnInfo>& columns);
// The rows of a statement whose columns are exactly the item table's, in table order (SELECT *):
// their values are read by position. Found once per statement from its first row.
struct ItemLayout {};
std::optional<ItemLayout> itemLayout(const Row& row, const std::vector<ColumnInfo>& columns);
std::optional<Item> readItem(const Row& row, const ItemLayout& layout);
// A text that repeats from row to row of one statement: a row whose column has the bytes of the last
// one read takes the same string (one copy for all the rows that have it). Start with it empty.
struct RepeatedText {
    QByteArray bytes;
    QString text;
    bool read = false;
};
// The item's: its zone name.
struct RepeatedTexts {
    RepeatedText zone;
};
std::optional<Item> readItem(const Row& row, const ItemLayout& layout, RepeatedTexts& repeated);
// The rows of a statement that has the occurrence table's columns (under their names, anywhere
// among its columns): their values are read by position, found once per statement from its first
// row. Absent, like readItem, for anything out of the ordinary.
struct ExceptionLayout {
    int positions[12];
};
std::optional<ExceptionLayout> exceptionLayout(const Row& row, const std::vector<ColumnInfo>& columns);
std::optional<OccurrenceException> readOccurrenceException(const Row& row, const ExceptionLayout& layout);
// The same for the reminder table's columns.
struct ReminderLayout {
    int positions[7];
};
std::optional<ReminderLayout> reminderLayout(const Row& row, const std::vector<ColumnInfo>& columns);
std::optional<Reminder> readReminder(const Row& row, const ReminderLayout& layout);
// The same for the alert status table's columns, whose device, channel and reason repeat from row to row.
struct AlertStatusLayout {
    int positions[10];
};
std::optional<AlertStatusLayout> alertStatusLayout(const Row& row, const std::vector<ColumnInfo>& columns);
struct RepeatedStatusTexts {
    RepeatedText device, channel, reason;
};
std::optional<ReminderAlertStatus> readAlertStatus(const Row& row, const AlertStatusLayout& layout,
                                                   RepeatedStatusTexts& repeated);
// The column value of one member of a record's JSON object (undefined and null give NULL).
DatabaseValue write(const QJsonValue& value, const ColumnInfo& column);

// Item rows written straight from the item's fields, for a table whose columns are exactly the item
// table's (isItemTable): the same stored values as write() gives for each member of the item's JSON
// form, and the same EncodingError for an instant that has none.
bool isItemTable(const std::vector<ColumnInfo>& columns);
void insertItem(Database& database, const Item& item);
void updateItem(Database& database, const Item& item);
// Whether the item's row reads back as the same replicated values: its instants have a column form,
// its texts hold no lone surrogate (UTF-8 has none), its date reads back and its whole numbers are
// held exactly by a double. Then the item itself can stand for its row just written.
bool itemReadsBack(const Item& item);

// Instant texts: ISO 8601 (2025-01-31T08:05:09.250Z) <-> column form (2025-01-31 08:05:09.250).
std::optional<QString> columnDateText(const QString& iso);
std::optional<QString> isoDateText(const QString& column);
// The column form of an instant, as columnDateText gives it for the instant's JSON text; the JSON
// coder's EncodingError when the instant has none.
QString columnInstant(Instant instant);

}  // namespace RowCoding

}  // namespace tavlin
