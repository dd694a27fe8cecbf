#include "alarms/theme_ringer_sound.h"

#include "platform/media_module.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tavlin {

QString ThemeRingerSound::find(const QStringList& names, const QStringList& dataFolders) {
    for (const QString& name : names) {
        for (const QString& folder : dataFolders) {
            for (const char* extension : {".oga", ".ogg", ".wav"}) {
                const QString path = folder + QStringLiteral("/sounds/freedesktop/stereo/") + name + QLatin1String(extension);
                if (QFileInfo(path).isFile()) return path;
            }
        }
    }
    return {};
}

ThemeRingerSound::ThemeRingerSound(QObject* parent) : QObject(parent) {}

ThemeRingerSound::~ThemeRingerSound() { stop(); }

void ThemeRingerSound::play() {
    if (!sound_) {
        const QString file =
            find({QStringLiteral("alarm-clock-elapsed"), QStringLiteral("bell")},
                 QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
        if (file.isEmpty()) return;
        MediaBackend* media = MediaModule::backend();
        if (!media) return;
        sound_ = media->loop(file);
        if (!sound_) return;
    }
    sound_->play();
}

void ThemeRingerSound::stop() {
    if (sound_) sound_->stop();
}

}  // namespace tavlin
