#pragma once

#include "app/time_texts.h"
#include "records/attachment.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"
#include "scheduling/rrule.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

// What one row of an item shows, worked out from its occurrence alone: the done control, the second line,
// the icon cluster and the row's done action. Rows hold no state; every list of items (today, inbox, the
// day of the month view, a user list, all notes) draws its rows from these.
namespace ItemRow {

// The form of the second line, chosen by the list: `time` (the time of a timed entry), `dateTime` (day and
// month, with the time of a timed entry), `created` (when the entry was created).
enum class Detail { time, dateTime, created };

// The colour a symbol is drawn in: the secondary text colour or one of the palette's kind colours.
enum class Tint { secondary, note, accent, event, ok };

struct Symbol {
    QString name;  // symbol name, looked up in the icon table
    Tint tint = Tint::secondary;
    QString accessibleName;  // empty: hidden from accessibility
    bool operator==(const Symbol&) const = default;
};

// A series row stands for a repeating item as a whole (a rule and no original start): it has no done control.
bool isSeriesRow(const Occurrence& occurrence);

// The done control: "repeat.circle" for a series row (does nothing), else "checkmark.circle.fill" in the
// done colour for a done entry and "circle" for an open one, with the label of its action.
Symbol doneControl(const Occurrence& occurrence);
// Whether the done control is a button.
bool hasDoneButton(const Occurrence& occurrence);

// " · " and the duration text for a task with a duration; empty for anything else.
QString durationSuffix(const Item& item, const TextContext& context);

// Writes the one-line summary of a repeat rule from the series' first day, in the row's language and calendar;
// the shell sets the schedule editors' summary at start-up. Without one, a series row has no second line.
using RepeatSummary = std::function<QString(const RRule& rule, const LocalDate& start, const TextContext& context)>;
void setRepeatSummary(RepeatSummary summary);

// The second line for the list's detail; empty when the row has none.
QString subtitle(const Occurrence& occurrence, Detail detail, const TextContext& context);

// The icon cluster: one symbol per attachment kind (in the given order), the repeat mark of an item with a rule,
// then the kind symbol.
std::vector<Symbol> icons(const Occurrence& occurrence, const std::vector<AttachmentKind>& attachmentKinds);

// The row's done action (the swipe action of touch screens, here a hover button, a menu entry and a key):
// "Сделано" / "Вернуть"; none for a series row.
struct DoneAction {
    QString title;
    QString symbol;
    bool operator==(const DoneAction&) const = default;
};
std::optional<DoneAction> doneAction(const Occurrence& occurrence);

}  // namespace ItemRow

}  // namespace tavlin
