#include "sync/keyring_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <QCoroDBusPendingCall>

namespace tavlin {

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString defaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

}  // namespace

KeyringLock::KeyringLock(QObject* parent) : QObject(parent) {}

QCoro::Task<bool> KeyringLock::isLocked() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, defaultCollection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // No service is started for this question: a keyring that is not running is not locked.
    get.setAutoStartService(false);
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(get, 5000);
    const QDBusMessage answer = co_await call;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) co_return false;
    co_return answer.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void KeyringLock::watch() {
    if (watching_) return;
    watching_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Lock and unlock come as a changed collection from the service, or as a changed property of the
    // collection (whose path is the real one, not the alias).
    bus.connect(service, servicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                QStringLiteral("CollectionChanged"), this, SIGNAL(changed()));
    bus.connect(service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this, SIGNAL(changed()));
}

}  // namespace tavlin
