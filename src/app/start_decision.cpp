#include "app/start_decision.h"

#include "records/outside_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace tavlin {

namespace {

// What reaches the terminal keeps no control character but tab and line feed: no title, argument or answer
// of another process can move the cursor, retitle the window or ring the bell; and no direction character,
// so a terminal that orders text by direction shows it in the order it has.
QString printable(const QString& text) {
    QString clean = OutsideText::withoutControls(text, OutsideText::Breaks::keep, OutsideText::Marks::drop);
    clean.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    clean.remove(u'\r');
    return clean;
}

}  // namespace

void printAnswer(const CommandAnswer& answer) {
    if (answer.text.isEmpty()) return;
    if (answer.exitCode == 0) QTextStream(stdout) << printable(answer.text) << '\n';
    else QTextStream(stderr) << printable(answer.text) << '\n';
}

bool StartDecision::hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

StartDecision::Environment StartDecision::Environment::system() {
    Environment environment;
    environment.hasDisplay = StartDecision::hasDisplay();
    environment.startDetached = [](const QStringList& arguments) -> std::optional<qint64> {
        // The command, as every start; its output goes nowhere, so a shell reading the command's output is
        // not held open by the instance.
        QProcess process;
        process.setProgram(Programs::command());
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) return std::nullopt;
        return pid;
    };
    environment.alive = [](qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; };
    return environment;
}

namespace {

// Commands that answer with a text and an exit code, run from scripts and automations: they end with their
// answer and never become the application.
bool answers(const AppCommand& command) {
    return command.kind == AppCommand::Kind::add || command.kind == AppCommand::Kind::car;
}

// Starts an instance in the background, waits until it listens and hands it the command.
CommandAnswer forwardToStarted(const SingleInstance::Paths& paths, const AppCommand& command,
                               const std::optional<QString>& configPath, const StartDecision::Environment& environment,
                               bool* unanswered) {
    QStringList arguments{QStringLiteral("--background")};
    if (configPath) arguments << QStringLiteral("--config") << *configPath;
    const std::optional<qint64> pid = environment.startDetached(arguments);
    if (!pid) return {1, QStringLiteral("velmora: Velmora is not running and could not be started; nothing was done")};
    QElapsedTimer waited;
    waited.start();
    while (!InstanceClient::isListening(paths.socket)) {
        // Another start's instance may win the election: then this one ends and that one listens.
        if (!environment.alive(*pid) && SingleInstance::elect(paths)) {
            return {1, QStringLiteral("velmora: Velmora was started for the command but ended before it listened; "
                                      "nothing was done")};
        }
        if (waited.elapsed() >= environment.backgroundWaitMs) {
            return {1, QStringLiteral("velmora: Velmora was started for the command but did not listen within %1 s; "
                                      "nothing was done")
                           .arg(environment.backgroundWaitMs / 1000)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return SingleInstance::forward(paths, command,
                                   int(std::max<qint64>(environment.backgroundWaitMs - waited.elapsed(), 5000)), unanswered);
}

}  // namespace

StartDecision StartDecision::decide(const QStringList& arguments, const Environment& environment) {
    StartDecision decision;
    const CommandLine line = CommandLine::parse(arguments);
    decision.configPath = line.configPath;
    decision.background = line.background;
    if (line.help) {
        QTextStream(stdout) << CommandLine::usage();
        decision.exitCode = 0;
        return decision;
    }
    if (line.version) {
        QTextStream(stdout) << "velmora " << VELMORA_VERSION << '\n';
        decision.exitCode = 0;
        return decision;
    }
    if (const auto* usage = std::get_if<QString>(&line.request)) {
        QTextStream(stderr) << "velmora: " << printable(*usage) << '\n' << CommandLine::usage();
        decision.exitCode = 2;
        return decision;
    }
    decision.command = std::get<AppCommand>(line.request);
    QString error;
    decision.paths = SingleInstance::Paths::forUser(&error);
    if (!decision.paths) {
        QTextStream(stderr) << "velmora: no private runtime folder (" << error << "); running without forwarding\n";
        return decision;
    }
    decision.lock = SingleInstance::elect(*decision.paths, &error);
    if (!decision.lock && !error.isEmpty()) {
        QTextStream(stderr) << "velmora: " << printable(error) << '\n';
        decision.exitCode = 1;
        return decision;
    }
    if (decision.lock && (decision.background || !answers(decision.command))) return decision;
    if (!decision.lock && decision.background) {
        decision.exitCode = 0;  // an instance already runs: it takes the command that started this one
        return decision;
    }
    // An entry is added once whatever happens to the answer: the request keeps its identifier when it is sent
    // again because an instance ended (or stalled) before answering, and an instance that carried it out
    // answers from what it stored then.
    // (An add without a phrase only opens the window that asks for it: nothing to identify.)
    if (decision.command.kind == AppCommand::Kind::add && !decision.command.askPhrase)
        decision.command.request = QUuid::createUuid().toString(QUuid::WithoutBraces);
    constexpr int attempts = 3;
    CommandAnswer answer;
    for (int attempt = 1;; ++attempt) {
        bool unanswered = false;
        if (!decision.lock) {
            answer = SingleInstance::forward(*decision.paths, decision.command, 5000, &unanswered);
        } else if (!environment.hasDisplay) {
            answer = {1, QStringLiteral("velmora: nothing was done: Velmora is not running, and it cannot be started "
                                        "without a display (DISPLAY and WAYLAND_DISPLAY are not set)")};
        } else {
            decision.lock.reset();  // for the instance about to start
            answer = forwardToStarted(*decision.paths, decision.command, decision.configPath, environment, &unanswered);
        }
        if (!unanswered || decision.command.request.isEmpty() || attempt == attempts) break;
        decision.lock = SingleInstance::elect(*decision.paths);  // none: an instance (still) runs
        if (decision.lock && !environment.hasDisplay) break;     // none can be started: this answer stands
    }
    decision.lock.reset();
    printAnswer(answer);
    decision.exitCode = answer.exitCode;
    return decision;
}

namespace Programs {

namespace {
// The folder of the running program; empty when /proc does not say.
QString ownFolder() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return self.isEmpty() ? QString() : QFileInfo(self).absolutePath();
}
}  // namespace

QString command() {
    const QString folder = ownFolder();
    if (folder.isEmpty()) return QStringLiteral("velmora");
    const QString beside = QDir(folder).filePath(QStringLiteral("velmora"));
    return QFileInfo(beside).isExecutable() ? beside : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString application() {
    const QString folder = ownFolder();
    return folder.isEmpty() ? QStringLiteral("velmora-app") : QDir(folder).filePath(QStringLiteral("velmora-app"));
}

}  // namespace Programs

}  // namespace tavlin
