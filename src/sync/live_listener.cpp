#include "sync/live_listener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <cstddef>
#include <deque>

#include "replication/raw_json.h"
#include "sync/tavlin_client.h"

namespace tavlin {

namespace {

// The longest frame or message taken from the server (a longer one closes the channel with 1009), and how
// many unread frames are kept (further ones are dropped until the callback catches up).
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr std::size_t maxQueuedFrames = 64;

}  // namespace

std::optional<LiveMessage> LiveMessage::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue type = document.object().value(QString::fromLatin1("type"));
    if (!type.isString()) return std::nullopt;
    LiveMessage message{type.toString(), std::nullopt};
    const QJsonValue seq = document.object().value(QString::fromLatin1("seq"));
    if (seq.isUndefined() || seq.isNull()) return message;
    // Read from its own digits, so 64-bit values stay exact.
    for (const auto& [key, raw] : RawJSON::members(bytes))
        if (key == QLatin1String("seq")) message.seq = RawJSON::integer(raw.trimmed());
    if (!message.seq) return std::nullopt;
    return message;
}

LiveListener::Closed::Closed(int closeCode)
    : std::runtime_error("live channel closed with " + std::to_string(closeCode)), code(closeCode) {}

LiveListener::Cancelled::Cancelled() : std::runtime_error("live channel cancelled") {}

LiveListener::LiveListener(TavlinClient* client, QObject* parent) : QObject(parent), client_(client) {
    connect(this, &LiveListener::woke, &wakeup_, &Wakeup::notify);
}

LiveListener::~LiveListener() = default;

void LiveListener::setKeepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds pongTimeout) {
    keepAliveInterval_ = interval;
    pongTimeout_ = pongTimeout;
}

void LiveListener::cancel() {
    cancelled_ = true;
    if (socket_) socket_->close(QWebSocketProtocol::CloseCodeGoingAway);
    Q_EMIT woke();
}

QCoro::Task<void> LiveListener::run(OnConnected onConnected, OnChanged onChanged) {
    cancelled_ = false;
    auto requesting = client_->liveRequest();
    const ApiRequest opening = co_await std::move(requesting);
    if (cancelled_) throw Cancelled();

    QWebSocket socket;
    socket_ = &socket;
    running_ = true;
    struct Reset {
        LiveListener* self;
        ~Reset() {
            self->socket_ = nullptr;
            self->running_ = false;
        }
    } reset{this};

    std::deque<QByteArray> frames;
    bool disconnected = false;
    bool ponged = false;
    bool deadline = false;
    std::optional<QAbstractSocket::SocketError> socketError;
    // A frame only asks for a pull: while many wait unread, further ones add nothing and are dropped.
    connect(&socket, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
        if (frames.size() < maxQueuedFrames) frames.push_back(text.toUtf8());
        Q_EMIT woke();
    });
    connect(&socket, &QWebSocket::binaryMessageReceived, this, [&](const QByteArray& bytes) {
        if (frames.size() < maxQueuedFrames) frames.push_back(bytes);
        Q_EMIT woke();
    });
    connect(&socket, &QWebSocket::pong, this, [&] {
        ponged = true;
        Q_EMIT woke();
    });
    connect(&socket, &QWebSocket::connected, this, [&] { Q_EMIT woke(); });
    connect(&socket, &QWebSocket::disconnected, this, [&] {
        disconnected = true;
        Q_EMIT woke();
    });
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [&](QAbstractSocket::SocketError error) {
        socketError = error;
        Q_EMIT woke();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] {
        deadline = true;
        Q_EMIT woke();
    });
    auto goAway = [&] {
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.close(QWebSocketProtocol::CloseCodeGoingAway);
    };
    auto failure = [&]() -> SyncError {
        if (deadline) return SyncError::network(NetworkCode::timedOut);
        if (socketError == QAbstractSocket::ConnectionRefusedError) return SyncError::network(NetworkCode::cannotConnectToHost);
        if (socketError == QAbstractSocket::HostNotFoundError) return SyncError::network(NetworkCode::cannotFindHost);
        return SyncError::network(NetworkCode::networkConnectionLost);
    };

    // The server's messages are a few dozen bytes: anything far larger closes the channel (1009) instead
    // of being gathered in memory.
    socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    QNetworkRequest request(opening.url);
    for (const auto& [name, value] : opening.headers) request.setRawHeader(name, value);
    socket.open(request);
    timer.start(std::min(openTimeout_, std::chrono::duration_cast<std::chrono::milliseconds>(opening.timeout)));
    while (socket.state() != QAbstractSocket::ConnectedState && !disconnected && !deadline && !cancelled_ &&
           !(socketError && socket.state() == QAbstractSocket::UnconnectedState))
        co_await wakeup_.wait();
    if (cancelled_) {
        goAway();
        throw Cancelled();
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        const SyncError error = failure();
        goAway();
        throw error;
    }

    // One ping, answered before the channel counts as connected.
    socket.ping();
    timer.start(pongTimeout_);
    while (!ponged && !disconnected && !deadline && !cancelled_) co_await wakeup_.wait();
    timer.stop();
    if (cancelled_) {
        goAway();
        throw Cancelled();
    }
    if (!ponged) {
        const SyncError error = failure();
        goAway();
        throw error;
    }
    auto connecting = onConnected();
    co_await std::move(connecting);

    bool awaitingPong = false;
    auto keepAlive = [&] {
        ponged = false;
        awaitingPong = false;
        deadline = false;
        timer.start(keepAliveInterval_);
    };
    keepAlive();
    while (true) {
        if (cancelled_) {
            goAway();
            throw Cancelled();
        }
        if (!frames.empty()) {
            const QByteArray frame = std::move(frames.front());
            frames.pop_front();
            const auto message = LiveMessage::decode(frame);
            const bool changed = message && message->type == QLatin1String("changed");
            if (changed) {
                auto handling = onChanged(message->seq);
                co_await std::move(handling);
            }
            continue;
        }
        if (disconnected) {
            const int code = int(socket.closeCode());
            if (code != 0) throw Closed(code);
            throw failure();
        }
        if (awaitingPong && ponged) keepAlive();
        if (deadline) {
            if (awaitingPong) {
                // The peer left a ping unanswered: the connection is dead.
                goAway();
                throw SyncError::network(NetworkCode::timedOut);
            }
            deadline = false;
            ponged = false;
            awaitingPong = true;
            socket.ping();
            timer.start(pongTimeout_);
            continue;
        }
        co_await wakeup_.wait();
    }
}

}  // namespace tavlin
