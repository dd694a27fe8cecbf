#include "app/command_router.h"

#include "app/quick_entry_router.h"

namespace tavlin {

void CommandRouter::route(const AppCommand& command, Answer answer) {
    switch (command.kind) {
    case AppCommand::Kind::show:
        if (actions_.showWindow) actions_.showWindow();
        answer({});
        return;
    case AppCommand::Kind::open:
        // The link's own route decides; a link the application does not know is ignored without a message.
        if (actions_.openUrl) actions_.openUrl(command.url);
        if (actions_.showWindow) actions_.showWindow();
        answer({});
        return;
    case AppCommand::Kind::newEntry:
        // Run by the person (a desktop action or a shell): their own request, like a menu's.
        QuickEntryRouter::send(QuickEntryRequest{command.mode, false});
        if (actions_.showWindow) actions_.showWindow();
        answer({});
        return;
    case AppCommand::Kind::add:
        if (!actions_.addPhrase) {
            answer({69, QStringLiteral("velmora: adding entries is not available")});
            return;
        }
        actions_.addPhrase(command.phrase, std::move(answer));
        return;
    case AppCommand::Kind::car:
        if (!actions_.carEvent) {
            answer({69, QStringLiteral("velmora: car connection reminders are not available")});
            return;
        }
        actions_.carEvent(command.carEvent, std::move(answer));
        return;
    }
}

bool CommandRouter::routeMessage(const QJsonObject& message, std::function<void(const QJsonObject&)> reply) {
    const auto command = AppCommand::fromMessage(message);
    if (!command) return false;
    route(*command, [reply = std::move(reply)](const CommandAnswer& answer) { reply(answer.toMessage()); });
    return true;
}

}  // namespace tavlin
