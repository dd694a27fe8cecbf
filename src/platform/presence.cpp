/*
 * Turns logind and screensaver state on D-Bus into one yes-or-no answer about whether this session
 * is in use. Construction subscribes to two signals and sends asynchronous queries; the session's
 * own signal can be subscribed to only once logind has returned its object path. Replies and
 * signals both write the same three optional fields, which `inUse` combines without touching the
 * bus. A failed query leaves its fields as they were, yet still emits `changed`, so listeners
 * should read the state again rather than assume it differs.
 */
#include "platform/presence.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavlin {

namespace {
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
}  // namespace

SessionPresence::SessionPresence(QDBusConnection system, QDBusConnection session, QObject* parent)
    : QObject(parent), system_(std::move(system)), session_(std::move(session)) {
    // Subscribed before the current state is asked for, so a change in between is not missed.
    session_.connect(kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                     SLOT(onScreensaverActive(bool)));
    system_.connect(kLogin, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
    // Replies are handled from the event loop, so a caller can still connect to `changed` after
    // construction.
    findSession();
    readScreensaver();
}

bool SessionPresence::inUse() const {
    if (screensaver_.value_or(false)) return false;  // the display is blanked
    if (locked_.value_or(false)) return false;
    // An unknown value never counts against use: with `locked_` false and `active_` empty this
    // gives true; with `active_` false, false.
    return active_.value_or(true);
}

void SessionPresence::findSession() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
    // The cast matters: the method takes an unsigned 32-bit number, and Qt would send the 64-bit
    // pid as another D-Bus type.
    call << uint(QCoreApplication::applicationPid());
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *self;
        if (reply.isError()) {
            Q_EMIT changed();  // no logind: in use, as far as it is concerned
            return;
        }
        const QString path = reply.value().path();
        // Must precede the read below: a change after the snapshot then still arrives as a signal.
        system_.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
        readSession(path);
    });
}

void SessionPresence::readSession(const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, path, kProperties, QStringLiteral("GetAll"));
    call << kSession;
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *self;
        if (!reply.isError()) applySession(reply.value());
        Q_EMIT changed();
    });
}

void SessionPresence::readScreensaver() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("GetActive"));
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        QDBusPendingReply<bool> reply = *self;
        if (!reply.isError()) screensaver_ = reply.value();
        Q_EMIT changed();
    });
}

void SessionPresence::applySession(const QVariantMap& properties) {
    // Only Booleans count; anything else leaves the cached answer as it was.
    const auto boolean = [&](const QString& key, std::optional<bool>& into) {
        const auto found = properties.find(key);
        // Change signals may carry a single property: {Active: false} updates `active_` and leaves
        // `locked_` alone.
        if (found == properties.end()) return;
        QVariant value = *found;
        // A value still in its D-Bus wrapper would fail the Boolean type test below.
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        if (value.typeId() == QMetaType::Bool) into = value.toBool();
    };
    boolean(QStringLiteral("LockedHint"), locked_);
    boolean(QStringLiteral("Active"), active_);
}

void SessionPresence::onSessionProperties(const QString& interface, const QVariantMap& changedProperties,
                                          const QStringList&) {
    // The signal covers every interface of the session object, and another's properties could
    // share these names.
    if (interface != kSession) return;
    applySession(changedProperties);
    Q_EMIT changed();
}

void SessionPresence::onPrepareForSleep(bool sleeping) {
    // logind sends true before sleep and false after it; only the latter means waking.
    if (!sleeping) Q_EMIT resumed();
}

void SessionPresence::onScreensaverActive(bool active) {
    screensaver_ = active;
    Q_EMIT changed();
}

}  // namespace tavlin
