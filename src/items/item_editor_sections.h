#pragma once

#include <QWidget>

#include <functional>

class QDialog;

namespace tavlin {

class ItemEditorModel;

// The places in the item editor's form that other parts of the application fill: the attachments, the date,
// time and duration fields, the repeat rule, the conflict warning, the reminders with their trigger rows and
// the list picker. Each is a widget made for one editor, which reads and edits it through ItemEditorModel's
// getters, setters and `changed` signal. A place whose maker is not registered stays empty.
enum class ItemEditorSlot { attachments, schedule, repeat, conflicts, reminders, listPicker };

namespace ItemEditorSections {

using Maker = std::function<QWidget*(ItemEditorModel& editor, QWidget* parent)>;
// The reschedule sheet for the editor's occurrence: it runs the editor's `writeEdits()` before its move and
// closes the editor after it.
using RescheduleMaker = std::function<QDialog*(ItemEditorModel& editor, QWidget* parent)>;

void provide(ItemEditorSlot slot, Maker maker);
void provideReschedule(RescheduleMaker maker);
// The registered maker, or an empty function.
Maker maker(ItemEditorSlot slot);
RescheduleMaker rescheduleMaker();

}  // namespace ItemEditorSections

}  // namespace tavlin
