#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>

namespace tavlin::testsupport {

// A server on 127.0.0.1 that answers every request (an HTTP request or a WebSocket opening alike) with one
// hostile answer of `total` bytes after its first line, written as fast as the client takes it from one small
// reused piece, so that the test itself never holds the answer. Counts what it wrote past the first line:
// what the client read is that, less what the sockets' buffers held when the client gave up.
class HostileServer : public QObject {
public:
    enum class Mode {
        headerLines,    // "X-Pad: ..." lines, never a blank one
        oneHeaderLine,  // one header line that never ends
        slowHeaders,    // a short header line every 50 ms, never a blank one
        chunked,        // status 200, then chunks of 64 KiB
        declared,       // status 200 with Content-Length `total`, then the body
        untilClose,     // status 200 without a length, the body ending with the connection
        silent,         // the request read, nothing ever written, the connection kept open
        stalled,        // status 200 with Content-Length `total`, 64 KiB of the body, then nothing, kept open
        shortBody,      // status 200 with Content-Length `total`, 64 KiB of the body, then the close
        brokenChunks,   // status 200, chunked, its first chunk size no hexadecimal number, then 64 KiB chunks
        liveFlood,      // a WebSocket opening accepted (and its ping answered), then small "changed" frames
        pingFlood,      // a WebSocket opening accepted (and its ping answered), then pings, never reading again
        liveFrames,     // a WebSocket opening accepted (and its ping answered), then `setLiveFrames`, kept open
    };

    HostileServer(Mode mode, qint64 total) : mode_(mode), total_(total) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    qint64 written() const { return written_; }
    // What the liveFrames mode sends after the opening (its total is their size), whether the opening's
    // answer leaves out "Connection: Upgrade", and whether the server hangs up once the client's close frame came
    // (if not, it reads nothing more, so the connection stays open until the client drops it).
    void setLiveFrames(const QByteArray& frames, bool withoutConnectionField = false, bool hangsUpOnClose = true) {
        liveFrames_ = frames;
        total_ = frames.size();
        withoutConnectionField_ = withoutConnectionField;
        hangsUpOnClose_ = hangsUpOnClose;
    }
    int connections() const { return connections_; }
    // The code of the client's close frame (liveFrames mode; 1005 for one without a code), 0 before one came.
    int closeCodeReceived() const { return closeCode_; }

private:
    QByteArray firstLine(const QByteArray& request) const {
        switch (mode_) {
            case Mode::headerLines:
            case Mode::slowHeaders:
                return "HTTP/1.1 200 OK\r\n";
            case Mode::oneHeaderLine:
                return "HTTP/1.1 200 OK\r\nX-Pad: ";
            case Mode::chunked:
                return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            case Mode::silent:
                return {};
            case Mode::brokenChunks:
                return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "zz\r\n";
            case Mode::declared:
            case Mode::stalled:
            case Mode::shortBody:
                return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(total_) + "\r\n\r\n";
            case Mode::untilClose:
                return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
            case Mode::liveFlood:
            case Mode::pingFlood:
            case Mode::liveFrames: {
                QByteArray key;
                for (const QByteArray& line : request.split('\n'))
                    if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
                const QByteArray accept =
                    QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                        .toBase64();
                // The pong answers the client's first ping ahead of time.
                return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n" +
                       QByteArray(withoutConnectionField_ ? "" : "Connection: Upgrade\r\n") +
                       "Sec-WebSocket-Accept: " + accept + "\r\n\r\n\x8a" + QByteArray(1, '\0');
            }
        }
        return {};
    }
    // The piece written over and over.
    QByteArray piece() const {
        QByteArray filler;
        while (filler.size() < 64 * 1024) filler += R"({"change_id":"c","status":"applied"},)";
        filler.truncate(64 * 1024);
        switch (mode_) {
            case Mode::headerLines: {
                QByteArray lines;
                while (lines.size() < 64 * 1024) lines += "X-Pad: " + QByteArray(57, 'a') + "\r\n";
                return lines;
            }
            case Mode::slowHeaders:
                return "X-Slow: a\r\n";
            case Mode::oneHeaderLine:
                return QByteArray(64 * 1024, 'a');
            case Mode::chunked:
            case Mode::brokenChunks:
                return "10000\r\n" + filler + "\r\n";
            case Mode::declared:
            case Mode::untilClose:
            case Mode::stalled:
            case Mode::shortBody:
                return filler;
            case Mode::silent:
                return {};
            case Mode::liveFlood: {
                const QByteArray message = R"({"type":"changed","seq":1})";
                const QByteArray frame = "\x81" + QByteArray(1, char(message.size())) + message;
                QByteArray frames;
                while (frames.size() < 64 * 1024) frames += frame;
                return frames;
            }
            case Mode::pingFlood: {
                // Pings of the longest payload a control frame may carry.
                const QByteArray frame = "\x89\x7d" + QByteArray(125, 'p');
                QByteArray frames;
                while (frames.size() < 64 * 1024) frames += frame;
                return frames;
            }
            case Mode::liveFrames:
                return liveFrames_;
        }
        return {};
    }

    // The code of the close frame among the client's frames (masked, as a client's are) that start `bytes`: 1005
    // for one without a code, 0 for none (yet).
    static int closeFrameFrom(const QByteArray& bytes) {
        qsizetype at = 0;
        while (bytes.size() - at >= 2) {
            const quint8 opcode = quint8(bytes[at]) & 0x0f;
            const qsizetype length = quint8(bytes[at + 1]) & 0x7f;
            if (length >= 126) return 0;  // the client sends only short control frames
            if (opcode == 8) {
                if (length < 2) return 1005;
                if (bytes.size() - at < 2 + 4 + 2) return 0;
                const auto byte = [&](int i) { return quint8(bytes[at + 2 + 4 + i]) ^ quint8(bytes[at + 2 + i]); };
                return (byte(0) << 8) | byte(1);
            }
            at += 2 + 4 + length;
        }
        return 0;
    }

    void serve(QTcpSocket* socket) {
        ++connections_;
        auto request = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        auto sent = std::make_shared<qint64>(0);
        const QByteArray piece = this->piece();
        // The modes that write one piece of the body and no more.
        const bool onePiece = mode_ == Mode::stalled || mode_ == Mode::shortBody;
        const auto feed = [this, socket, sent, piece, onePiece] {
            if (mode_ == Mode::silent) return;
            if (onePiece && *sent > 0) {
                if (mode_ == Mode::shortBody && socket->bytesToWrite() == 0) socket->disconnectFromHost();
                return;
            }
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024 &&
                   *sent < total_) {
                const QByteArray part = piece.left(qsizetype(std::min<qint64>(piece.size(), total_ - *sent)));
                socket->write(part);
                *sent += part.size();
                written_ += part.size();
                if (mode_ == Mode::slowHeaders || onePiece) return;
            }
            if (*sent >= total_ && socket->bytesToWrite() == 0 && mode_ != Mode::liveFrames)
                socket->disconnectFromHost();
        };
        // A server that stops reading holds no more than this of what the client sends.
        if (mode_ == Mode::pingFlood) socket->setReadBufferSize(64 * 1024);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered, feed] {
            if (*answered) {
                if (mode_ == Mode::pingFlood) return;
                if (mode_ == Mode::liveFrames && !hangsUpOnClose_) {
                    // Looked at, left unread: once the close frame is there, the read buffer counts as full, so the
                    // socket reads nothing more and never sees the client's end of stream.
                    if (const int code = closeFrameFrom(socket->peek(socket->bytesAvailable()))) {
                        closeCode_ = code;
                        socket->setReadBufferSize(std::max<qint64>(1, socket->bytesAvailable()));
                    }
                    return;
                }
                *request += socket->readAll();
                // With its frames sent, this server answers the client's close frame by closing the connection.
                if (mode_ == Mode::liveFrames && (closeCode_ = closeFrameFrom(*request))) socket->disconnectFromHost();
                if (request->size() > 64 * 1024) request->clear();
                return;
            }
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n")) return;
            *answered = true;
            const QByteArray opening = *request;
            request->remove(0, request->indexOf("\r\n\r\n") + 4);
            socket->write(firstLine(opening));
            if (mode_ == Mode::slowHeaders) {
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, feed);
                timer->start(50);
                return;
            }
            connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            feed();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    Mode mode_;
    QByteArray liveFrames_;
    bool withoutConnectionField_ = false;
    bool hangsUpOnClose_ = true;
    std::atomic<int> closeCode_ = 0;
    qint64 total_;
    std::atomic<qint64> written_ = 0;
    std::atomic<int> connections_ = 0;
};

// A HostileServer on a thread of its own, so that its writing does not take turns with the test's thread.
class HostileServerThread {
public:
    HostileServerThread(HostileServer::Mode mode, qint64 total) {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                server_ = std::make_unique<HostileServer>(mode, total);
                started_ = server_->start();
                url_ = server_->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~HostileServerThread() {
        QMetaObject::invokeMethod(
            &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool started() const { return started_; }
    QUrl baseUrl() const { return url_; }
    qint64 written() const { return server_->written(); }
    // Forwards to the server on its thread, before the client connects.
    void setLiveFrames(const QByteArray& frames, bool withoutConnectionField = false, bool hangsUpOnClose = true) {
        QMetaObject::invokeMethod(
            &context_, [&] { server_->setLiveFrames(frames, withoutConnectionField, hangsUpOnClose); },
            Qt::BlockingQueuedConnection);
    }
    int closeCodeReceived() const { return server_->closeCodeReceived(); }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<HostileServer> server_;
    bool started_ = false;
    QUrl url_;
};

// This process's resident memory in MiB (VmRSS), and the most it has had (VmHWM); 0 where not known.
inline double residentMiB(const char* field = "VmRSS:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Starts the process's peak resident memory (VmHWM) over from what it holds now, so that a later reading is the
// peak of what ran since; false where the system does not allow it.
inline bool resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace tavlin::testsupport
