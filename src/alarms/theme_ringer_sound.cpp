#include "alarms/theme_ringer_sound.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>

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
    if (!player_) {
        // Without an audio output there is nothing to play on (and the media back end is not started at all).
        if (QMediaDevices::audioOutputs().isEmpty()) return;
        const QString file =
            find({QStringLiteral("alarm-clock-elapsed"), QStringLiteral("bell")},
                 QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
        if (file.isEmpty()) return;
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(this);
        player_->setAudioOutput(output_);
        player_->setLoops(QMediaPlayer::Infinite);
        player_->setSource(QUrl::fromLocalFile(file));
    }
    player_->play();
}

void ThemeRingerSound::stop() {
    if (player_) player_->stop();
}

}  // namespace tavlin
