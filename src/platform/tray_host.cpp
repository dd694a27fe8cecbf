#include "platform/tray_host.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace tavlin {

TrayHost::TrayHost(QDBusConnection bus, std::function<void()> ready, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), ready_(std::move(ready)) {
    // Without a session bus Qt asks no watcher: the tray is made at once, though not inside the constructor.
    if (!bus_.isConnected()) {
        QTimer::singleShot(0, this, [this] { finish(); });
        return;
    }
    auto* owners = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (!owner.isEmpty()) ask();
            });
    ask();
}

void TrayHost::ask() {
    if (isReady()) return;
    const quint64 round = ++round_;
    // The bus itself answers who owns the name.
    QDBusMessage owner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    owner << service;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(owner), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (round != round_ || isReady()) return;
        const QDBusPendingReply<QString> reply = *finished;
        if (reply.isError()) {
            finish();  // nobody owns it: Qt learns that from the bus at once
            return;
        }
        // What Qt asks, in its order.
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {}, round,
             [this, round] {
                 call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {service, QStringLiteral("IsStatusNotifierHostRegistered")}, round, [this] { finish(); });
             });
    });
}

void TrayHost::call(const QString& interface, const QString& method, const QVariantList& arguments, quint64 round,
                    std::function<void()> then) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, round, then = std::move(then)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (round != round_ || isReady()) return;
                // No answer within the time-out: the watcher hangs, and Qt's calls would wait as long. Its next
                // owner is asked again.
                const QDBusError::ErrorType error = finished->error().type();
                if (finished->isError() && (error == QDBusError::NoReply || error == QDBusError::Timeout)) return;
                then();
            });
}

void TrayHost::finish() {
    if (isReady()) return;
    const std::function<void()> ready = std::exchange(ready_, nullptr);
    ready();
}

}  // namespace tavlin
