#pragma once

#include "app/app_model.h"
#include "app/presented.h"
#include "records/entity_id.h"
#include "records/tavlin_list.h"
#include "scheduling/occurrence.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace tavlin {

// A section of the main window's sidebar. Two sections are equal when their kinds are, and for `list` their
// list ids too.
struct WindowSection {
    enum class Kind { inbox, today, calendar, habits, lists, allNotes, list };
    Kind kind = Kind::today;
    std::optional<EntityID> listId;  // only for `list`

    static WindowSection of(Kind kind) { return {kind, std::nullopt}; }
    static WindowSection list(EntityID id) { return {Kind::list, std::move(id)}; }
    bool operator==(const WindowSection&) const = default;
};

// The calendar's modes, as the main window's commands switch them and "calendar.mode" stores them.
enum class CalendarMode { day, week, month };
QString toText(CalendarMode mode);
std::optional<CalendarMode> calendarModeFromText(const QString& text);

// What a main window offers to the screens inside it: the model, how an entry is opened (in the window's
// inspector), which entry is inspected, the calendar mode. GUI thread; lives as long as its window.
class WindowContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AppModel& model() const = 0;
    // Opens an occurrence in this window's inspector (AppModel::open with this action).
    virtual const OpenItemAction& openItem() const = 0;
    // Occurrence::id() of the inspected entry, if any; rows compare it with their own to mark it.
    virtual std::optional<QString> inspectedId() const = 0;
    virtual CalendarMode calendarMode() const = 0;
    // The calendar screen switched its mode itself: the window keeps it (a window without a calendar ignores it).
    virtual void setCalendarMode(CalendarMode) {}

    // The window's first showing waits for its screen's first content, so that its first frame already has it:
    // a screen that reads its first content holds the showing while it reads and lets it go once it has it.
    void holdFirstShow(bool held) {
        if (held == firstShowHeld_) return;
        firstShowHeld_ = held;
        Q_EMIT firstShowHeldChanged();
    }
    bool isFirstShowHeld() const { return firstShowHeld_; }
    // The window is to show once nothing holds it (a start in the foreground, not one in the background): its
    // screens keep reading meanwhile as they do while it is shown.
    void setShowPending(bool pending) { showPending_ = pending; }
    bool isShowPending() const { return showPending_; }

Q_SIGNALS:
    void inspectedIdChanged();
    void calendarModeChanged();
    void firstShowHeldChanged();

private:
    bool firstShowHeld_ = false;
    bool showPending_ = false;
};

// Callbacks the inspector hands to the item editor in its inspector form.
struct InspectorEditorHooks {
    std::function<void(bool)> onDirtyChange;  // the editor holds unsaved edits, or no longer does
    std::function<void()> onClose;            // where a sheet would dismiss itself (after deleting the item)
};

// The item editor in its inspector form, as its factory makes it.
struct InspectorEditor {
    QWidget* widget = nullptr;
    // Saves the edits as the editor's Save does; `done` hears true once they are written (the editor has then
    // closed through onClose), false when nothing was written (nothing to save, a failed write, a question
    // dismissed).
    std::function<void(std::function<void(bool saved)> done)> save;
};

// How each screen folder's widgets plug into the shell. A screen folder registers its factories once at
// start-up (its registration function is called by the shell); a slot without a factory stays empty: the
// section shows nothing, a requested sheet is not shown and its request is cleared.
class ScreenRegistry {
public:
    // The root view of a sidebar section; `list` is the delivered list for a `list` section, else null.
    using SectionFactory = std::function<QWidget*(WindowContext& window, const TavlinList* list)>;
    // The item editor in its inspector form for an occurrence.
    using InspectorFactory =
        std::function<InspectorEditor(WindowContext& window, const Occurrence& occurrence, InspectorEditorHooks hooks)>;
    // A sheet for a presentation request (a window-modal dialog, not yet shown, parented to `parent`).
    using SheetFactory = std::function<QDialog*(AppModel& model, const Presented& request, QWidget* parent)>;
    // The list editor of the sidebar's new-list button (no list: a new list).
    using ListEditorFactory = std::function<QDialog*(AppModel& model, std::optional<TavlinList> list, QWidget* parent)>;
    // A widget for the main window's toolbar (the account button).
    using ToolbarFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    // The inbox review sheet of a window (a window-modal dialog, not yet shown).
    using ReviewFactory = std::function<QDialog*(AppModel& model, QWidget* parent)>;
    // Banners a folder above a section's own puts at the top of that section's screen: added to `slot`,
    // parented to `parent`.
    using BannerFactory = std::function<void(AppModel* model, QVBoxLayout* slot, QWidget* parent)>;

    // The kinds of presentation request, one factory each (in the order of Presented::Value).
    enum class SheetKind { newEntry, item, reschedule, dayOff, habitEditor, account };
    static SheetKind kindOf(const Presented& request);

    static ScreenRegistry& shared();

    void setSection(WindowSection::Kind kind, SectionFactory factory) { sections_[kind] = std::move(factory); }
    void setInspector(InspectorFactory factory) { inspector_ = std::move(factory); }
    void setSheet(SheetKind kind, SheetFactory factory) { sheets_[kind] = std::move(factory); }
    void setListEditor(ListEditorFactory factory) { listEditor_ = std::move(factory); }
    void setAccountButton(ToolbarFactory factory) { accountButton_ = std::move(factory); }
    void setReview(ReviewFactory factory) { review_ = std::move(factory); }
    void setBanners(WindowSection::Kind kind, BannerFactory factory) { banners_[kind] = std::move(factory); }

    const SectionFactory* section(WindowSection::Kind kind) const;
    const InspectorFactory* inspector() const { return inspector_ ? &inspector_ : nullptr; }
    const SheetFactory* sheet(SheetKind kind) const;
    const ListEditorFactory* listEditor() const { return listEditor_ ? &listEditor_ : nullptr; }
    const ToolbarFactory* accountButton() const { return accountButton_ ? &accountButton_ : nullptr; }
    const ReviewFactory* review() const { return review_ ? &review_ : nullptr; }
    // Fills a screen's banner slot with the banners registered for its section (none: nothing).
    void addBanners(WindowSection::Kind kind, AppModel* model, QVBoxLayout* slot, QWidget* parent) const;

    // Forgets every factory (tests).
    void clear();

private:
    std::map<WindowSection::Kind, SectionFactory> sections_;
    InspectorFactory inspector_;
    std::map<SheetKind, SheetFactory> sheets_;
    ListEditorFactory listEditor_;
    ToolbarFactory accountButton_;
    ReviewFactory review_;
    std::map<WindowSection::Kind, BannerFactory> banners_;
};

}  // namespace tavlin
