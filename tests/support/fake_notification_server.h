/*
 * Plays the receiving end of desktop notifications over real D-Bus messages. Once the constructor
 * has claimed the path and the name, calls reach handleMessage, which files each eight-argument
 * Notify in shown and replies with its id. The test reads shown, then passes such an id with bus()
 * to invokeAction or close, so that the signal leaves from the connection that owns the name.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace tavlin::testsupport {

// A desktop notification server of the test's own: it owns org.freedesktop.Notifications on the bus it is
// given, writes down every Notify call and answers with increasing ids, and sends the person's answers.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Shown {
        uint id = 0;
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    // In order of arrival, with ids counting from 1: the second Notify gets id 2 and lies at
    // shown[1], unless the test has changed the list.
    std::vector<Shown> shown;

    explicit FakeNotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {
        // The object goes up before the name, so a client that sees the name appear finds the path
        // already answering.
        bus_.registerVirtualObject(path(), this);
        if (!bus_.registerService(QStringLiteral("org.freedesktop.Notifications")))
            qFatal("fake notification server: cannot own the name");
    }
    ~FakeNotificationServer() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(path());
    }

    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto args = message.arguments();
        if (message.member() == QLatin1String("Notify") && args.size() == 8) {
            Shown s;
            // args[1], the id to replace, is not read: an update also gets a fresh id and an entry
            // of its own.
            s.id = ++lastId_;
            s.appName = args[0].toString();
            s.icon = args[2].toString();
            s.summary = args[3].toString();
            s.body = args[4].toString();
            s.actions = args[5].toStringList();
            // The map arrives still marshalled inside a QDBusArgument; qdbus_cast unpacks it.
            s.hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
            s.timeout = args[7].toInt();
            shown.push_back(s);
            connection.send(message.createReply(QVariant::fromValue(s.id)));
            return true;
        }
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{"actions", "body", "sound"}));
            return true;
        }
        // Tells Qt that the call was not handled here, so the caller gets an error reply instead
        // of waiting for an answer.
        return false;
    }

    // The person clicks (action "default") or closes (reason 2) a notification; sent from `from`, the
    // server's own connection unless another is given (to play an impostor).
    static void invokeAction(const QDBusConnection& from, uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection(from).send(signal);
    }
    static void close(const QDBusConnection& from, uint id, uint reason) {
        QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        signal << id << reason;
        QDBusConnection(from).send(signal);
    }
    const QDBusConnection& bus() const { return bus_; }

private:
    QDBusConnection bus_;
    uint lastId_ = 0;
};

}  // namespace tavlin::testsupport
