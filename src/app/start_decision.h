#pragma once

#include "app/app_command.h"
#include "app/single_instance.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

// What the command line decides before any application object exists: print the version or the usage and
// stop, forward the command to the running instance and stop with its answer's code, or go on as the first
// instance (holding the lock) with the command to carry out itself.
//
// A command that answers (add, car) never turns its start into the application: with no instance running it
// starts one in the background (`velmora --background`) and hands the command to it once it listens; with
// no display to start one on it fails, saying so. When the instance ends before answering, the command starts
// or reaches the next one and sends again, as long as sending again cannot carry it out twice: an add sends
// the same request identifier every time, and an instance that carried it out before answers from what it
// stored then. A command that cannot learn what became of it says that it may have been carried out. The
// command's own sentences are in the interface language chosen in the application.
struct StartDecision {
    std::optional<int> exitCode;  // set: end the process with it
    AppCommand command;
    std::optional<QString> configPath;
    std::optional<SingleInstance::Paths> paths;  // none: the private runtime folder is unusable
    QString unreachable;  // without paths: why later starts cannot reach this one, for the application to say
    std::unique_ptr<InstanceLock> lock;
    bool background = false;  // started for another start's command: no window, no command of its own

    struct Environment {
        bool hasDisplay = false;
        // Starts `velmora` with these arguments, detached from this process; its process id, or none.
        std::function<std::optional<qint64>(const QStringList& arguments)> startDetached;
        // Whether the process started so has ended: none while it lives, else its exit code (-1 when it was
        // killed or its code is not known). Asked again after it said so, it says the same or -1.
        std::function<std::optional<int>(qint64 pid)> ended;
        // The longest a command waits for its answer in all, instances it starts included.
        int answerWaitMs = 30000;
        // The most instances one command starts (each ended before it answered).
        int maxStarts = 5;

        static Environment system();
    };

    // The exit code of an instance that ended because another instance, which this start could not reach,
    // holds the store.
    static constexpr int storeHeldElsewhereExitCode = 75;

    // `arguments` without the program's name; texts go to standard output and error.
    static StartDecision decide(const QStringList& arguments, const Environment& environment = Environment::system());

    // Whether Qt can show a window here: a display server, or a platform plug-in chosen explicitly.
    static bool hasDisplay();
};

// Prints a command's answer: on standard output for exit code 0, else on standard error; without the control
// characters that could drive the terminal.
void printAnswer(const CommandAnswer& answer);

// The two programs, side by side in one folder: `velmora`, the command every start goes through, and
// `velmora-app`, the application it turns into when it has no running instance to hand its command to.
namespace Programs {
// `velmora` beside the running program; the running program itself when there is none.
QString command();
// `velmora-app` beside the running program.
QString application();
}  // namespace Programs

}  // namespace tavlin
