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
// Parses a head (without its blank line): "HTTP/1.0 NNN reason" or "HTTP/1.1 NNN reason" and "Name: value"
// lines; no value for anything else (obsolete folded lines included).
std::optional<Head> parseHead(QByteArrayView block);

// The head of one answer taken a line at a time, as the transfer library hands the lines over: the status
// line, the field lines and the blank line, any interim (1xx) heads before the final one and the trailer
// lines after a chunked body all counting towards `maxHead`. Refuses a version other than HTTP/1.0 and
// 1.1, a field line that is not "token: value" (folded lines, CR or NUL inside included), Content-Length
// values that differ or are not numbers, and a Transfer-Encoding whose last coding is not "chunked".
class HeadReader {
public:
    enum class Step {
        more,      // taken; more lines to come
        complete,  // the final head's blank line: head() holds it
        refused,   // the answer must be refused; every later line is refused too
    };

    // One line with its line end (CRLF or LF).
    Step take(QByteArrayView line);
    // The final head once complete (its status 200 or more), the fields in the order they came.
    const Head& head() const { return head_; }
    // The bytes taken so far, interim heads and trailers included.
    qsizetype bytes() const { return bytes_; }

private:
    Step refuse();
    bool checkFraming() const;

    enum class State { statusLine, fields, trailers, refused };
    State state_ = State::statusLine;
    Head head_;
    qsizetype bytes_ = 0;
};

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
