#include "alarms/theme_ringer_sound.h"

#include "platform/media_module.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace tavlin {

QString ThemeRingerSound::find(const QStringList& names, const QStringList& dataFolders) {
    for (const QString& name : names) {
        for (const QString& folder : dataFolders) {
            for (const char* extension : {".oga", ".ogg", ".wav"}) {
                const QString path =
                    folder + QStringLiteral("/sounds/freedesktop/stereo/") + name + QLatin1String(extension);
                if (QFileInfo(path).isFile()) return path;
            }
        }
    }
    return {};
}

ThemeRingerSound::ThemeRingerSound(QObject* parent) : QObject(parent) {}

ThemeRingerSound::~ThemeRingerSound() {
    stop();
}

bool ThemeRingerSound::load() {
    if (sound_) return true;
    const QString file = find({QStringLiteral("alarm-clock-elapsed"), QStringLiteral("bell")},
                              QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    if (file.isEmpty()) return false;
    MediaBackend* media = MediaModule::backend();
    if (!media) return false;
    sound_ = media->loop(file);
    return bool(sound_);
}

void ThemeRingerSound::prepare() {
    if (sound_ || preparing_) return;
    preparing_ = true;
    // The module and its two dozen libraries are read and linked on a worker, away from the windows; the sound, an
    // object of Qt Multimedia, is made on this thread afterwards. A ring before then waits for the module.
    QPointer<ThemeRingerSound> self(this);
    QtConcurrent::run([] { MediaModule::backend(); }).then(this, [self] {
        if (!self) return;
        self->preparing_ = false;
        self->load();
    });
}

void ThemeRingerSound::play() {
    if (load()) sound_->play();
}

void ThemeRingerSound::stop() {
    if (sound_) sound_->stop();
}

}  // namespace tavlin
