#include "sync/live_listener.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <mutex>

#include "replication/raw_json.h"
#include "sync/http_wire.h"
#include "sync/tavlin_client.h"

namespace tavlin {

namespace {

// The longest frame or message taken from the server (a longer one closes the channel with 1009), and how
// many unread frames are kept (further ones are dropped until the callback catches up).
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr std::size_t maxQueuedFrames = 64;

enum Opcode : quint8 { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };
constexpr int closeGoingAway = 1001;
constexpr int closeProtocolError = 1002;
constexpr int closeTooBig = 1009;
constexpr int closeNoStatus = 1005;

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

namespace {

// What the connection's thread hands to the listener, under `mutex`.
struct LiveState {
    std::mutex mutex;
    bool connected = false;                      // the first pong came
    std::deque<std::optional<int64_t>> changes;  // "changed" messages not taken yet, at most maxQueuedFrames
    std::exception_ptr ended;                    // how the connection ended
    bool signalled = false;                      // a wake-up is on its way to the listener
};

// The WebSocket connection of one run, on a thread of its own: the opening handshake (its head bounded by
// HttpWire::maxHead, the whole opening by its deadline), the first ping, keep-alive pings and the frames.
// Messages are decoded here; only "changed" ones reach the listener, so a flood of other frames costs its
// thread nothing.
class LiveConnection : public QObject {
public:
    struct Settings {
        ApiRequest opening;
        std::chrono::milliseconds openTimeout;
        std::chrono::milliseconds keepAliveInterval;
        std::chrono::milliseconds pongTimeout;
    };

    LiveConnection(Settings settings, std::shared_ptr<LiveState> state, QPointer<Wakeup> wake)
        : settings_(std::move(settings)), state_(std::move(state)), wake_(std::move(wake)), timer_(this) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { timedOut(); });
    }
    // A connection left while it runs says goodbye (1001) first.
    ~LiveConnection() override {
        if (phase_ == Phase::pinging || phase_ == Phase::connected) {
            sendFrame(Opcode::close, closePayload(closeGoingAway));
            socket_->flush();
        }
    }

    void start() {
        const HttpWire::Opened opened = HttpWire::open(settings_.opening.url, this);
        socket_ = opened.socket;
        if (!socket_) return end(std::make_exception_ptr(SyncError::network(NetworkCode::unsupportedURL)));
        if (opened.secure)
            connect(static_cast<QSslSocket*>(socket_), &QSslSocket::encrypted, this, [this] { writeOpening(); });
        else
            connect(socket_, &QTcpSocket::connected, this, [this] { writeOpening(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { take(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            take();
            end(std::make_exception_ptr(SyncError::network(HttpWire::networkCode(error))));
        });
        connect(socket_, &QTcpSocket::disconnected, this,
                [this] { end(std::make_exception_ptr(SyncError::network(NetworkCode::networkConnectionLost))); });
        timer_.start(std::min(settings_.openTimeout,
                              std::chrono::duration_cast<std::chrono::milliseconds>(settings_.opening.timeout)));
    }

private:
    enum class Phase { opening, pinging, connected, ended };

    static QByteArray closePayload(int code) {
        QByteArray payload;
        payload += char(code >> 8);
        payload += char(code & 0xff);
        return payload;
    }

    void writeOpening() {
        QByteArray nonce(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
        key_ = nonce.toBase64();
        QByteArray out =
            "GET " + HttpWire::requestTarget(settings_.opening.url) +
            " HTTP/1.1\r\nHost: " + HttpWire::hostField(settings_.opening.url) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key_ +
            "\r\n";
        for (const auto& [name, value] : settings_.opening.headers) {
            if (name.contains('\n') || name.contains('\r') || value.contains('\n') || value.contains('\r'))
                return end(std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse)));
            out += name + ": " + value + "\r\n";
        }
        socket_->write(out + "\r\n");
    }

    void take() {
        if (phase_ == Phase::ended) return;
        // At most HttpWire::readChunk is buffered: one turn of this thread's loop handles no more.
        buffer_ += socket_->readAll();
        if (phase_ == Phase::opening) readHead();
        while (phase_ == Phase::pinging || phase_ == Phase::connected)
            if (!readFrame()) break;
        // Handled frames go at once, not one by one (a flood of small frames would move the rest for each).
        buffer_.remove(0, at_);
        at_ = 0;
    }

    void readHead() {
        const std::optional<qsizetype> end = HttpWire::headEnd(buffer_, headScanned_ - 3);
        if (!end) {
            headScanned_ = buffer_.size();
            if (buffer_.size() > HttpWire::maxHead)
                this->end(std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse)));
            return;
        }
        if (*end > HttpWire::maxHead)
            return this->end(std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse)));
        const std::optional<HttpWire::Head> head = HttpWire::parseHead(QByteArrayView(buffer_).first(*end));
        at_ = *end;
        const QByteArray accept =
            QCryptographicHash::hash(key_ + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        const bool upgraded =
            head && head->status == 101 &&
            head->field("Upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) == 0 &&
            head->field("Sec-WebSocket-Accept") == accept;
        if (!upgraded)
            return this->end(std::make_exception_ptr(head ? SyncError::network(NetworkCode::cannotConnectToHost)
                                                          : SyncError(SyncError::Case::invalidResponse)));
        // One ping, answered before the channel counts as connected.
        phase_ = Phase::pinging;
        sendFrame(Opcode::ping, {});
        timer_.start(settings_.pongTimeout);
    }

    // Handles the frame at `at_`; false while it has not all arrived (or the connection ended).
    bool readFrame() {
        const qsizetype available = buffer_.size() - at_;
        if (available < 2) return false;
        const auto byte = [this](qsizetype at) { return quint8(buffer_[at_ + at]); };
        const bool fin = byte(0) & 0x80;
        const quint8 opcode = byte(0) & 0x0f;
        const bool masked = byte(1) & 0x80;
        qsizetype header = 2;
        quint64 length = byte(1) & 0x7f;
        if (length == 126) {
            if (available < 4) return false;
            length = (quint64(byte(2)) << 8) | byte(3);
            header = 4;
        } else if (length == 127) {
            if (available < 10) return false;
            length = 0;
            for (int n = 2; n < 10; ++n) length = (length << 8) | byte(n);
            header = 10;
        }
        // A server's frames are never masked, control frames are short and whole, and nothing is reserved.
        if ((byte(0) & 0x70) || masked || (opcode >= Opcode::close && (!fin || length > 125))) {
            closeWith(closeProtocolError);
            return false;
        }
        if (opcode < Opcode::close && length + quint64(message_.size()) > quint64(maxMessageBytes)) {
            closeWith(closeTooBig);
            return false;
        }
        if (available < header + qsizetype(length)) return false;
        const QByteArray payload = buffer_.mid(at_ + header, qsizetype(length));
        at_ += header + qsizetype(length);
        switch (opcode) {
            case Opcode::continuation:
            case Opcode::text:
            case Opcode::binary:
                if ((opcode == Opcode::continuation) != inMessage_) {
                    closeWith(closeProtocolError);
                    return false;
                }
                inMessage_ = !fin;
                message_ += payload;
                if (fin) deliver(std::exchange(message_, {}));
                return true;
            case Opcode::ping:
                sendFrame(Opcode::pong, payload);
                return true;
            case Opcode::pong:
                ponged();
                return true;
            case Opcode::close: {
                const int code = payload.size() >= 2 ? (byte2(payload, 0) << 8) | byte2(payload, 1) : closeNoStatus;
                sendFrame(Opcode::close, payload.left(2));
                socket_->flush();
                end(std::make_exception_ptr(LiveListener::Closed(code)));
                return false;
            }
            default:
                closeWith(closeProtocolError);
                return false;
        }
    }
    static int byte2(const QByteArray& bytes, qsizetype at) { return quint8(bytes[at]); }

    void deliver(const QByteArray& bytes) {
        const auto message = LiveMessage::decode(bytes);
        if (!message || message->type != QLatin1String("changed") || phase_ != Phase::connected) return;
        // A message only asks for a pull: while many wait untaken, further ones add nothing and are dropped.
        report([&](LiveState& state) {
            if (state.changes.size() < maxQueuedFrames) state.changes.push_back(message->seq);
        });
    }

    void ponged() {
        if (phase_ == Phase::pinging) {
            phase_ = Phase::connected;
            report([](LiveState& state) { state.connected = true; });
        }
        awaitingPong_ = false;
        timer_.start(settings_.keepAliveInterval);
    }

    void timedOut() {
        if (phase_ == Phase::connected && !awaitingPong_) {
            awaitingPong_ = true;
            sendFrame(Opcode::ping, {});
            timer_.start(settings_.pongTimeout);
            return;
        }
        // The opening, the first pong or a keep-alive pong did not come in time: the connection is dead.
        if (phase_ == Phase::pinging || phase_ == Phase::connected) {
            sendFrame(Opcode::close, closePayload(closeGoingAway));
            socket_->flush();
        }
        end(std::make_exception_ptr(SyncError::network(NetworkCode::timedOut)));
    }

    void sendFrame(quint8 opcode, const QByteArray& payload) {
        // Control frames only, up to 125 bytes; a client masks what it sends.
        QByteArray frame;
        frame += char(0x80 | opcode);
        frame += char(0x80 | payload.size());
        QByteArray mask(4, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(mask.data()), 1);
        frame += mask;
        for (qsizetype n = 0; n < payload.size(); ++n) frame += char(payload[n] ^ mask[n % 4]);
        socket_->write(frame);
    }

    void closeWith(int code) {
        sendFrame(Opcode::close, closePayload(code));
        socket_->flush();
        end(std::make_exception_ptr(LiveListener::Closed(code)));
    }

    void end(std::exception_ptr error) {
        if (phase_ == Phase::ended) return;
        phase_ = Phase::ended;
        timer_.stop();
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
        }
        report([&](LiveState& state) { state.ended = error; });
    }

    template <class Change>
    void report(Change change) {
        bool first = false;
        {
            const std::lock_guard lock(state_->mutex);
            change(*state_);
            first = !std::exchange(state_->signalled, true);
        }
        // One wake-up on its way is enough: the listener takes everything reported until it arrives.
        if (first)
            QMetaObject::invokeMethod(
                wake_.data(),
                [wake = wake_] {
                    if (wake) wake->notify();
                },
                Qt::QueuedConnection);
    }

    Settings settings_;
    std::shared_ptr<LiveState> state_;
    QPointer<Wakeup> wake_;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;  // a child, so that it moves to the connection's thread with it
    Phase phase_ = Phase::opening;
    QByteArray key_;
    QByteArray buffer_;  // read and not yet handled from `at_` on: at most one frame and what the socket buffered
    qsizetype at_ = 0;
    qsizetype headScanned_ = 0;
    QByteArray message_;
    bool inMessage_ = false;
    bool awaitingPong_ = false;
};

}  // namespace

LiveListener::Closed::Closed(int closeCode)
    : std::runtime_error("live channel closed with " + std::to_string(closeCode)), code(closeCode) {}

LiveListener::Cancelled::Cancelled() : std::runtime_error("live channel cancelled") {}

LiveListener::LiveListener(TavlinClient* client, QObject* parent) : QObject(parent), client_(client) {}

LiveListener::~LiveListener() = default;

void LiveListener::setKeepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds pongTimeout) {
    keepAliveInterval_ = interval;
    pongTimeout_ = pongTimeout;
}

void LiveListener::cancel() {
    cancelled_ = true;
    wakeup_.notify();
}

QCoro::Task<void> LiveListener::run(OnConnected onConnected, OnChanged onChanged) {
    cancelled_ = false;
    auto requesting = client_->liveRequest();
    const ApiRequest opening = co_await std::move(requesting);
    if (cancelled_) throw Cancelled();

    auto state = std::make_shared<LiveState>();
    // The connection lives on its own thread for this run; leaving the run ends the thread, which deletes the
    // connection there (saying goodbye with 1001 when it was open).
    struct Running {
        explicit Running(LiveListener* listener) : self(listener) {}
        LiveListener* self;
        QThread thread;
        ~Running() {
            thread.quit();
            thread.wait();
            self->running_ = false;
        }
    } running(this);
    running_ = true;
    auto* connection = new LiveConnection({opening, openTimeout_, keepAliveInterval_, pongTimeout_}, state, &wakeup_);
    connection->moveToThread(&running.thread);
    connect(&running.thread, &QThread::finished, connection, &QObject::deleteLater);
    running.thread.setObjectName(QStringLiteral("live channel"));
    running.thread.start();
    QMetaObject::invokeMethod(
        connection, [connection] { connection->start(); }, Qt::QueuedConnection);

    bool announced = false;
    while (true) {
        if (cancelled_) throw Cancelled();
        bool connected = false;
        std::deque<std::optional<int64_t>> changes;
        std::exception_ptr ended;
        {
            const std::lock_guard lock(state->mutex);
            state->signalled = false;
            connected = state->connected;
            changes.swap(state->changes);
            ended = state->ended;
        }
        // After any callback the state is taken again before waiting: what came meanwhile woke nobody.
        bool acted = false;
        if (connected && !announced) {
            announced = acted = true;
            auto connecting = onConnected();
            co_await std::move(connecting);
        }
        for (const std::optional<int64_t>& seq : changes) {
            if (cancelled_) throw Cancelled();
            acted = true;
            auto handling = onChanged(seq);
            co_await std::move(handling);
        }
        if (ended) std::rethrow_exception(ended);
        if (!acted) co_await wakeup_.wait();
    }
}

}  // namespace tavlin
