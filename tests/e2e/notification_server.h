#pragma once

#include <QDateTime>

#include <memory>
#include <vector>

#include "support/fake_notification_server.h"

namespace tavlin::e2e {

// The desktop's notification server, played by the test on its own connection to the session bus: it owns
// org.freedesktop.Notifications while it runs, writes down every Notify with the moment it arrived, and sends
// the person's clicks and dismissals. It can go away and come back during a test, as a restarting daemon does.
class NotificationServer {
public:
    struct Shown {
        uint id = 0;
        QDateTime arrived;  // the machine's clock
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit NotificationServer(QDBusConnection connection, bool running = true) : connection_(std::move(connection)) {
        if (running) start();
    }

    void start() {
        if (!server_) server_ = std::make_unique<Recorder>(connection_, shown_);
    }
    void stop() { server_.reset(); }
    bool isRunning() const { return server_ != nullptr; }

    // Every notification shown so far, in arrival order (across restarts).
    const std::vector<Shown>& shown() const { return shown_; }
    // Those whose summary is `summary`.
    std::vector<Shown> shown(const QString& summary) const {
        std::vector<Shown> found;
        for (const Shown& s : shown_)
            if (s.summary == summary) found.push_back(s);
        return found;
    }

    // The person clicks a notification (action "default") or closes it, as this server reports it.
    void invoke(uint id, const QString& action = QStringLiteral("default")) {
        testsupport::FakeNotificationServer::invokeAction(connection_, id, action);
    }
    const QDBusConnection& connection() const { return connection_; }

private:
    class Recorder : public testsupport::FakeNotificationServer {
    public:
        Recorder(QDBusConnection bus, std::vector<NotificationServer::Shown>& out)
            : FakeNotificationServer(std::move(bus)), out_(out) {}
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            const QDateTime arrived = QDateTime::currentDateTimeUtc();
            const size_t before = shown.size();
            const bool handled = FakeNotificationServer::handleMessage(message, connection);
            if (shown.size() > before) {
                const auto& s = shown.back();
                out_.push_back({s.id, arrived, s.summary, s.body, s.actions, s.hints});
            }
            return handled;
        }

    private:
        std::vector<NotificationServer::Shown>& out_;
    };

    QDBusConnection connection_;
    std::vector<Shown> shown_;
    std::unique_ptr<Recorder> server_;
};

}  // namespace tavlin::e2e
