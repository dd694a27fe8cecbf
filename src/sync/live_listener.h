#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "platform/wakeup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavlin {

class TavlinClient;

// One message of the live channel: {"type": text, "seq": optional integer}; other keys ignored.
struct LiveMessage {
    QString type;
    std::optional<int64_t> seq;

    bool operator==(const LiveMessage&) const = default;
    // No value for anything but a JSON object with a text "type" (and "seq" absent, null or an integer).
    static std::optional<LiveMessage> decode(const QByteArray& bytes);
};

// The live channel: a WebSocket at the base URL's "v1/live" opened with the access token, through
// which the server says that changes wait ("changed"). Each `run` opens and owns its own connection
// (Boost.Beast's WebSocket stream, TLS through OpenSSL with the system's trusted certificates and the host
// name checked), on a thread of its own, so that neither a hostile handshake nor a flood of frames holds up
// the GUI thread: the opening answer's head is refused past 8 KiB, an answer other than "101" ends the opening as
// soon as its head is read (its body unread), and the opening (name look-up, proxy tunnel, connection, TLS,
// upgrade) ends at its deadline whatever arrives; a message over 64 KiB closes the channel; pings are answered one
// at a time, so a server that does not read what it is sent cannot fill memory with pongs; only "changed" messages
// come back, at most 64 waiting at a time. Closing (ours, the server's, or the one a protocol error starts) waits at
// most a close grace of 2 s for the server to hang up. Behind a proxy (ProxySettings) the channel asks it for a
// tunnel, with its credentials. The caller reconnects (and chooses the back-off). While connected, the channel pings
// every `keepAliveInterval` and gives up on a peer that leaves a ping unanswered for `pongTimeout`.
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
    // `onChanged` once per "changed" message, in order. Messages that are not JSON objects with a "type",
    // and other types, are skipped. Never returns normally while the connection lives: fails with
    // the client's error (notSignedIn opens no socket), SyncError::server with the status for an opening answered
    // with anything but 101, SyncError::network for a failed handshake, ping or keep-alive, invalidResponse for an
    // opening answer that is not HTTP or too long, HttpError::proxyRefused(status) for a tunnel the proxy refused (as
    // the HTTP client tells a proxy's refusal),
    // Closed with the server's close code (or the code it was closed with for a frame that breaks the
    // protocol, 1002, a text message that is not UTF-8, 1007, or a message that is too long, 1009; a close code
    // past 4999 from the server is 1002 too, the connection dropped without echoing it), or
    // Cancelled (once the connection has said goodbye, or was given up after a short grace).
    // Destroying a running call's coroutine waits for that grace at most.
    QCoro::Task<void> run(OnConnected onConnected, OnChanged onChanged);
    // Ends the running call: its connection closes with 1001 (going away) and the call fails with Cancelled.
    void cancel();
    bool isRunning() const { return running_; }

private:
    TavlinClient* client_;
    std::chrono::milliseconds keepAliveInterval_{30000};
    std::chrono::milliseconds pongTimeout_{10000};
    std::chrono::milliseconds openTimeout_{60000};
    Wakeup wakeup_;  // resumes `run` when its connection reports or on `cancel`
    bool cancelled_ = false;
    bool running_ = false;
};

}  // namespace tavlin
