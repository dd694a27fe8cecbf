/*
 * Passes quick-entry requests to a single handler, or holds the latest one until a handler is
 * installed. Both slots are function-local statics without a lock for later access, so calls
 * belong on one thread.
 */
#include "app/quick_entry_router.h"

#include "app/app_model.h"

#include <QPointer>

namespace tavlin::QuickEntryRouter {

namespace {
std::optional<QuickEntryRequest>& pendingSlot() {
    static std::optional<QuickEntryRequest> slot;
    return slot;
}
Handler& handlerSlot() {
    static Handler handler;
    return handler;
}
}  // namespace

void send(const QuickEntryRequest& request) {
    if (handlerSlot())
        handlerSlot()(request);
    else
        pendingSlot() = request;
}

void install(Handler handler) {
    handlerSlot() = std::move(handler);
    if (handlerSlot() && pendingSlot()) {
        // Copied and cleared before the call, so a handler that sends or installs again does not
        // meet the same request twice.
        const QuickEntryRequest waiting = *pendingSlot();
        pendingSlot().reset();
        handlerSlot()(waiting);
    }
}

void installFor(AppModel& model) {
    // The handler may outlive the model; requests are then dropped, not kept as pending.
    QPointer<AppModel> target = &model;
    install([target](const QuickEntryRequest& request) {
        if (target) target->setQuickEntryRequest(request.mode, request.fromLink);
    });
}

void uninstall() {
    handlerSlot() = nullptr;
}

bool isInstalled() {
    return bool(handlerSlot());
}

const std::optional<QuickEntryRequest>& pending() {
    return pendingSlot();
}

}  // namespace tavlin::QuickEntryRouter
