#include "app/running_instance.h"
#include "app/string_table.h"
#include "platform/accessibility_bus.h"
#include "platform/configuration.h"
#include "platform/media_module.h"
#include "platform/private_folder.h"
#include "platform/program_log.h"
#include "platform/session_end.h"
#include "records/freed_memory.h"
#include "shell/application.h"
#include "shell/run_end.h"
#include "shell/test_probe.h"
#include "store/app_language.h"
#include "store/schema.h"
#include "store/shared_container.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QStringList>

#include <optional>

#include <sys/prctl.h>

namespace {

// A signal that came while the start had nothing open yet: the run ends here, in order, saying why.
bool endedBeforeTheRun() {
    const std::optional<int> held = tavlin::SessionEnd::takeHeld();
    if (!held) return false;
    tavlin::RunEnd::sayWhy(tavlin::RunEnd::signalReason(*held) + QStringLiteral(", while starting"));
    return true;
}

}  // namespace

// The application. Every start goes through the `velmora` command, which turns into this program (same process,
// same arguments) when there is no running instance to hand its command to; it decides again here, as a start
// may have come in between.
int main(int argc, char** argv) {
    // A log-out or Ctrl+C however early ends the run in order: from here on SIGTERM, SIGINT and SIGHUP wait (as the
    // command that turned into this program held them already) until the start takes them, below while nothing is
    // open, or from the event loop once the run's end is there to take them.
    tavlin::SessionEnd::holdFromStart();
    // Every warning and error of the run reaches the program's log as well as standard error.
    tavlin::ProgramLog::takeMessages();
    // The process keeps the command's name in process lists.
    ::prctl(PR_SET_NAME, "velmora", 0, 0, 0);
    // Views build large lists read after read: their freed memory stays for the next (bounded there).
    tavlin::keepFreedMemoryForReuse();
    // A later start hands its command to the running instance and ends here, before any window exists.
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    tavlin::StartDecision start = tavlin::StartDecision::decide(given);
    if (start.exitCode) {
        // Handed to another instance: a command, which a signal ends as it ends any other.
        tavlin::SessionEnd::release();
        return *start.exitCode;
    }
    if (endedBeforeTheRun()) return 0;
    if (!start.unreachable.isEmpty()) qWarning().noquote() << start.unreachable;
    if (!tavlin::StartDecision::hasDisplay()) {
        qCritical().noquote()
            << "velmora:"
            << tavlin::localizedIn(
                   tavlin::AppLanguage::outsideCode(),
                   "Нет экрана, чтобы открыть окно (DISPLAY и WAYLAND_DISPLAY не заданы; с QT_QPA_PLATFORM=offscreen Velmora работает без него).");
        return 1;
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    tavlin::Configuration::setMain(tavlin::Configuration::fromFile(tavlin::Configuration::path(arguments)));
    tavlin::AppBundle bundle;
    bundle.info = tavlin::Configuration::main().values();
    tavlin::AppBundle::setMain(bundle);

    // The first store's check of its tables compares them with the migrated schema: found while the interface
    // starts.
    tavlin::Schema::findMigratedSchemaAhead();
    tavlin::selectAudioBackend();
    tavlin::PrivateFolder::standInForRuntimeDir();
    if (endedBeforeTheRun()) return 0;
    QApplication app(argc, argv);
    // Before the first widget: a desktop accessibility service that does not answer must not hold the start.
    tavlin::keepAccessibilityFromHanging(QDBusConnection::sessionBus());
    tavlin::installTestProbeIfAsked();
    if (endedBeforeTheRun()) return 0;
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    tavlin::Application application(start);
    return application.run();
}
