#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "platform/wakeup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

class QWebSocket;

namespace tavlin {

class TavlinClient;

// One frame of the live channel: {"type": text, "seq": optional integer}; other keys ignored.
struct LiveMessage {
    QString type;
    std::optional<int64_t> seq;

    bool operator==(const LiveMessage&) const = default;
    // No value for anything but a JSON object with a text "type" (and "seq" absent, null or an integer).
    static std::optional<LiveMessage> decode(const QByteArray& bytes);
};

// The live channel: a WebSocket at the base URL's "v1/live" opened with the access token, through
// which the server says that changes wait ("changed"). Each `run` opens and owns its own socket; the
// caller reconnects (and chooses the back-off). While connected, the channel pings every
// `keepAliveInterval` and gives up on a peer that leaves a ping unanswered for `pongTimeout`.
class LiveListener : public QObject {
    Q_OBJECT
public:
    // The server closed the channel with this code.
    struct Closed : std::runtime_error {
        explicit Closed(int code);
        int code;
    };
    // `cancel()` ended the call.
    struct Cancelled : std::runtime_error {
        Cancelled();
    };

    using OnConnected = std::function<QCoro::Task<void>()>;
    using OnChanged = std::function<QCoro::Task<void>(std::optional<int64_t> seq)>;

    explicit LiveListener(TavlinClient* client, QObject* parent = nullptr);
    ~LiveListener() override;

    void setKeepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds pongTimeout);
    // Tests only: the opening handshake waits at most this long instead of 60 s.
    void setOpenTimeout(std::chrono::milliseconds timeout) { openTimeout_ = timeout; }

    // Opens the channel, sends one ping and awaits its pong, awaits `onConnected`, then awaits
    // `onChanged` once per "changed" frame, in order. Frames that are not JSON objects with a "type",
    // and other types, are skipped. Never returns normally while the connection lives: fails with
    // the client's error (notSignedIn opens no socket), SyncError::network for a failed handshake, ping
    // or keep-alive, Closed with the server's close code, or Cancelled.
    QCoro::Task<void> run(OnConnected onConnected, OnChanged onChanged);
    // Closes the running call's socket with 1001 (going away); the call then fails with Cancelled.
    void cancel();
    bool isRunning() const { return running_; }

Q_SIGNALS:
    // Any event of the running socket (frame, pong, close, time-out, cancellation).
    void woke();

private:
    TavlinClient* client_;
    std::chrono::milliseconds keepAliveInterval_{30000};
    std::chrono::milliseconds pongTimeout_{10000};
    std::chrono::milliseconds openTimeout_{60000};
    QPointer<QWebSocket> socket_;
    Wakeup wakeup_;  // resumes `run` after `woke`
    bool cancelled_ = false;
    bool running_ = false;
};

}  // namespace tavlin
