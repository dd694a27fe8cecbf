#include "app/running_instance.h"
#include "app/string_table.h"
#include "platform/configuration.h"
#include "platform/media_module.h"
#include "platform/private_folder.h"
#include "platform/program_log.h"
#include "records/freed_memory.h"
#include "shell/application.h"
#include "shell/test_probe.h"
#include "store/app_language.h"
#include "store/schema.h"
#include "store/shared_container.h"

#include <QApplication>
#include <QDebug>
#include <QStringList>

#include <sys/prctl.h>

// The application. Every start goes through the `velmora` command, which turns into this program (same process,
// same arguments) when there is no running instance to hand its command to; it decides again here, as a start
// may have come in between.
int main(int argc, char** argv) {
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
    if (start.exitCode) return *start.exitCode;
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
    QApplication app(argc, argv);
    tavlin::installTestProbeIfAsked();
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    tavlin::Application application(start);
    return application.run();
}
