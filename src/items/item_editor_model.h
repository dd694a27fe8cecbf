#pragma once

#include "app/app_model.h"
#include "app/store_observation.h"
#include "records/calendar.h"
#include "scheduling/rrule.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The edited date, time and duration of an item: its timing (none, a whole day or an instant in a zone) and a
// duration that the schedule fields offer for a task with a time (60 minutes when the item has none).
struct EditorSchedule {
    ItemTiming timing;
    int64_t durationMin = 60;

    static EditorSchedule of(const Item& item) { return {item.timing, item.durationMin.value_or(60)}; }
    bool hasDate() const { return !timing.isNone(); }
    bool hasTime() const { return timing.asAt() != nullptr; }
    bool operator==(const EditorSchedule&) const = default;
};

// The one editor of an item, opened on an occurrence (for an occurrence of a series, with its original
// start); shown as a sheet or in the inspector pane. It holds the edits, decides what Save writes (a field
// merge onto the item as stored at the moment of writing, a move of one occurrence or of the whole series
// after asking, or a new repeat rule), and runs the actions that write at once: the done mark, delete, skip
// and the subtask rows. The sections of other parts of the application (schedule fields, repeat, conflicts,
// reminders, attachments, list picker) edit it through its setters. It asks its host to close through
// `closeRequested`; tasks that finish after it is gone touch nothing. GUI thread only.
class ItemEditorModel : public QObject {
    Q_OBJECT
public:
    enum class Scope { once, series };

    ItemEditorModel(AppModel* model, Occurrence occurrence, bool inspector, QObject* parent = nullptr);

    // The calendar of "the current calendar" (the system's by default; tests fix one).
    void setCalendar(std::function<Calendar()> calendar) { calendar_ = std::move(calendar); }
    Calendar calendar() const { return calendar_(); }

    // The application model the editor writes through (null once it is gone).
    AppModel* appModel() const { return model_; }
    const Occurrence& occurrence() const { return occurrence_; }
    // The item in the state of the occurrence the editor was opened on.
    const Item& item() const { return item_; }
    bool isInspector() const { return inspector_; }
    // Whether the stored item repeats, and whether the editor was opened on one occurrence of it.
    bool isRepeating() const { return item().rrule.has_value(); }
    bool hasOriginalStart() const { return occurrence_.original.has_value(); }

    // Observes the lists, the item's subtasks and its attachments while started.
    void start();
    void stop();

    // --- edited fields ---
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    ItemKind kind() const { return kind_; }
    void setKind(ItemKind kind);
    const std::optional<EntityID>& listId() const { return listId_; }
    void setListId(const std::optional<EntityID>& listId);
    const EditorSchedule& schedule() const { return schedule_; }
    const EditorSchedule& initialSchedule() const { return initialSchedule_; }
    void setSchedule(const EditorSchedule& schedule);
    // The edited repeat rule (none: no repetition), as the repeat section builds it for the current start.
    const std::optional<RRule>& repeatRule() const { return repeatRule_; }
    const std::optional<RRule>& initialRepeatRule() const { return initialRepeatRule_; }
    void setRepeatRule(const std::optional<RRule>& rule);
    // The day a repeat starts from: the edited date's day in the current calendar.
    std::optional<LocalDate> repeatStart() const;
    const QString& newSubtask() const { return newSubtask_; }
    void setNewSubtask(const QString& text);

    // --- what the store delivers ---
    const std::vector<TavlinList>& lists() const { return lists_; }
    const std::vector<Subtask>& subtasks() const { return subtasks_; }
    const std::vector<Attachment>& attachments() const { return attachments_; }
    void applyLists(const std::vector<TavlinList>& lists);
    void applySubtasks(const std::vector<Subtask>& subtasks);
    void applyAttachments(const std::vector<Attachment>& attachments);

    // --- derived ---
    bool canSave() const;
    bool isDirty() const;
    // The duration Save writes: the edited one for a task with a time, else none.
    std::optional<int64_t> editedDuration() const;
    // The zone of the edited series: none without a time; the zone of the edited instant (or the current one).
    std::optional<QTimeZone> seriesZone() const;

    // --- what the form shows (from the stored item; only the edited done mark and date also steer it) ---
    bool showsDoneSwitch() const { return !isRepeating() || hasOriginalStart(); }
    QString doneSwitchLabel() const;
    bool isDone() const { return done_; }
    bool showsRepeatSection() const { return schedule_.hasDate(); }
    bool showsRescheduleButton() const;
    QString deleteLabel() const;
    bool deleteAsks() const { return isRepeating(); }
    // Whether the delete question offers "Пропустить только этот раз".
    bool deleteOffersSkip() const { return hasOriginalStart(); }
    // The conflict interval: a task with a date, a time and at least one minute.
    std::optional<std::pair<Instant, Instant>> conflictInterval() const;

    // --- dialogs the form shows while their flag is set ---
    bool isAskingScope() const { return askingScope_; }
    bool isConfirmingDelete() const { return confirmDelete_; }
    bool isConfirmingDiscard() const { return confirmingDiscard_; }
    bool isRescheduling() const { return rescheduling_; }
    void setRescheduling(bool on);
    // The reschedule sheet applied its move (after running writeEdits()): the editor closes.
    void rescheduleApplied();
    void dismissScope();
    void dismissDelete();
    void dismissDiscard();

    // --- actions ---
    // Save: writes the edits (or asks the scope question for a moved occurrence and writes nothing).
    void save() { saveThen({}); }
    // Save, and tell `done` whether the edits were written: true once they are (the editor has then asked to
    // close), false when nothing is written (nothing can be saved, the write failed, the scope question was
    // dismissed).
    void saveThen(std::function<void(bool saved)> done);
    // The answers of the scope question.
    void commit(Scope scope);
    // The store operation that writes title, text, kind and list as far as they differ from the values the
    // editor opened with onto the item as stored then, and applies `extra`; it leaves the inbox when this edit
    // gave the item a timing or a list.
    StoreOperation writeEdits(std::function<void(Item&)> extra = {}) const;
    // The done switch: shown at once, written at once (the occurrence's or the item's), put back on failure.
    void setDone(bool done);
    // The delete button: deletes at once, or asks first for a repeating item.
    void requestDelete();
    void deleteNow();
    void skipOccurrence();
    // The add field: a new subtask from the typed text (trimmed; nothing for blank text).
    void addSubtask();

    // Subtask rows.
    void toggleSubtask(const EntityID& id);
    // Commits a row's typed title; returns the text the row's field should show afterwards.
    QString commitSubtaskTitle(const EntityID& id, const QString& typed);
    // Deletes the subtasks at the given rows, in row order, stopping at the first failure.
    void deleteSubtasks(const std::set<int>& rows);

    // Closing: the sheet's Cancel (asks first when dirty), the discard answer, the inspector's Cancel.
    void cancel();
    void discard();

Q_SIGNALS:
    void changed();  // any edited field, flag or delivered value
    void dirtyChanged(bool dirty);
    void closeRequested();

private:
    void touched();
    void finish(StoreOperation operation);
    void close();

    QPointer<AppModel> model_;
    Occurrence occurrence_;
    Item item_;
    bool inspector_;
    std::function<Calendar()> calendar_;

    QString title_;
    QString text_;
    ItemKind kind_;
    bool done_;
    EditorSchedule schedule_;
    EditorSchedule initialSchedule_;
    std::optional<RRule> repeatRule_;
    std::optional<RRule> initialRepeatRule_;
    std::optional<EntityID> listId_;
    QString newSubtask_;

    std::vector<TavlinList> lists_;
    std::vector<Subtask> subtasks_;
    std::vector<Attachment> attachments_;

    bool confirmDelete_ = false;
    bool rescheduling_ = false;
    bool askingScope_ = false;
    bool confirmingDiscard_ = false;
    bool lastDirty_ = false;
    std::function<void(bool)> saved_;  // the caller of a save that has not written yet

    StoreObservation<std::vector<TavlinList>> listsObservation_;
    StoreObservation<std::vector<Subtask>> subtasksObservation_;
    StoreObservation<std::vector<Attachment>> attachmentsObservation_;
};

}  // namespace tavlin
