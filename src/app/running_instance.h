#pragma once

#include "app/app_command.h"
#include "app/command_router.h"
#include "app/single_instance_server.h"
#include "app/start_decision.h"
#include "app/url_routes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

class AppLauncher;
class AppModel;
class PhrasePrompt;

// The first instance's side of the command line, on the GUI thread: it carries out this start's own command
// and the commands later starts forward, each once the application model exists.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    RunningInstance(AppLauncher& launcher, std::function<void()> showWindow, QObject* parent = nullptr);
    ~RunningInstance() override;

    // Serves the socket; false (logged) when it cannot, the application then runs alone.
    bool serve(const SingleInstance::Paths& paths);
    bool listening() const { return server_ != nullptr; }
    // Serves the socket again after its folder was removed: makes the folder, takes its lock (false when
    // another instance took it first) and listens.
    bool serveAgain(const SingleInstance::Paths& paths);
    // Carries out this start's own command; an "add" prints its answer.
    void run(const AppCommand& command);

    CommandRouter& router() { return *router_; }

    // What is done once no add has come or been answered for `quietMs` after adds: by default the memory the
    // adds freed goes back to the system (a burst of adds from a script leaves the allocator's heaps grown by
    // tens of MiB, kept otherwise for the life of the process). Replaceable for tests.
    void setWhenQuiet(std::function<void()> action, int quietMs);

    // What a sign-in return link does to the model's waiting Telegram sign-in (the account sits above this
    // folder); links of that kind do nothing while it is empty.
    void setTelegramNudge(std::function<void(AppModel&)> nudge) { *telegramNudge_ = std::move(nudge); }

private:
    // Shows the window that asks for a phrase, or brings the open one forward.
    void askPhrase();

    AppLauncher& launcher_;
    QPointer<PhrasePrompt> prompt_;
    std::shared_ptr<std::function<void(AppModel&)>> telegramNudge_ = std::make_shared<std::function<void(AppModel&)>>();
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<InstanceServer> server_;
    std::unique_ptr<InstanceLock> lock_;  // the lock of a folder made again
    QTimer quiet_;
    std::function<void()> whenQuiet_;
};

}  // namespace tavlin
