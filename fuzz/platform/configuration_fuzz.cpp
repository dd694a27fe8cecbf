// Reads arbitrary bytes as velmora.conf. Whatever the file holds, the group in force is the built-in one or
// a valid group name, a refusal is one printable line, and every other key keeps a value.
#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "../fuzz_check.h"
#include "platform/configuration.h"

namespace {

using tavlin::fuzzing::check;

const QString& path() {
    static const QString file = QDir::tempPath() + QStringLiteral("/velmora-fuzz-%1.conf").arg(::getpid());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tavlin::Configuration;
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    QStringList console;
    const Configuration configuration = Configuration::fromFile(path(), [&](const QString& line) { console << line; });
    QFile::remove(path());

    const QVariant group = configuration.value(QStringLiteral("TavlinAppGroup"));
    const QVariant builtIn = Configuration().value(QStringLiteral("TavlinAppGroup"));
    check(group == builtIn ||
          (group.typeId() == QMetaType::QString && Configuration::isValidGroupName(group.toString())));
    check(console.size() <= 1);
    for (const QString& line : console) {
        check(line.startsWith(QStringLiteral("Tavlin error: ")));
        for (QChar c : line) check(c.isPrint());
    }
    for (const QString& key : Configuration::builtInDefaults().keys()) check(configuration.value(key).isValid());
    return 0;
}
