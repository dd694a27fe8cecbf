#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

class QTcpSocket;
class QObject;

namespace tavlin::HttpWire {

// The pieces of HTTP/1.1 that the server client and the live channel share. The answers come from a
// server that may be hostile: every read is bounded, and a head is refused past `maxHead` bytes.

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// The most a response head may take: status line, header fields and the blank line, together with any
// interim (1xx) heads before it.
inline constexpr qsizetype maxHead = 64 * 1024;
// The most the socket takes from the system at a time, so that one turn of the event loop handles at
// most this much and a read never holds more than this beyond what was asked for.
inline constexpr qint64 readChunk = 64 * 1024;

struct Head {
    int status = 0;
    Fields fields;

    // The first field of that name (letter case ignored), trimmed; no value when absent.
    std::optional<QByteArray> field(QByteArrayView name) const;
};

// Where the head that starts `bytes` ends (the offset after its blank line, CRLF or bare LF line ends);
// no value while the blank line has not arrived. `from` is where to resume looking.
std::optional<qsizetype> headEnd(QByteArrayView bytes, qsizetype from = 0);
// Parses a head (without its blank line): "HTTP/1.x NNN reason" and "Name: value" lines; no value for
// anything else (obsolete folded lines included).
std::optional<Head> parseHead(QByteArrayView block);

// The request line's target (path, with "/" for an empty one, and query, percent-encoded) and the "Host"
// field (the port only when the URL names one).
QByteArray requestTarget(const QUrl& url);
QByteArray hostField(const QUrl& url);

// A socket started towards the URL's host: TCP for "http" and "ws", TLS (the system's trusted
// certificates, the host name checked) for "https" and "wss"; null for any other scheme. A secure socket
// is written to after `encrypted`, a plain one after `connected`. Reads at most `readChunk` at a time.
struct Opened {
    QTcpSocket* socket = nullptr;
    bool secure = false;
};
Opened open(const QUrl& url, QObject* parent);

// The server client's code (NetworkCode) for a socket error.
int networkCode(QAbstractSocket::SocketError error);

}  // namespace tavlin::HttpWire
