#pragma once

#include "entry/entry_draft.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "schedule_editors/repeat_draft.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavlin {

// The one value of a new entry a chip editor edits.
enum class ChipEditorTarget { date, time, duration, repeat, title };
QString toText(ChipEditorTarget target);  // "date", "time", "duration", "repeat", "title"
std::optional<ChipEditorTarget> chipEditorTargetFromText(const QString& text);
// The editor's title: "День", "Время", "Длительность", "Повтор", "Заголовок" (a key of the string table).
const char* chipEditorTitleKey(ChipEditorTarget target);

// The state of one chip editor: loaded from the draft's current resolution, edited by the editor's control and
// written back as the person's override on "Готово" only. A plain value; instants and the calendar are passed in.
struct ChipEditorState {
    ChipEditorTarget target = ChipEditorTarget::title;
    Instant date;  // the day picker's day, or today's instant at the time picker's hour and minute
    int minutes = 60;
    RepeatDraft repeatDraft;
    QString title;

    // The editor for `target` showing what `resolved` holds (today, 09:00 and 60 minutes where it holds nothing).
    static ChipEditorState load(ChipEditorTarget target, const EntryDraft::Resolved& resolved, Instant now,
                                const Calendar& calendar);
    // The day a repeat is read and written against: the resolved day, or today.
    static LocalDate repeatStart(const EntryDraft::Resolved& resolved, Instant now, const Calendar& calendar);

    // Writes the edited value into the draft as an override (a repeat of "never" also switches the repeat off).
    void apply(EntryDraft& draft, const EntryDraft::Resolved& resolved, Instant now, const Calendar& calendar) const;

    // The durations offered: 15 to 240 minutes, with the current value added in sorted place when missing.
    std::vector<int> durationOptions() const;
};

// Today's instant at a wall time: the next existing time for one a clock change skips, the first of two for one
// it repeats; `fallback` when the calendar cannot form it.
Instant todayAt(const ClockTime& time, Instant now, const Calendar& calendar, Instant fallback);

}  // namespace tavlin
