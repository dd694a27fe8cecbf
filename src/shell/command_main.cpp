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
#include <cstring>

int main(int argc, char** argv) {
    using namespace tavlin;
    {
        QStringList given;
        for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
        StartDecision start = StartDecision::decide(given);
        if (start.exitCode) return *start.exitCode;
        // The application elects itself again: a lock held here would stand in its way (flock locks of two
        // open files conflict even within one process).
    }
    const QString program = Programs::application();
    const QByteArray native = QFile::encodeName(program);
    ::execv(native.constData(), argv);
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QTextStream(stderr) << "velmora: "
                        << localizedIn(AppLanguage::outsideCode(), "Не удалось запустить %1: %2").arg(program, reason)
                        << '\n';
    return 1;
}
