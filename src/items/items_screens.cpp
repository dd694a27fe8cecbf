/*
 * Fills a ScreenRegistry with factory functions, so a screen is built only when its factory is
 * called. The section factories make a view with its model and tie it to the window through
 * followWindow. The inspector factory returns the editor view together with a function that saves
 * it, and the sheet and list editor factories return dialogs for the caller to show. A factory
 * whose request lacks what it needs answers with null.
 */
#include "items/items_screens.h"

#include "app/screen_registry.h"
#include "items/item_editor_view.h"
#include "items/list_contents_view.h"
#include "items/list_editor_dialog.h"
#include "items/lists_view.h"
#include "items/recent_items.h"

namespace tavlin {

namespace {

// `contents` arrives without a parent and ends up owned by the view. The memory is read before the
// view is built, because the view's constructor takes the model's state at that moment.
ListContentsView* contentsFor(WindowContext& window, ListContentsModel* contents) {
    // Coming back to a list shows its rows at once; its stream then brings them up to date in place.
    contents->rememberIn(RecentItems::of(window));
    auto* view = new ListContentsView(&window.model(), contents);
    view->setBackVisible(false);  // a section of its own, not reached from the lists section
    view->followWindow(window);
    return view;
}

}  // namespace

void registerItemsScreens(ScreenRegistry& registry) {
    registry.setSection(WindowSection::Kind::lists, [](WindowContext& window, const TavlinList*) -> QWidget* {
        auto* view = new ListsView(&window.model());
        view->followWindow(window);
        return view;
    });
    registry.setSection(WindowSection::Kind::allNotes, [](WindowContext& window, const TavlinList*) -> QWidget* {
        return contentsFor(window, new ListContentsModel(&window.model()));
    });
    registry.setSection(WindowSection::Kind::list, [](WindowContext& window, const TavlinList* list) -> QWidget* {
        // The list comes as a pointer that may be null, and the caller then gets no widget.
        // Otherwise the list is copied into the model, so the pointer is not needed after this
        // call.
        if (!list) return nullptr;
        return contentsFor(window, new ListContentsModel(&window.model(), *list));
    });
    registry.setInspector(
        [](WindowContext& window, const Occurrence& occurrence, InspectorEditorHooks hooks) -> InspectorEditor {
            auto* editor = new ItemEditorModel(&window.model(), occurrence, true);
            auto* view = new ItemEditorView(editor);
            // The host hears the dirty flag once when the editor is shown and on every change after.
            if (hooks.onDirtyChange) {
                hooks.onDirtyChange(editor->isDirty());
                // The view is the context object, so Qt drops the connection when the view is
                // destroyed.
                QObject::connect(editor, &ItemEditorModel::dirtyChanged, view, hooks.onDirtyChange);
            }
            if (hooks.onClose) QObject::connect(editor, &ItemEditorModel::closeRequested, view, hooks.onClose);
            // The returned function can outlive the editor, so it holds a guarded pointer. With
            // the editor gone it answers false, and the caller is not left waiting.
            QPointer<ItemEditorModel> saving = editor;
            return {view, [saving](std::function<void(bool)> done) {
                        if (saving) {
                            saving->saveThen(std::move(done));
                        } else if (done) {
                            done(false);
                        }
                    }};
        });
    registry.setSheet(ScreenRegistry::SheetKind::item,
                      [](AppModel& model, const Presented& request, QWidget* parent) -> QDialog* {
                          const auto* sheet = std::get_if<Presented::ItemSheet>(&request.value());
                          // A request that holds something other than an item sheet gives no
                          // dialog.
                          if (!sheet) return nullptr;
                          return new ItemSheetDialog(&model, sheet->occurrence, parent);
                      });
    registry.setListEditor([](AppModel& model, std::optional<TavlinList> list, QWidget* parent) -> QDialog* {
        return new ListEditorDialog(&model, list ? ListEditorTarget::edit(*list) : ListEditorTarget::makeNew(), parent);
    });
}

}  // namespace tavlin
