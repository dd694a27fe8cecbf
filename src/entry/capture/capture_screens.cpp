/*
 * Plugs the new-entry sheet into the screen registry: the factory stored here turns a request into
 * sheet options and builds the dialog from them.
 */
#include "entry/capture/capture_screens.h"

#include "app/screen_registry.h"
#include "entry/capture/new_entry_sheet.h"

namespace tavlin {

void registerCaptureScreens(ScreenRegistry& registry) {
    registry.setSheet(ScreenRegistry::SheetKind::newEntry,
                      [](AppModel& model, const Presented& request, QWidget* parent) -> QDialog* {
                          const auto* wanted = std::get_if<Presented::New>(&request.value());
                          // A request that holds anything other than Presented::New gets no
                          // dialog.
                          if (!wanted) return nullptr;
                          NewEntrySheetModel::Options options;
                          options.listId = wanted->listId;
                          options.start = wanted->start;
                          // A request flagged as coming from a link leaves startVoice false, even
                          // if it asks for voice.
                          options.startVoice = wanted->voice && !wanted->fromLink;
                          return new NewEntrySheet(model, std::move(options), NewEntryEnvironment::system(), parent);
                      });
}

}  // namespace tavlin
