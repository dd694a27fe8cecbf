#pragma once

#include "app/app_model.h"
#include "app/screen_registry.h"
#include "app/store_observation.h"
#include "records/tavlin_list.h"
#include "scheduling/occurrence.h"

#include <QCoroTask>
#include <QSettings>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

// The actions the focused main window offers to the menus: calendar modes always; marking done only
// while the inspected entry can be toggled; deleting only while an entry is inspected.
struct WindowActions {
    std::function<void(CalendarMode)> showCalendar;
    std::function<void()> toggleDone;   // empty: not offered
    std::function<void()> deleteEntry;  // empty: not offered
};

// One button of the delete dialog.
struct DeleteChoice {
    QString title;
    bool destructive = false;
    std::function<void()> action;
};

// The state and rules of one main window (no widget code): the selected sidebar section, the user lists and
// the inbox count it observes, the inspected entry and the inspector column, the delete dialog, the calendar
// mode (persisted under "calendar.mode"), and the actions on the inspected entry. GUI thread.
class MainWindowModel : public WindowContext {
    Q_OBJECT
public:
    // `settings`: this device's settings, which keep "calendar.mode" (none: the mode is not kept).
    MainWindowModel(AppModel& model, WindowSection section = WindowSection::of(WindowSection::Kind::today),
                    std::optional<Occurrence> inspected = std::nullopt, QSettings* settings = nullptr,
                    QObject* parent = nullptr);

    // WindowContext
    AppModel& model() const override { return model_; }
    const OpenItemAction& openItem() const override { return openItem_; }
    std::optional<QString> inspectedId() const override;
    CalendarMode calendarMode() const override { return calendarMode_; }
    void setCalendarMode(CalendarMode mode) override { showCalendar(mode); }

    const WindowSection& selection() const { return selection_; }
    void select(const WindowSection& section);
    const std::vector<TavlinList>& lists() const { return lists_; }
    // The delivered list of a `list` section; null when the lists hold no such list (the detail stays empty).
    const TavlinList* listOf(const WindowSection& section) const;
    int inboxCount() const { return inboxCount_; }

    const std::optional<Occurrence>& inspected() const { return inspected_; }
    bool showInspector() const { return showInspector_; }
    void setShowInspector(bool shown);
    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool shown);

    // Starts (once) the observations of the user lists and the inbox items; stop ends them.
    void startObserving();
    void stopObserving();

    // Opening and closing an entry (the window's OpenItemAction): open also shows the inspector and asks
    // for the keyboard focus on the detail area; close leaves the inspector column as it is.
    void open(const Occurrence& occurrence);
    void close();
    void showCalendar(CalendarMode mode);

    // Unsaved edits in the inspector (the inspector pane reports its editor's state). Opening another entry or
    // closing the window would drop them: such a move waits for the person's answer to the question while they
    // exist. A change of section or calendar mode keeps the inspector as it is and asks nothing.
    bool inspectorDirty() const { return inspectorDirty_; }
    void setInspectorDirty(bool dirty);
    // How the inspector's edits are saved (the inspector pane gives its editor's save; none without an editor):
    // `done` hears whether they were written.
    using InspectorSave = std::function<void(std::function<void(bool saved)> done)>;
    void setInspectorSave(InspectorSave save) { inspectorSave_ = std::move(save); }
    // Runs `leave` now when the inspector holds no unsaved edits; otherwise keeps it (the latest move only)
    // for the answer and returns false.
    bool leaveInspector(std::function<void()> leave);
    // The question is waiting for its answer.
    bool confirmingDiscard() const { return static_cast<bool>(pendingLeave_); }
    // "Сохранить": the edits are saved and, once written, the waiting move is made; when nothing was written
    // the entry stays inspected with its edits.
    void saveAndLeave();
    // "Не сохранять": the edits go (inspectorDiscarded) and the waiting move is made.
    void discardAndLeave();
    // "Отмена": nothing moves; the entry stays inspected with its edits.
    void keepEditing();

    // Actions on the inspected entry.
    bool canToggleDone() const;
    void toggleDone();
    void requestDelete();
    void deleteSeries(const Occurrence& occurrence);
    QString deleteTitle(const Occurrence& occurrence) const;
    std::vector<DeleteChoice> deleteChoices(const Occurrence& occurrence);
    WindowActions actions();

    // The task of the last toggle, delete or skip (tests await it).
    QCoro::Task<void> toggleDoneTask();
    QCoro::Task<bool> deleteSeriesTask(Occurrence occurrence);
    QCoro::Task<bool> skipTask(Occurrence occurrence);

Q_SIGNALS:
    void selectionChanged();
    void listsChanged();
    void inboxCountChanged();
    void inspectedChanged();
    void showInspectorChanged();
    void confirmDeleteChanged();
    // The detail area should take the keyboard focus.
    void focusContentRequested();
    // Anything the menus read changed (selection, inspected entry).
    void actionsChanged();
    // The discard question is asked or answered.
    void confirmDiscardChanged();
    // The inspector's edits were given up: its editor shows the stored entry again.
    void inspectorDiscarded();
    // The move waiting for the question was not made ("Отмена", or the save wrote nothing).
    void moveKept();

private:
    void setInspected(std::optional<Occurrence> occurrence);
    void openNow(const Occurrence& occurrence);
    // The move was not made: rows that already marked the entry that was clicked mark the kept one again.
    void announceKept();

    AppModel& model_;
    QSettings* settings_;
    WindowSection selection_;
    std::vector<TavlinList> lists_;
    std::optional<Occurrence> inspected_;
    bool showInspector_ = false;
    bool confirmDelete_ = false;
    bool inspectorDirty_ = false;
    std::function<void()> pendingLeave_;
    InspectorSave inspectorSave_;
    int inboxCount_ = 0;
    CalendarMode calendarMode_ = CalendarMode::week;
    OpenItemAction openItem_;
    StoreObservation<std::vector<TavlinList>> listsObservation_;
    StoreObservation<int64_t> inboxObservation_;
};

}  // namespace tavlin
