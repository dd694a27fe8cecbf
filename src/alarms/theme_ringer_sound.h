#pragma once

#include "platform/ringer_sound.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavlin {

// The alarm sound of the freedesktop sound theme ("alarm-clock-elapsed", else "bell"), looped through Qt
// Multimedia (the media module, loaded when the ringer prepares for its first alarm, else when one first rings).
// Without either file, without audio or without the module, it plays nothing.
class ThemeRingerSound : public QObject, public RingerSound {
    Q_OBJECT
public:
    explicit ThemeRingerSound(QObject* parent = nullptr);
    ~ThemeRingerSound() override;

    // The first sound file of the names, looked up in the theme folders of the XDG data folders; empty when none.
    static QString find(const QStringList& names, const QStringList& dataFolders);

    void prepare() override;
    void play() override;
    void stop() override;

private:
    // Makes the looping sound when there is none yet; whether there is one.
    bool load();

    std::unique_ptr<RingerSound> sound_;
    bool preparing_ = false;
};

}  // namespace tavlin
