#pragma once

#include <QLatin1Char>
#include <QProcessEnvironment>
#include <QString>

namespace tavlin::testsupport {

// Preloads `library` into the programs started with `environment`. A program of a sanitised build then finds its
// sanitizer runtime after that library in its list of loaded libraries, which it accepts only when told to;
// otherwise it ends at once, before main.
inline void preload(QProcessEnvironment& environment, const QString& library) {
    environment.insert(QStringLiteral("LD_PRELOAD"), library);
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                           QStringLiteral("verify_asan_link_order=0"));
}

}  // namespace tavlin::testsupport
