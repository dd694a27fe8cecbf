#pragma once

#include "app/time_texts.h"
#include "entry/capture/chip_editor_model.h"
#include "entry/entry_draft.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavlin {

// The look of one chip: accent and alarm capsules are tinted, a plain one is outlined.
enum class ChipStyle { accent, alarm, plain };

// One chip of the row under the phrase: what the sheet understood, with what its menu offers.
struct EntryChip {
    enum class Role { day, time, duration, kind, repeat, alert, title };
    Role role = Role::title;
    QString icon;  // a symbol name of the view kit's table
    QString text;
    ChipStyle style = ChipStyle::accent;
    bool removable = false;  // the menu offers "Убрать"

    // The component "Убрать" switches off (day, time, duration and repeat chips).
    std::optional<PhraseComponent> component() const;
    // The editor "Изменить…" opens (day, time, duration and repeat chips; the title chip's own entry).
    std::optional<ChipEditorTarget> editorTarget() const;

    bool operator==(const EntryChip&) const = default;
};

namespace EntryChips {

// The chips of a resolution, in their fixed order (day, time, duration, kind, repeat, alert, title), each
// left out when it has nothing to show. `now` decides "today" and "tomorrow"; the context's calendar is the
// device's and its locale the chosen language's.
std::vector<EntryChip> chips(const EntryDraft::Resolved& resolved, Instant now, const TextContext& context);

// "Сегодня"; "Завтра, 10 мар."; otherwise "пт, 13 мар.": never the year.
QString dayText(const LocalDate& day, Instant now, const TextContext& context);
// The time of day as the locale writes short times.
QString clockText(const ClockTime& time, Instant now, const TextContext& context);
// The day a series starting on `day` first occurs (the repeat chip summarises the rule from there).
LocalDate firstDay(const RRule& rule, const LocalDate& day, const Calendar& calendar);
// "Заметка во входящие", "Напоминание", "Задача в календаре".
QString kindText(ItemKind kind);
QString kindIcon(ItemKind kind);  // "note.text", "bell", "calendar"
// The kind menu's option texts: "Заметка", "Напоминание", "Задача".
QString kindOptionText(ItemKind kind);

}  // namespace EntryChips

}  // namespace tavlin
