#include "app/command_router.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/quick_entry_router.h"
#include "app/time_texts.h"
#include "app/unused_file_text.h"
#include "records/outside_text.h"

#include <QJsonArray>
#include <QLocale>

namespace tavlin {

namespace {

// The answer to a phrase or a link over the limit, the same whether it came with this start or another.
CommandAnswer tooLong() {
    const QString limit =
        QLocale(ownForms(LanguageState::shared().locale())).toString(qlonglong(OutsideText::maxLength));
    return {1, localized("Слишком длинный текст: можно не больше %1 знаков", limit)};
}

}  // namespace

void CommandRouter::route(const AppCommand& command, Answer answer) {
    const bool overLimit =
        (command.kind == AppCommand::Kind::add && OutsideText::length(command.phrase) > OutsideText::maxLength) ||
        (command.kind == AppCommand::Kind::open && OutsideText::length(command.url) > OutsideText::maxLength);
    if (overLimit) {
        answer(tooLong());
        return;
    }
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
            if (command.askPhrase) {
                // The person answers in the window, not the starting command: it ends at once.
                if (!actions_.askPhrase) {
                    answer({69, QStringLiteral("velmora: asking for a phrase is not available")});
                    return;
                }
                actions_.askPhrase();
                answer({});
                return;
            }
            if (!actions_.addPhrase) {
                answer({69, QStringLiteral("velmora: adding entries is not available")});
                return;
            }
            if (command.request.isEmpty()) {
                actions_.addPhrase(command.phrase, command.request, std::move(answer));
                return;
            }
            if (const auto waiting = running_->find(command.request); waiting != running_->end()) {
                waiting->second.push_back(std::move(answer));
                return;
            }
            (*running_)[command.request].push_back(std::move(answer));
            actions_.addPhrase(command.phrase, command.request,
                               [running = running_, request = command.request](const CommandAnswer& result) {
                                   const auto waiting = running->find(request);
                                   if (waiting == running->end()) return;
                                   const std::vector<Answer> answers = std::move(waiting->second);
                                   running->erase(waiting);
                                   for (const Answer& answer : answers) answer(result);
                               });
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
    route(*command, [reply = std::move(reply)](const CommandAnswer& answer) {
        // Beside the answer: the files this instance does not use, which the command says on its standard error.
        QJsonObject message = answer.toMessage();
        const QStringList unused = UnusedFileText::lines(LanguageState::shared().code());
        if (!unused.isEmpty()) message.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(unused));
        reply(message);
    });
    return true;
}

}  // namespace tavlin
