#pragma once

#include "app/app_command.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavlin {

// Carries out the commands of the `velmora` command line in the running instance, on the GUI thread, whether
// they came with this start or from a later one through the instance channel. Every command answers once.
class CommandRouter {
public:
    using Answer = std::function<void(const CommandAnswer&)>;
    struct Actions {
        std::function<void()> showWindow;                 // brings a main window forward
        std::function<void(const QString& url)> openUrl;  // follows a link of the application
        // Captures a phrase and answers with the text to print and the exit code; `request` is the sender's
        // identifier of the request (empty for none). Empty: "add" answers that capture is not available.
        // A request that comes again while it is being carried out is not passed on a second time: both
        // senders get its answer.
        std::function<void(const QString& phrase, const QString& request, Answer answer)> addPhrase;
        // Reminds of the entries waiting for the car ("connect" or "disconnect"). Empty: "car" answers that
        // it is not available.
        std::function<void(const QString& event, Answer answer)> carEvent;
        // Shows the window that asks for a phrase and adds it; the command answers at once. Empty: "add"
        // without a phrase answers that asking is not available.
        std::function<void()> askPhrase;
    };

    explicit CommandRouter(Actions actions) : actions_(std::move(actions)) {}

    void route(const AppCommand& command, Answer answer);

    // A message from the instance channel: false (and nothing done) when it is no known command.
    bool routeMessage(const QJsonObject& message, std::function<void(const QJsonObject&)> reply);

    // The capture of phrases (replaceable once the entry-capture answer exists).
    void setAddPhrase(std::function<void(const QString&, const QString&, Answer)> addPhrase) {
        actions_.addPhrase = std::move(addPhrase);
    }

    // The car-connection reminders (their folder sits above this one).
    void setCarEvent(std::function<void(const QString&, Answer)> carEvent) { actions_.carEvent = std::move(carEvent); }

private:
    Actions actions_;
    // The identified "add" requests being carried out, with everyone waiting for their answer.
    std::shared_ptr<std::map<QString, std::vector<Answer>>> running_ =
        std::make_shared<std::map<QString, std::vector<Answer>>>();
};

}  // namespace tavlin
