#pragma once

#include "platform/ringer_sound.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavlin {

// The alarm sound of the freedesktop sound theme ("alarm-clock-elapsed", else "bell"), looped through Qt
// Multimedia (the media module, loaded when an alarm first rings). Without either file, without audio or without
// the module, it plays nothing.
class ThemeRingerSound : public QObject, public RingerSound {
    Q_OBJECT
public:
    explicit ThemeRingerSound(QObject* parent = nullptr);
    ~ThemeRingerSound() override;

    // The first sound file of the names, looked up in the theme folders of the XDG data folders; empty when none.
    static QString find(const QStringList& names, const QStringList& dataFolders);

    void play() override;
    void stop() override;

private:
    std::unique_ptr<RingerSound> sound_;
};

}  // namespace tavlin
