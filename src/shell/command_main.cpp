// The `velmora` command. A start whose command the running instance answers (or that only prints the version
// or the usage) ends here, having loaded Qt Core alone; a start that is to become the application turns into
// the application program beside it, in this same process and with the same arguments.
#include "app/start_decision.h"
#include "app/string_table.h"
#include "store/app_language.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <pthread.h>

namespace {

// SIGTERM, SIGINT and SIGHUP, held (blocked) or let act again.
void holdEndingSignals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, number);
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavlin;
    {
        QStringList given;
        for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
        // A start that may become the application holds the ending signals from here, and through the exec: one
        // that comes meanwhile is the application's to take, which ends in order and says why. A command that
        // answers (add, car) never becomes it and stays open to them while it waits for its answer.
        const CommandLine line = CommandLine::parse(given);
        const auto* command = std::get_if<AppCommand>(&line.request);
        const bool mayBecomeTheApplication =
            command && command->kind != AppCommand::Kind::add && command->kind != AppCommand::Kind::car;
        if (mayBecomeTheApplication) holdEndingSignals(true);
        StartDecision start = StartDecision::decide(given);
        if (start.exitCode) {
            if (mayBecomeTheApplication) holdEndingSignals(false);
            return *start.exitCode;
        }
        // The application elects itself again: a lock held here would stand in its way (flock locks of two
        // open files conflict even within one process).
    }
    const QString program = Programs::application();
    const QByteArray native = QFile::encodeName(program);
    ::execv(native.constData(), argv);
    holdEndingSignals(false);
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QTextStream(stderr) << "velmora: "
                        << localizedIn(AppLanguage::outsideCode(), "Не удалось запустить %1: %2").arg(program, reason)
                        << '\n';
    return 1;
}
