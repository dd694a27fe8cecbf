/*
 * Registers factories that build the item editor's schedule widgets on demand. The schedule,
 * repeat and conflict factories go through sectionsOf, so whichever runs first creates the shared
 * sections and the others find them again. Edits flow from the sections to the editor model by
 * signal, and the editor's kind flows back the same way. The reschedule sheet is separate and
 * works from the occurrence and the editor's written edits.
 */
#include "schedule_editors/item_editor_schedule.h"

#include "items/item_editor_model.h"
#include "items/item_editor_sections.h"
#include "schedule_editors/conflict_section.h"
#include "schedule_editors/editor_schedule_sections.h"
#include "schedule_editors/repeat_section.h"
#include "schedule_editors/reschedule_sheet.h"
#include "schedule_editors/schedule_fields.h"

#include <QDateTime>
#include <QPointer>

namespace tavlin {

namespace {

Instant systemNow() {
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// The sections of one editor, made with its first section and owned by the editor model.
EditorScheduleSections& sectionsOf(ItemEditorModel& editor, const std::function<Instant()>& clock) {
    // The object name is the lookup key: it must match the name set below, or each place would get
    // its own sections and their drafts would drift apart.
    const QString name = QStringLiteral("scheduleSections");
    if (auto* existing = editor.findChild<EditorScheduleSections*>(name, Qt::FindDirectChildrenOnly)) return *existing;
    const Item& item = editor.item();
    EditorScheduleSections::Entry entry{item.timing, item.durationMin, item.rrule, editor.kind(),
                                        editor.occurrence().id()};
    auto* sections = new EditorScheduleSections(std::move(entry), clock, editor.calendar(), &editor);
    sections->setObjectName(name);
    // The handlers check this pointer because a signal could arrive while the editor is being torn
    // down.
    QPointer<ItemEditorModel> host(&editor);
    QObject::connect(sections, &EditorScheduleSections::scheduleChanged, &editor, [host, sections] {
        if (host) host->setSchedule(EditorSchedule{sections->timing(), sections->durationMin()});
    });
    QObject::connect(sections, &EditorScheduleSections::repeatChanged, &editor, [host, sections] {
        if (!host) return;
        const auto edited = sections->editedRule();
        // No edited rule means the stored one stands, so undoing a repeat edit puts the initial
        // rule back in the editor.
        host->setRepeatRule(edited ? *edited : host->initialRepeatRule());
    });
    // This also fires for changes the sections caused themselves; setKind returns at once when the
    // kind is the same, which stops the loop.
    QObject::connect(&editor, &ItemEditorModel::changed, sections, [host, sections] {
        if (host) sections->setKind(host->kind());
    });
    return *sections;
}

}  // namespace

void provideScheduleSections(std::function<Instant()> clock) {
    if (!clock) clock = systemNow;
    ItemEditorSections::provide(ItemEditorSlot::schedule,
                                [clock](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
                                    return new ScheduleFields(&sectionsOf(editor, clock).fields(), parent);
                                });
    ItemEditorSections::provide(ItemEditorSlot::repeat, [clock](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
        return new RepeatSection(&sectionsOf(editor, clock).repeat(), parent);
    });
    ItemEditorSections::provide(ItemEditorSlot::conflicts,
                                [clock](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
                                    EditorScheduleSections& sections = sectionsOf(editor, clock);
                                    // Started here rather than in sectionsOf, so building only the
                                    // other places does not begin the observation.
                                    sections.observeBusy(editor.appModel());
                                    return new ConflictSection(&sections.conflicts(), &sections.fields(), parent);
                                });
    ItemEditorSections::provideReschedule([clock](ItemEditorModel& editor, QWidget* parent) -> QDialog* {
        QPointer<ItemEditorModel> host(&editor);
        // The editor's unsaved edits are written in the move's operation; after the move the editor closes.
        return new RescheduleSheet(
            editor.appModel(), editor.occurrence(), editor.writeEdits(),
            [host] {
                // The sheet may outlive the editor, in which case there is nothing left to notify.
                if (host) host->rescheduleApplied();
            },
            clock, editor.calendar(), parent);
    });
}

}  // namespace tavlin
