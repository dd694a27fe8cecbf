/*
 * Holds one window's state: the selected section, the inspected entry, the inspector's visibility
 * and the calendar mode, each change announced by a signal. Lists and the inbox count arrive
 * through two observations that run between startObserving() and stopObserving(). Opening another
 * entry goes through leaveInspector(), which runs the move at once or parks it in pendingLeave_
 * until saveAndLeave(), discardAndLeave() or keepEditing() settles it. Changes to the store run as
 * coroutines through the model, and whatever they do to the inspected entry goes through
 * setInspected() afterwards.
 */
#include "shell/main_window_model.h"

#include "app/localized.h"
#include "platform/settings_file.h"
#include "shell/done_toggle.h"

#include <QPointer>

namespace tavlin {

namespace {
const QString calendarModeKey = QStringLiteral("calendar.mode");
}  // namespace

// The inspector starts shown exactly when an entry is passed in. Both observation handlers compare
// with the kept value first, so a repeated delivery emits nothing.
MainWindowModel::MainWindowModel(AppModel& model, WindowSection section, std::optional<Occurrence> inspected,
                                 QSettings* settings, QObject* parent)
    : WindowContext(parent),
      model_(model),
      settings_(settings),
      selection_(std::move(section)),
      inspected_(std::move(inspected)),
      showInspector_(inspected_.has_value()),
      listsObservation_(&model, this,
                        [this](const std::vector<TavlinList>& lists) {
                            if (lists == lists_) return;
                            lists_ = lists;
                            Q_EMIT listsChanged();
                        }),
      inboxObservation_(&model, this, [this](const int64_t& items) {
          const int count = static_cast<int>(items);
          if (count == inboxCount_) return;
          inboxCount_ = count;
          Q_EMIT inboxCountChanged();
      }) {
    // A missing or unknown stored text falls back to the week.
    if (settings_)
        calendarMode_ = calendarModeFromText(settings_->value(calendarModeKey).toString()).value_or(CalendarMode::week);
    openItem_.open = [this](const Occurrence& occurrence) { open(occurrence); };
    openItem_.close = [this] { close(); };
}

std::optional<QString> MainWindowModel::inspectedId() const {
    if (!inspected_) return std::nullopt;
    return inspected_->id();
}

void MainWindowModel::select(const WindowSection& section) {
    // The inspector and its edits stay as they are: nothing to ask.
    if (section == selection_) return;
    selection_ = section;
    Q_EMIT selectionChanged();
    Q_EMIT actionsChanged();
}

// The pointer leads into lists_ and is good only until the next delivery replaces that vector, so
// don't keep it. Null for a section of another kind, one without a list id, or a list that is not
// among those delivered.
const TavlinList* MainWindowModel::listOf(const WindowSection& section) const {
    if (section.kind != WindowSection::Kind::list || !section.listId) return nullptr;
    for (const TavlinList& list : lists_)
        if (list.id == *section.listId) return &list;
    return nullptr;
}

void MainWindowModel::setShowInspector(bool shown) {
    if (shown == showInspector_) return;
    showInspector_ = shown;
    Q_EMIT showInspectorChanged();
}

void MainWindowModel::setConfirmDelete(bool shown) {
    if (shown == confirmDelete_) return;
    confirmDelete_ = shown;
    Q_EMIT confirmDeleteChanged();
}

void MainWindowModel::startObserving() {
    listsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeLists(std::move(executor), std::move(onValue), std::move(onError));
        });
    inboxObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeInboxCount(std::move(executor), std::move(onValue), std::move(onError));
        });
}

void MainWindowModel::stopObserving() {
    listsObservation_.stop();
    inboxObservation_.stop();
}

void MainWindowModel::setInspected(std::optional<Occurrence> occurrence) {
    // Every assignment is announced: a patched copy of the same entry must reach the inspector.
    const std::optional<QString> before = inspectedId();
    // The old id had to be read before this assignment. A patched copy of the same entry therefore
    // emits inspectedChanged and actionsChanged but not inspectedIdChanged; going from an entry to
    // none emits all three.
    inspected_ = std::move(occurrence);
    Q_EMIT inspectedChanged();
    if (before != inspectedId()) Q_EMIT inspectedIdChanged();
    Q_EMIT actionsChanged();
}

void MainWindowModel::open(const Occurrence& occurrence) {
    if (inspected_ && inspected_->id() != occurrence.id()) {
        // The occurrence is captured by copy because the move may run long after this call, once
        // the question is answered. Reopening the same entry, or opening one into an empty
        // inspector, skips the question.
        leaveInspector([this, occurrence] { openNow(occurrence); });
        return;
    }
    openNow(occurrence);
}

void MainWindowModel::openNow(const Occurrence& occurrence) {
    setInspected(occurrence);
    setShowInspector(true);
    Q_EMIT focusContentRequested();
}

void MainWindowModel::close() {
    setInspected(std::nullopt);
}

// The mode is set before the section is selected, so whoever reacts to selectionChanged already
// reads the new mode.
void MainWindowModel::showCalendar(CalendarMode mode) {
    if (mode != calendarMode_) {
        calendarMode_ = mode;
        Q_EMIT calendarModeChanged();
    }
    if (settings_) {
        settings_->setValue(calendarModeKey, toText(mode));
        Settings::save(*settings_);
    }
    select(WindowSection::of(WindowSection::Kind::calendar));
}

void MainWindowModel::setInspectorDirty(bool dirty) {
    inspectorDirty_ = dirty;
}

// True when `leave` has already run, false when it is parked until the question is answered.
bool MainWindowModel::leaveInspector(std::function<void()> leave) {
    if (!inspectorDirty_) {
        leave();
        return true;
    }
    // Read before pendingLeave_ is replaced: a second request made while the question is up takes
    // the first one's place without announcing the question again.
    const bool asking = confirmingDiscard();
    pendingLeave_ = std::move(leave);
    if (!asking) Q_EMIT confirmDiscardChanged();
    return false;
}

void MainWindowModel::saveAndLeave() {
    std::function<void()> leave = std::move(pendingLeave_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly before the
    // signal goes out.
    pendingLeave_ = nullptr;
    Q_EMIT confirmDiscardChanged();
    if (!leave) return;
    // The save may finish after this model is gone; `leave` can hold a plain `this`, so it runs
    // only while the guard is set.
    QPointer<MainWindowModel> self = this;
    auto done = [self, leave = std::move(leave)](bool saved) {
        if (!self) return;
        if (saved) {
            leave();
        } else {
            self->announceKept();
        }
    };
    if (inspectorSave_) {
        inspectorSave_(std::move(done));
    } else {
        // With nothing to save through, the answer counts as a failed save: the entry stays and
        // the move is dropped.
        done(false);
    }
}

void MainWindowModel::discardAndLeave() {
    std::function<void()> leave = std::move(pendingLeave_);
    pendingLeave_ = nullptr;
    // Cleared before `leave` runs, so a move that itself passes through leaveInspector() is not
    // asked about again.
    inspectorDirty_ = false;
    Q_EMIT inspectorDiscarded();
    Q_EMIT confirmDiscardChanged();
    if (leave) leave();
}

void MainWindowModel::keepEditing() {
    // Without a parked move, for instance after another answer has taken it, this does nothing.
    if (!pendingLeave_) return;
    pendingLeave_ = nullptr;
    Q_EMIT confirmDiscardChanged();
    announceKept();
}

void MainWindowModel::announceKept() {
    // Rows that already marked the entry that was clicked mark the kept one again.
    Q_EMIT inspectedIdChanged();
    Q_EMIT moveKept();
}

// A repeating entry can be toggled only as a single occurrence: with a rule and no `original` the
// answer is false, with both it is true, and without a rule it is true.
bool MainWindowModel::canToggleDone() const {
    if (!inspected_) return false;
    if (inspected_->stored().rrule) return inspected_->original.has_value();
    return true;
}

void MainWindowModel::toggleDone() {
    toggleDoneTask();
}

QCoro::Task<void> MainWindowModel::toggleDoneTask() {
    // Named locals only across suspensions (no temporaries in co_await expressions).
    if (!inspected_) co_return;
    // A copy, because inspected_ may change while the coroutine is suspended.
    const Occurrence target = *inspected_;
    if (target.stored().rrule && !target.original) co_return;
    const EntityID itemId = target.stored().id;
    if (!target.original) {
        // The inspector follows the item's own observation; nothing is patched here.
        StoreOperation flip = [itemId](const TavlinStore& store) { DoneToggle::item(store, itemId); };
        co_await model_.run(std::move(flip));
        co_return;
    }
    const OccurrenceStart original = *target.original;
    // Shared between the operation, which is moved into run(), and this coroutine, which reads the
    // new state after it.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    StoreOperation flip = [itemId, original, done](const TavlinStore& store) {
        *done = DoneToggle::occurrence(store, itemId, original);
    };
    const bool succeeded = co_await model_.run(std::move(flip));
    if (!succeeded) co_return;
    // The inspector may have moved on during the wait; only the occurrence that was toggled is
    // patched, starting from its current item rather than the earlier copy.
    if (!inspected_ || inspected_->id() != target.id()) co_return;
    Item patched = inspected_->item();
    patched.status = *done ? ItemStatus::done : ItemStatus::open;
    setInspected(Occurrence(std::move(patched), inspected_->original));
}

// A repeating entry raises the confirmation first; any other is deleted straight away.
void MainWindowModel::requestDelete() {
    if (!inspected_) return;
    if (inspected_->stored().rrule) {
        setConfirmDelete(true);
        return;
    }
    deleteSeries(*inspected_);
}

void MainWindowModel::deleteSeries(const Occurrence& occurrence) {
    deleteSeriesTask(occurrence);
}

// The occurrence is taken by value so that the coroutine owns it: deleteSeries() returns without
// waiting, and its reference may end by then.
QCoro::Task<bool> MainWindowModel::deleteSeriesTask(Occurrence occurrence) {
    const EntityID id = occurrence.stored().id;
    const QString title = occurrence.stored().title;
    const bool deleted = co_await model_.deleteItem(id, title);
    // Compares the stored item's id, not the occurrence's, so deleting a series from one
    // occurrence also clears the inspector when it shows another of the same series.
    if (deleted && inspected_ && inspected_->stored().id == id) setInspected(std::nullopt);
    co_return deleted;
}

QCoro::Task<bool> MainWindowModel::skipTask(Occurrence occurrence) {
    if (!occurrence.original) co_return false;
    const EntityID id = occurrence.stored().id;
    const OccurrenceStart original = *occurrence.original;
    StoreOperation skip = [id, original](const TavlinStore& store) { store.skipOccurrence(id, original); };
    const bool skipped = co_await model_.run(std::move(skip));
    if (skipped) setInspected(std::nullopt);
    co_return skipped;
}

QString MainWindowModel::deleteTitle(const Occurrence& occurrence) const {
    return occurrence.stored().rrule ? localized("Удалить все повторы?") : localized("Удалить запись?");
}

// Each choice carries its own copy of the occurrence and acts on it even if the inspector has
// since changed, but it also holds `this` and must not outlive the model. Skipping is offered only
// for an entry with an `original`, which skipTask() needs.
std::vector<DeleteChoice> MainWindowModel::deleteChoices(const Occurrence& occurrence) {
    std::vector<DeleteChoice> choices;
    choices.push_back({occurrence.stored().rrule ? localized("Удалить все повторы") : localized("Удалить"), true,
                       [this, occurrence] { deleteSeries(occurrence); }});
    if (occurrence.original) {
        choices.push_back(
            {localized("Пропустить только этот раз"), false, [this, occurrence] { skipTask(occurrence); }});
    }
    return choices;
}

// A command that does not apply now is left unset. The result is a snapshot, to be fetched again
// after actionsChanged.
WindowActions MainWindowModel::actions() {
    WindowActions result;
    result.showCalendar = [this](CalendarMode mode) { showCalendar(mode); };
    if (canToggleDone()) result.toggleDone = [this] { toggleDone(); };
    if (inspected_) result.deleteEntry = [this] { requestDelete(); };
    return result;
}

}  // namespace tavlin
