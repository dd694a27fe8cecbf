#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavlin {

// Whether the desktop asks for reduced motion, on the GUI thread: the views leave out their transitions
// while it does. Until followDesktop() ran (tests, a desktop without the settings portal) motion is allowed.
class ReducedMotion : public QObject {
    Q_OBJECT
public:
    static ReducedMotion& shared();

    bool reduced() const { return reduced_; }
    // Sets the desktop's preference; `changed` only when it flips.
    void setReduced(bool reduced);

    // Reads the desktop's settings through the settings portal on the session bus and follows its change
    // signal: the portal's own "reduced-motion" (1: reduce), GNOME's "enable-animations" (false: reduce) and
    // KDE's "AnimationDurationFactor" (0: reduce). Called once by the running application only.
    void followDesktop();

    // Whether one published setting asks for reduced motion; none when the setting says nothing about it.
    static std::optional<bool> asksForReducedMotion(const QString& group, const QString& key, const QVariant& value);

Q_SIGNALS:
    void changed();

private:
    ReducedMotion() = default;
    Q_SLOT void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

    bool reduced_ = false;
};

}  // namespace tavlin
