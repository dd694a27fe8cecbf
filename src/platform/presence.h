#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace tavlin {

// Whether somebody is at this computer: no alarm rings into a locked screen or a sleeping display.
class Presence {
public:
    virtual ~Presence() = default;
    virtual bool inUse() const = 0;
};

// The session's presence as logind and the screensaver tell it over D-Bus: not in use while the screensaver
// is active, the session is locked, or the session is not the active one on its seat (another user switched
// in); in use otherwise, and whenever a service does not answer. The answers are cached and kept current from
// the services' signals, so `inUse` never waits. It also tells when the computer woke from sleep, as logind
// announces it. GUI thread.
class SessionPresence : public QObject, public Presence {
    Q_OBJECT
public:
    // `system`: where logind lives; `session`: where the screensaver lives.
    SessionPresence(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);

    bool inUse() const override;

    // What the services last said; none before their first answer or without them.
    std::optional<bool> locked() const { return locked_; }
    std::optional<bool> active() const { return active_; }
    std::optional<bool> screensaverActive() const { return screensaver_; }

Q_SIGNALS:
    void changed();  // after each answer or signal
    void resumed();  // the computer woke from sleep: timers and plans should look at the time again

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);
    void onSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreensaverActive(bool active);

private:
    void findSession();
    void readSession(const QString& path);
    void readScreensaver();
    void applySession(const QVariantMap& properties);

    QDBusConnection system_;
    QDBusConnection session_;
    std::optional<bool> locked_;
    std::optional<bool> active_;
    std::optional<bool> screensaver_;
};

}  // namespace tavlin
