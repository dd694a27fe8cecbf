#pragma once

#include "app/app_command.h"
#include "app/command_router.h"
#include "app/single_instance.h"
#include "app/url_routes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

class AppLauncher;
class AppModel;

// What the command line decides before any application object exists: print the version or the usage and
// stop, forward the command to the running instance and stop with its answer's code, or go on as the first
// instance (holding the lock) with the command to carry out itself.
//
// A command that answers (add, car) never turns its start into the application: with no instance running it
// starts one in the background (`velmora --background`) and hands the command to it once it listens; with
// no display to start one on it fails, saying so.
struct StartDecision {
    std::optional<int> exitCode;  // set: end the process with it
    AppCommand command;
    std::optional<QString> configPath;
    std::optional<SingleInstance::Paths> paths;  // none: the private runtime folder is unusable
    std::unique_ptr<InstanceLock> lock;
    bool background = false;  // started for another start's command: no window, no command of its own

    struct Environment {
        bool hasDisplay = false;
        // Starts `velmora` with these arguments, detached from this process; its process id, or none.
        std::function<std::optional<qint64>(const QStringList& arguments)> startDetached;
        // Whether the process started so still lives.
        std::function<bool(qint64 pid)> alive;
        // The longest a command waits for the instance it started to listen and answer.
        int backgroundWaitMs = 30000;

        static Environment system();
    };

    // `arguments` without the program's name; texts go to standard output and error.
    static StartDecision decide(const QStringList& arguments, const Environment& environment = Environment::system());

    // Whether Qt can show a window here: a display server, or a platform plug-in chosen explicitly.
    static bool hasDisplay();
};

// The first instance's side of the command line, on the GUI thread: it carries out this start's own command
// and the commands later starts forward, each once the application model exists.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    RunningInstance(AppLauncher& launcher, std::function<void()> showWindow, QObject* parent = nullptr);
    ~RunningInstance() override;

    // Serves the socket; false (logged) when it cannot, the application then runs alone.
    bool serve(const SingleInstance::Paths& paths);
    // Carries out this start's own command; an "add" prints its answer.
    void run(const AppCommand& command);

    CommandRouter& router() { return *router_; }

    // What a sign-in return link does to the model's waiting Telegram sign-in (the account sits above this
    // folder); links of that kind do nothing while it is empty.
    void setTelegramNudge(std::function<void(AppModel&)> nudge) { *telegramNudge_ = std::move(nudge); }

private:
    AppLauncher& launcher_;
    std::shared_ptr<std::function<void(AppModel&)>> telegramNudge_ =
        std::make_shared<std::function<void(AppModel&)>>();
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<InstanceServer> server_;
};

}  // namespace tavlin
