/*
 * Finds the media module on disk, loads it as a shared library and calls its C entry function for
 * the backend. backend() does this once for the running program, through find() and load(); load()
 * keeps its results by absolute path, guarded by a mutex. A failure gives a null backend and a
 * warning.
 */
#include "platform/media_module.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <mutex>

namespace tavlin {

namespace MediaModule {

QString find(const QString& programFolder) {
    if (programFolder.isEmpty()) return QString();
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(QLatin1String(fileName)),
          folder.filePath(QStringLiteral(VELMORA_MODULE_FOLDER_FROM_PROGRAM "/") + QLatin1String(fileName))}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return QString();
}

MediaBackend* load(const QString& path) {
    static std::mutex guard;
    static QHash<QString, MediaBackend*> loaded;
    const std::lock_guard<std::mutex> lock(guard);
    const QString key = QFileInfo(path).absoluteFilePath();
    if (const auto found = loaded.constFind(key); found != loaded.constEnd()) return *found;
    MediaBackend* backend = nullptr;
    // Never unloaded: what it made lives as long as the run.
    QLibrary library(key);
    if (!library.load()) {
        qWarning().noquote() << "velmora: no audio or speech:" << library.errorString();
    } else if (auto make = reinterpret_cast<MediaBackend* (*)()>(library.resolve(entry))) {
        // The mutex is still held here, so the entry must not call load() itself.
        backend = make();
    } else {
        qWarning().noquote() << "velmora: no audio or speech:" << key << "is not this version's media module";
    }
    // A null is remembered as well: a path that failed is not tried again.
    loaded.insert(key, backend);
    return backend;
}

MediaBackend* backend() {
    static MediaBackend* const own = [] {
        // Following this link gives the real executable's folder, even when the program was
        // started through a symbolic link.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QString path = find(QFileInfo(self).absolutePath());
        if (path.isEmpty()) {
            qWarning().noquote() << "velmora: no audio or speech:" << fileName << "is not beside the program";
            return static_cast<MediaBackend*>(nullptr);
        }
        return load(path);
    }();
    return own;
}

}  // namespace MediaModule

void selectAudioBackend() {
    // A variable set to an empty value counts as set and is kept.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace tavlin
