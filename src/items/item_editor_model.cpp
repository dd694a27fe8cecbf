/*
 * Keeps the edits of one item beside the values it was opened with, and turns the differences into
 * store operations that run through the application model. Setters go through touched(), which
 * announces the change and tracks whether the form is dirty. A save starts in saveThen(), which
 * either hands an operation to finish() or raises the scope question, to be answered by commit()
 * or dismissScope(). The caller's callback waits in saved_ during that time, and whoever ends the
 * save takes it out and calls it. Operations carry copies of the edits and coroutines hold guarded
 * pointers, so both can outlive the editor.
 */
#include "items/item_editor_model.h"

#include "app/localized.h"
#include "db/store_error.h"
#include "scheduling/recurrence.h"
#include "store/field_edits.h"

#include <QCoroTask>

#include <algorithm>
#include <utility>

namespace tavlin {

// The members initialise in the order the header declares them: occurrence_ is filled before item_
// and the fields read it, and schedule_ before initialSchedule_ copies it. The schedule comes from
// the item as the occurrence shows it, while title, text, kind and list come from the stored item.
ItemEditorModel::ItemEditorModel(AppModel* model, Occurrence occurrence, bool inspector, QObject* parent)
    : QObject(parent),
      model_(model),
      occurrence_(std::move(occurrence)),
      item_(occurrence_.item()),
      inspector_(inspector),
      calendar_([] { return Calendar::system(); }),
      title_(occurrence_.stored().title),
      text_(occurrence_.stored().body),
      kind_(occurrence_.stored().kind),
      done_(occurrence_.status() == ItemStatus::done),
      schedule_(EditorSchedule::of(item_)),
      initialSchedule_(schedule_),
      listId_(occurrence_.stored().listId),
      listsObservation_(model, this, [this](const std::vector<TavlinList>& lists) { applyLists(lists); }),
      subtasksObservation_(model, this, [this](const std::vector<Subtask>& subtasks) { applySubtasks(subtasks); }),
      attachmentsObservation_(model, this,
                              [this](const std::vector<Attachment>& attachments) { applyAttachments(attachments); }) {
    // Both rules start equal, so the form opens clean and a save sees a repeat change only after
    // an edit to the rule or the loss of the date.
    if (occurrence_.stored().rrule) initialRepeatRule_ = RRule::fromString(*occurrence_.stored().rrule);
    repeatRule_ = initialRepeatRule_;
}

void ItemEditorModel::start() {
    const EntityID id = item().id;
    // The lists do not depend on the item, so this observation passes a constant where the other
    // two pass the item's id.
    listsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeLists(std::move(executor), std::move(onValue), std::move(onError));
        });
    subtasksObservation_.observe(
        id.string(), [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeSubtasks(id, std::move(executor), std::move(onValue), std::move(onError));
        });
    attachmentsObservation_.observe(
        id.string(), [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeAttachments(id, std::move(executor), std::move(onValue), std::move(onError));
        });
}

void ItemEditorModel::stop() {
    listsObservation_.stop();
    subtasksObservation_.stop();
    attachmentsObservation_.stop();
}

// --- edited fields --------------------------------------------------------------------------------------

void ItemEditorModel::touched() {
    Q_EMIT changed();
    // dirtyChanged goes out only when the answer flips: typing three letters into a clean title
    // emits changed() three times and dirtyChanged(true) once, and restoring the old title emits
    // dirtyChanged(false).
    const bool dirty = isDirty();
    if (dirty != lastDirty_) {
        lastDirty_ = dirty;
        Q_EMIT dirtyChanged(dirty);
    }
}

void ItemEditorModel::setTitle(const QString& title) {
    // An equal value stops here, as in the other setters, so a form that writes back what it has
    // just been shown does not set off another round of changed().
    if (title == title_) return;
    title_ = title;
    touched();
}

void ItemEditorModel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    touched();
}

void ItemEditorModel::setKind(ItemKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    touched();
}

void ItemEditorModel::setListId(const std::optional<EntityID>& listId) {
    if (listId == listId_) return;
    listId_ = listId;
    touched();
}

void ItemEditorModel::setSchedule(const EditorSchedule& schedule) {
    if (schedule == schedule_) return;
    schedule_ = schedule;
    touched();
}

void ItemEditorModel::setRepeatRule(const std::optional<RRule>& rule) {
    if (rule == repeatRule_) return;
    repeatRule_ = rule;
    touched();
}

// A timed start is placed on a day by the current calendar, not by the zone stored with it: 22:30
// UTC gives the next day when the calendar is at UTC+3.
std::optional<LocalDate> ItemEditorModel::repeatStart() const {
    if (const auto* day = schedule_.timing.asAllDay()) return day->date;
    if (const auto* at = schedule_.timing.asAt()) return LocalDate::fromInstant(at->instant, calendar());
    return std::nullopt;
}

void ItemEditorModel::setNewSubtask(const QString& text) {
    if (text == newSubtask_) return;
    newSubtask_ = text;
    touched();
}

// Delivered values emit changed() directly instead of going through touched(), because isDirty()
// does not look at them.
void ItemEditorModel::applyLists(const std::vector<TavlinList>& lists) {
    lists_ = lists;
    Q_EMIT changed();
}

void ItemEditorModel::applySubtasks(const std::vector<Subtask>& subtasks) {
    subtasks_ = subtasks;
    Q_EMIT changed();
}

void ItemEditorModel::applyAttachments(const std::vector<Attachment>& attachments) {
    attachments_ = attachments;
    Q_EMIT changed();
}

// --- derived --------------------------------------------------------------------------------------------

bool ItemEditorModel::canSave() const {
    return !title_.trimmed().isEmpty();
}

// The title is compared untrimmed, so a trailing space already counts as an edit. The done mark is
// left out because setDone() writes it at once, while a half-typed subtask counts because closing
// would lose it.
bool ItemEditorModel::isDirty() const {
    const Item& stored = item();
    return title_ != stored.title || text_ != stored.body || kind_ != stored.kind || listId_ != stored.listId ||
           schedule_ != initialSchedule_ || repeatRule_ != initialRepeatRule_ || !newSubtask_.isEmpty();
}

// The schedule keeps its minutes even when they do not apply here, so switching a task to another
// kind and back brings the same duration back.
std::optional<int64_t> ItemEditorModel::editedDuration() const {
    if (kind_ == ItemKind::task && schedule_.hasTime()) return schedule_.durationMin;
    return std::nullopt;
}

std::optional<QTimeZone> ItemEditorModel::seriesZone() const {
    const auto* at = schedule_.timing.asAt();
    if (!at) return std::nullopt;
    // A zone name that cannot be resolved falls back to the current calendar's zone, so a timed
    // schedule still yields a zone.
    if (auto zone = Calendar::zoneNamed(at->timeZone)) return zone;
    return calendar().timeZone();
}

QString ItemEditorModel::doneSwitchLabel() const {
    return hasOriginalStart() ? localized("Сделано (этот раз)") : localized("Сделано");
}

bool ItemEditorModel::showsRescheduleButton() const {
    // The date tested is the one the editor opened with, not the edited one. A repeating item
    // needs an original start, since otherwise there is no single occurrence to move.
    return !done_ && !item().timing.isNone() && (!isRepeating() || hasOriginalStart());
}

QString ItemEditorModel::deleteLabel() const {
    return isRepeating() ? localized("Удалить…") : localized("Удалить запись");
}

std::optional<std::pair<Instant, Instant>> ItemEditorModel::conflictInterval() const {
    const auto* at = schedule_.timing.asAt();
    if (kind_ != ItemKind::task || !at || schedule_.durationMin < 1) return std::nullopt;
    // Minutes become seconds: a duration of 90 puts the end 5400 seconds after the start.
    return std::pair{at->instant, at->instant + static_cast<double>(schedule_.durationMin) * 60.0};
}

// --- dialogs --------------------------------------------------------------------------------------------

void ItemEditorModel::setRescheduling(bool on) {
    if (on == rescheduling_) return;
    rescheduling_ = on;
    Q_EMIT changed();
}

void ItemEditorModel::rescheduleApplied() {
    setRescheduling(false);
    close();
}

void ItemEditorModel::dismissScope() {
    askingScope_ = false;
    Q_EMIT changed();
    // The callback is taken out of saved_ before it runs, so it is called once and may itself
    // start another save. It runs last because it may take the editor away.
    if (std::function<void(bool)> done = std::exchange(saved_, {})) done(false);
}

void ItemEditorModel::dismissDelete() {
    confirmDelete_ = false;
    Q_EMIT changed();
}

void ItemEditorModel::dismissDiscard() {
    confirmingDiscard_ = false;
    Q_EMIT changed();
}

// --- saving ---------------------------------------------------------------------------------------------

namespace {

// The duration the editor opened with, as Save would have written it: the schedule's for a stored task with
// a time, else none. A duration equal to it was not changed by the person, whatever the stored value.
std::optional<int64_t> openedDuration(const Item& item, const EditorSchedule& initial) {
    // Example: a timed task stored without a duration opens showing 60. Save compares 60 with this
    // 60, sees no change and leaves the stored duration empty instead of writing the default.
    if (item.kind == ItemKind::task && initial.hasTime()) return initial.durationMin;
    return std::nullopt;
}

}  // namespace

// The operation captures copies and not the editor, which may be gone when it runs. Comparing with
// the opening values makes this a merge: if only the text was edited, a title changed elsewhere in
// the meantime survives.
StoreOperation ItemEditorModel::writeEdits(std::function<void(Item&)> extra) const {
    const EntityID id = item().id;
    const QString title = title_.trimmed();
    const Item snapshot = item();
    const QString text = text_;
    const ItemKind kind = kind_;
    const std::optional<EntityID> listId = listId_;
    return [id, title, snapshot, text, kind, listId, extra](const TavlinStore& store) {
        FieldEdits::editItem(store, id, [&](Item& stored) {
            const Item before = stored;
            // An empty title is skipped here as well, because the reschedule path runs this
            // operation without passing through the canSave() check in saveThen().
            if (!title.isEmpty() && title != snapshot.title) stored.title = title;
            if (text != snapshot.body) stored.body = text;
            if (kind != snapshot.kind) stored.kind = kind;
            if (listId != snapshot.listId) stored.listId = listId;
            // This must run before the inbox check below, so that a timing set by `extra` counts
            // as placing the item.
            if (extra) extra(stored);
            // Leaving the inbox is this edit's doing only when it gave the item its timing or list.
            const bool placed = stored.timing != before.timing || stored.listId != before.listId;
            // Taking away the list of an item without timing is a change too, but leaves it with
            // neither, so the inbox flag stays as it was.
            if (placed && (!stored.timing.isNone() || stored.listId)) stored.inInbox = false;
        });
    };
}

void ItemEditorModel::saveThen(std::function<void(bool saved)> done) {
    if (!canSave()) {
        if (done) done(false);
        return;
    }
    // Kept in the editor because the scope question may put the write off; finish() or
    // dismissScope() picks it up later.
    saved_ = std::move(done);
    const Item& stored = item();
    const std::optional<int64_t> duration = editedDuration();
    // Turning a timed task into another kind also counts: the edited duration becomes none while
    // the opened one was, say, 60, so none is written.
    const bool durationChanged = duration != openedDuration(stored, initialSchedule_);
    // A repeating item that lost its date counts as a repeat change even if the rule was not
    // touched, since a rule needs a start; the rule is then dropped below.
    const bool repeatChanged = repeatRule_ != initialRepeatRule_ || (stored.rrule && !schedule_.hasDate());
    const bool timeChanged = schedule_.timing != stored.timing || durationChanged;
    const ItemTiming timing = schedule_.timing;

    if (!repeatChanged) {
        // Nothing is written yet, not even the title: commit() writes all the edits together once
        // the scope is known.
        if (timeChanged && hasOriginalStart()) {
            askingScope_ = true;
            Q_EMIT changed();
            return;
        }
        if (timeChanged) {
            finish(writeEdits([timing, duration, durationChanged](Item& item) {
                item.timing = timing;
                if (durationChanged) item.durationMin = duration;
            }));
            return;
        }
        finish(writeEdits());
        return;
    }

    // A repeat change applies to the item as a whole, so no scope is asked even when the editor
    // was opened on one occurrence.
    const std::optional<RRule> rule = schedule_.hasDate() ? repeatRule_ : std::nullopt;
    ItemTiming newTiming = timing;
    if (rule) {
        // The item is stored at the first occurrence the rule yields, which may differ from the
        // date entered; if there is none, the entered timing stays.
        if (auto first = Recurrence::firstOccurrence(*rule, timing, calendar())) newTiming = *first;
    }
    const std::optional<QString> ruleText = rule ? std::optional(rule->string()) : std::nullopt;
    finish(writeEdits([newTiming, duration, durationChanged, ruleText](Item& item) {
        item.timing = newTiming;
        if (durationChanged) item.durationMin = duration;
        item.rrule = ruleText;
        // A series starts open, as done marks then belong to its occurrences. Removing the rule
        // leaves the status alone.
        if (ruleText) {
            item.status = ItemStatus::open;
            item.doneAt.reset();
        }
    }));
}

void ItemEditorModel::commit(Scope scope) {
    askingScope_ = false;
    Q_EMIT changed();
    if (!occurrence_.original) return;
    const EntityID id = item().id;
    const OccurrenceStart original = *occurrence_.original;
    const ItemTiming to = schedule_.timing;
    const std::optional<int64_t> edited = editedDuration();
    // The store calls below take the duration itself, not a "changed" flag, so an untouched one is
    // passed as the item has it, possibly none, and not as the 60 the form shows.
    const std::optional<int64_t> duration =
        edited != openedDuration(item(), initialSchedule_) ? edited : item().durationMin;
    const Calendar calendar = this->calendar();
    StoreOperation edits = writeEdits();
    // The field edits and the move form one operation with one result. If the edits throw, the
    // move is not attempted. The captured values are all locals, so the editor itself is not
    // needed when this runs.
    finish([=](const TavlinStore& store) {
        edits(store);
        if (scope == Scope::once) {
            store.moveOccurrence(id, original, to, duration);
        } else {
            store.shiftSeries(id, original, to, duration, calendar);
        }
    });
}

void ItemEditorModel::finish(StoreOperation operation) {
    if (!model_) return;
    // The lambda captures nothing and takes parameters instead: a coroutine keeps its parameters
    // across co_await, whereas captures would die with the temporary lambda. The QPointer turns
    // null if the editor is deleted while the write runs.
    [](QPointer<ItemEditorModel> self, QPointer<AppModel> model, StoreOperation op) -> QCoro::Task<void> {
        const bool ok = co_await model->run(std::move(op));
        if (!self) co_return;
        // Moved to a local first, because close() may destroy the editor and saved_ with it.
        const std::function<void(bool)> done = std::exchange(self->saved_, {});
        if (ok) {
            // The typed subtask is added only after the edits are stored; after a failure it stays
            // in its field and the editor stays open.
            self->addSubtask();
            self->close();  // may take the editor away: nothing of it is touched after this
        }
        if (done) done(ok);
    }(this, model_, std::move(operation));
}

void ItemEditorModel::close() {
    Q_EMIT closeRequested();
}

// --- writes at once -------------------------------------------------------------------------------------

void ItemEditorModel::setDone(bool done) {
    if (!model_) return;
    // Remembered so that a failed write can put the switch back.
    const bool previous = done_;
    done_ = done;
    Q_EMIT changed();
    const EntityID id = item().id;
    StoreOperation write;
    // With an original start only that occurrence is marked; otherwise the mark goes to the item
    // itself.
    if (occurrence_.original) {
        const OccurrenceStart original = *occurrence_.original;
        write = [id, original, done](const TavlinStore& store) { store.setOccurrenceDone(id, original, done); };
    } else {
        write = [id, done](const TavlinStore& store) { store.setDone(id, done); };
    }
    [](QPointer<ItemEditorModel> self, QPointer<AppModel> model, StoreOperation op,
       bool previous) -> QCoro::Task<void> {
        const bool ok = co_await model->run(std::move(op));
        if (ok || !self) co_return;
        self->done_ = previous;
        Q_EMIT self->changed();
    }(this, model_, std::move(write), previous);
}

void ItemEditorModel::requestDelete() {
    if (deleteAsks()) {
        confirmDelete_ = true;
        Q_EMIT changed();
        return;
    }
    deleteNow();
}

void ItemEditorModel::deleteNow() {
    confirmDelete_ = false;
    if (!model_) return;
    [](QPointer<ItemEditorModel> self, QPointer<AppModel> model, EntityID id, QString title) -> QCoro::Task<void> {
        // This names the item and no occurrence, so a repeating item goes with its whole series;
        // skipOccurrence() is the way to drop a single one.
        const bool ok = co_await model->deleteItem(id, title);
        if (ok && self) self->close();
    }(this, model_, item().id, item().title);
}

void ItemEditorModel::skipOccurrence() {
    confirmDelete_ = false;
    // Without an original start there is no occurrence to skip, and nothing is written.
    if (!model_ || !occurrence_.original) return;
    const EntityID id = item().id;
    const OccurrenceStart original = *occurrence_.original;
    [](QPointer<ItemEditorModel> self, QPointer<AppModel> model, StoreOperation op) -> QCoro::Task<void> {
        const bool ok = co_await model->run(std::move(op));
        if (ok && self) self->close();
    }(this, model_, [id, original](const TavlinStore& store) { store.skipOccurrence(id, original); });
}

void ItemEditorModel::addSubtask() {
    const QString title = newSubtask_.trimmed();
    if (title.isEmpty()) return;
    // Cleared before the write so the field is ready for the next entry; touched() then lets the
    // form become clean again if this text was its only edit.
    newSubtask_.clear();
    touched();
    if (!model_) return;
    int64_t sort = 0;
    // The new row goes after the last: sort values 0, 1 and 5 give 6, and an empty list gives 0.
    for (const Subtask& subtask : subtasks_) sort = std::max(sort, subtask.sort + 1);
    const EntityID itemId = item().id;
    model_->perform([itemId, title, sort](const TavlinStore& store) {
        const Instant now = store.now();
        Subtask subtask;
        subtask.id = EntityID::generate(now);
        subtask.itemId = itemId;
        subtask.title = title;
        subtask.sort = sort;
        subtask.updatedAt = now;
        store.createSubtask(subtask);
    });
}

void ItemEditorModel::toggleSubtask(const EntityID& id) {
    const auto found = std::find_if(subtasks_.begin(), subtasks_.end(), [&](const Subtask& s) { return s.id == id; });
    if (found == subtasks_.end() || !model_) return;
    // The target state is fixed now from the row as last delivered, so the operation sets a value
    // rather than flipping whatever it finds. The row itself changes when the observation delivers
    // it.
    const bool done = !found->done;
    model_->perform([id, done](const TavlinStore& store) { store.setSubtaskDone(id, done); });
}

QString ItemEditorModel::commitSubtaskTitle(const EntityID& id, const QString& typed) {
    const auto found = std::find_if(subtasks_.begin(), subtasks_.end(), [&](const Subtask& s) { return s.id == id; });
    // A row whose subtask has gone (deleted here, with its item, or elsewhere) commits nothing.
    if (found == subtasks_.end()) return typed;
    const QString title = typed.trimmed();
    // A blank title is refused by handing back the current one, which the field then shows again.
    if (title.isEmpty()) return found->title;
    // Typing "Milk " over "Milk" writes nothing, because the comparison uses the trimmed text,
    // while the field keeps what was typed.
    if (title == found->title || !model_) return typed;
    model_->perform([id, title](const TavlinStore& store) {
        try {
            store.renameSubtask(id, title);
        } catch (const StoreError& error) {
            // Deleted between the edit and its commit (the field loses the focus as the row goes): nothing to do.
            if (error.kind() != StoreError::Case::NotFound) throw;
        }
    });
    return typed;
}

void ItemEditorModel::deleteSubtasks(const std::set<int>& rows) {
    // Rows are turned into ids before the write, since row numbers shift as subtasks disappear.
    // Rows outside the list are ignored.
    std::vector<EntityID> ids;
    for (int row : rows) {
        if (row >= 0 && row < static_cast<int>(subtasks_.size())) ids.push_back(subtasks_[static_cast<size_t>(row)].id);
    }
    if (ids.empty() || !model_) return;
    model_->perform([ids](const TavlinStore& store) {
        for (const EntityID& id : ids) store.deleteSubtask(id);
    });
}

// --- closing --------------------------------------------------------------------------------------------

void ItemEditorModel::cancel() {
    // The inspector closes without asking, even with unsaved edits; the sheet first raises the
    // question that discard() or dismissDiscard() answers.
    if (!inspector_ && isDirty()) {
        confirmingDiscard_ = true;
        Q_EMIT changed();
        return;
    }
    close();
}

void ItemEditorModel::discard() {
    confirmingDiscard_ = false;
    Q_EMIT changed();
    close();
}

}  // namespace tavlin
