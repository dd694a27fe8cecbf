#pragma once

#include "app/quick_entry_mode.h"

#include <functional>
#include <optional>

namespace tavlin {

class AppModel;

// A request for the new-entry sheet from outside the main window, with where it came from: a link (another
// program) never starts voice capture by itself; a menu, the panel or the command line's "new" is the person's
// own action.
struct QuickEntryRequest {
    QuickEntryMode mode = QuickEntryMode::text;
    bool fromLink = false;
    bool operator==(const QuickEntryRequest&) const = default;
};

// The hand-over point of quick-entry requests, on the GUI thread. Until a handler is installed a request
// waits in the one `pending` slot, a later one replacing it; the start-up work installs the handler, which
// from then on receives every request at once.
namespace QuickEntryRouter {

using Handler = std::function<void(const QuickEntryRequest&)>;

// Calls the handler when one is installed; otherwise stores the request in `pending`.
void send(const QuickEntryRequest& request);
inline void send(QuickEntryMode mode) {
    send(QuickEntryRequest{mode, false});
}

// Installs the handler and hands it the waiting request (clearing `pending`).
void install(Handler handler);
// Installs the handler of a running application: each request becomes the model's quick-entry request.
void installFor(AppModel& model);
// Removes the handler (for tests and shutdown).
void uninstall();
bool isInstalled();

const std::optional<QuickEntryRequest>& pending();

}  // namespace QuickEntryRouter

}  // namespace tavlin
