#include "app/start_decision.h"

#include "app/string_table.h"
#include "records/outside_text.h"
#include "store/app_language.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    if (answer.exitCode == 0)
        QTextStream(stdout) << printable(answer.text) << '\n';
    else
        QTextStream(stderr) << printable(answer.text) << '\n';
}

bool StartDecision::hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

StartDecision::Environment StartDecision::Environment::system() {
    Environment environment;
    environment.hasDisplay = StartDecision::hasDisplay();
    environment.startDetached = [](const QStringList& arguments) -> std::optional<qint64> {
        // The command, as every start, as a child of this process (so that `ended` can reap it the moment it
        // ends, however late the system reaps orphans) in a session of its own (a terminal's hang-up or Ctrl-C
        // does not reach it). Its output goes nowhere, so a shell reading the command's output is not held
        // open by the instance.
        const QByteArray program = QFile::encodeName(Programs::command());
        std::vector<QByteArray> texts{program};
        for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&files);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int failed = ::posix_spawn(&pid, program.constData(), &files, &attributes, argv.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&files);
        if (failed) return std::nullopt;
        return pid;
    };
    environment.ended = [](qint64 pid) -> std::optional<int> {
        // An instance this command started is its child: reaped here once it has ended (a zombie is no
        // instance). Any other process: whether it exists.
        int status = 0;
        const pid_t reaped = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (reaped == pid_t(pid)) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reaped == 0) return std::nullopt;
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) return std::nullopt;
        return -1;
    };
    return environment;
}

namespace {

// Commands that answer with a text and an exit code, run from scripts and automations: they end with their
// answer and never become the application.
bool answers(const AppCommand& command) {
    return command.kind == AppCommand::Kind::add || command.kind == AppCommand::Kind::car;
}

// The interface language of the command's own sentences, read once.
const QString& commandLanguage() {
    static const QString code = AppLanguage::outsideCode();
    return code;
}

// A sentence of the command itself (not an answer of the instance), failing.
CommandAnswer failure(const QString& text) {
    return {1, QStringLiteral("velmora: ") + text};
}

// The answer of a command that may have reached an instance that never answered.
CommandAnswer unknownOutcome(const AppCommand& command) {
    if (command.kind == AppCommand::Kind::add)
        return failure(localizedIn(
            commandLanguage(),
            "Velmora не ответила. Запись, возможно, сохранена — проверьте, прежде чем добавлять её снова."));
    return failure(localizedIn(commandLanguage(), "Velmora не ответила; команда, возможно, выполнена."));
}

// The store is held by an instance no start here can reach.
QString heldElsewhereText() {
    return localizedIn(commandLanguage(),
                       "Ничего не сделано: записи открыты в другой запущенной Velmora, а связаться с ней не удалось.");
}

// Sends the command to the instance that holds the store when it listens in another runtime folder than
// `socket` (a start from cron or `su`, without the desktop's XDG_RUNTIME_DIR), where it recorded its socket; none
// when no other socket is recorded.
std::optional<SingleInstance::Sent> sendToRecorded(const QString& socket, const AppCommand& command, int waitMs) {
    const std::optional<QString> other = SingleInstance::recordedSocket();
    if (!other || *other == socket) return std::nullopt;
    return SingleInstance::send({{}, {}, *other}, command, waitMs);
}

// How the command was handed over: its answer, or the lock when this start is to become the instance itself.
struct Handed {
    CommandAnswer answer;
    std::unique_ptr<InstanceLock> lock;
};

// Hands the command to the running instance, starting one in the background when none runs (or becoming it,
// for a command that does not answer), until it is answered or the environment's patience ends. An instance
// that ends before it answers is followed by the next one only when sending again cannot carry the command out
// twice (an add with its request identifier).
Handed handOver(const SingleInstance::Paths& paths, std::unique_ptr<InstanceLock> lock, const AppCommand& command,
                const std::optional<QString>& configPath, const StartDecision::Environment& environment) {
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return qint64(environment.answerWaitMs) - waited.elapsed(); };
    QStringList arguments{QStringLiteral("--background")};
    if (configPath) arguments << QStringLiteral("--config") << *configPath;
    bool mayHaveReached = false;
    bool heldElsewhere = false;  // an instance started for the command found the store held by another
    int starts = 0;
    std::optional<qint64> started;  // the instance this command started last, while it lives
    const auto startedLives = [&] {
        if (!started) return false;
        const std::optional<int> code = environment.ended(*started);
        if (!code) return true;
        if (*code == StartDecision::storeHeldElsewhereExitCode) heldElsewhere = true;
        started.reset();
        return false;
    };
    for (;;) {
        // An instance this command started is not given up for another while it lives: it is starting up, and
        // the lock is free for a moment while the command it went through turns into the application.
        if (!lock && !startedLives()) lock = SingleInstance::elect(paths);
        if (lock) {
            if (!answers(command)) return {{}, std::move(lock)};
            // No instance here: the one that holds the store may listen in another runtime folder.
            if (const auto sent = sendToRecorded(paths.socket, command, int(std::max<qint64>(left(), 1)))) {
                if (sent->status == SingleInstance::Sent::Status::answered) return {sent->answer, nullptr};
                if (sent->status == SingleInstance::Sent::Status::unanswered) {
                    mayHaveReached = true;
                    if (command.request.isEmpty()) break;
                }
            }
            if (heldElsewhere) {
                if (mayHaveReached) return {unknownOutcome(command), nullptr};
                return {failure(heldElsewhereText()), nullptr};
            }
            if (mayHaveReached && (!environment.hasDisplay || starts == environment.maxStarts))
                return {unknownOutcome(command), nullptr};
            if (!environment.hasDisplay)
                return {
                    failure(localizedIn(
                        commandLanguage(),
                        "Ничего не сделано: Velmora не запущена, а без экрана её не запустить (DISPLAY и WAYLAND_DISPLAY не заданы).")),
                    nullptr};
            if (starts == environment.maxStarts)
                return {failure(localizedIn(
                            commandLanguage(),
                            "Velmora запустилась для команды, но закрылась, не успев её принять; ничего не сделано.")),
                        nullptr};
            lock.reset();  // for the instance about to start
            started = environment.startDetached(arguments);
            if (!started) {
                if (mayHaveReached) return {unknownOutcome(command), nullptr};
                return {failure(localizedIn(commandLanguage(),
                                            "Velmora не запущена, и запустить её не удалось; ничего не сделано.")),
                        nullptr};
            }
            ++starts;
        }
        const SingleInstance::Sent sent = SingleInstance::send(paths, command, int(std::max<qint64>(left(), 1)));
        if (sent.status == SingleInstance::Sent::Status::answered) return {sent.answer, nullptr};
        if (sent.status == SingleInstance::Sent::Status::unanswered) {
            mayHaveReached = true;
            if (command.request.isEmpty()) break;
        }
        if (left() <= 0) break;
        // Nothing listens yet (an instance is starting), or the instance just ended and its lock is about to go.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (mayHaveReached) return {unknownOutcome(command), nullptr};
    return {failure(localizedIn(commandLanguage(), "Velmora не приняла команду за %1 с; ничего не сделано.")
                        .arg(environment.answerWaitMs / 1000)),
            nullptr};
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
        // Without the channel a command cannot reach an instance, and an instance started for it could not be
        // reached either: only a start that shows the window runs, alone (the store's lock keeps a second
        // instance off the same store).
        if (answers(decision.command) || decision.background) {
            printAnswer(
                failure(localizedIn(commandLanguage(), "Нет личной папки для связи с Velmora (%1); ничего не сделано.")
                            .arg(error)));
            decision.exitCode = 1;
            return decision;
        }
        decision.unreachable =
            QStringLiteral("velmora: ") +
            localizedIn(commandLanguage(),
                        "Нет личной папки для связи с Velmora (%1): другие запуски не дойдут до этого окна.")
                .arg(error);
        return decision;
    }
    decision.lock = SingleInstance::elect(*decision.paths, &error);
    if (!decision.lock && !error.isEmpty()) {
        QTextStream(stderr) << "velmora: " << printable(error) << '\n';
        decision.exitCode = 1;
        return decision;
    }
    if (decision.lock && !decision.background && !answers(decision.command)) {
        // No instance in this runtime folder: the one that holds the store may listen in another (see
        // handOver) and shows its window or opens the link there.
        const auto sent = sendToRecorded(decision.paths->socket, decision.command, environment.answerWaitMs);
        if (sent && sent->status == SingleInstance::Sent::Status::answered) {
            printAnswer(sent->answer);
            decision.exitCode = sent->answer.exitCode;
            decision.lock.reset();
            return decision;
        }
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
    Handed handed =
        handOver(*decision.paths, std::move(decision.lock), decision.command, decision.configPath, environment);
    if (handed.lock) {
        decision.lock = std::move(handed.lock);  // the instance ended: this start takes its place
        return decision;
    }
    printAnswer(handed.answer);
    decision.exitCode = handed.answer.exitCode;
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
