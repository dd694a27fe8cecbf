/*
 * Supplies the protocol pieces of an HTTP/1.x exchange: opening the socket, forming the request
 * target and Host value, parsing the answer's head and mapping socket errors to NetworkCode
 * values. A head can be parsed in two ways: headEnd finds where it stops in a buffer and parseHead
 * takes that block whole, or HeadReader is fed one line at a time. Only HeadReader keeps state
 * between calls: it moves from status line to fields to trailers, and a refusal is final. Its
 * framing check runs once, at the blank line that ends the final head.
 */
#include "sync/http_wire.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

#include "sync/sync_error.h"

namespace tavlin::HttpWire {

// Names match without regard to case and the first match wins. A field that is present but empty
// gives an empty array, which differs from nullopt for an absent one.
std::optional<QByteArray> Head::field(QByteArrayView name) const {
    for (const auto& [key, value] : fields)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// Returns the offset just past the blank line, or nullopt while it has not fully arrived. In
// "A\r\n\r\nB" the LF at 2 is followed by CR LF, so the result is 5, the index of B. A caller
// resuming with `from` must start no later than the LF before a possible blank line, or a
// terminator split between two reads is missed.
std::optional<qsizetype> headEnd(QByteArrayView bytes, qsizetype from) {
    const char* data = bytes.data();
    for (qsizetype at = std::max<qsizetype>(from, 0); at < bytes.size(); ++at) {
        const auto* found = static_cast<const char*>(std::memchr(data + at, '\n', size_t(bytes.size() - at)));
        if (!found) return std::nullopt;
        at = found - data;
        if (at + 1 < bytes.size() && data[at + 1] == '\n') return at + 2;
        if (at + 2 < bytes.size() && data[at + 1] == '\r' && data[at + 2] == '\n') return at + 3;
    }
    return std::nullopt;
}

std::optional<Head> parseHead(QByteArrayView block) {
    const QList<QByteArray> lines = block.toByteArray().split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const QByteArray statusLine = lines.front().trimmed();
    // "HTTP/1.1 200 OK": the version, three digits, then an optional reason.
    if (!(statusLine.startsWith("HTTP/1.1") || statusLine.startsWith("HTTP/1.0")) || statusLine.size() < 12 || statusLine[8] != ' ') return std::nullopt;
    // The size check above makes indexes up to 11 valid; index 12 exists only when something
    // follows the digits.
    if (statusLine.size() > 12 && statusLine[12] != ' ') return std::nullopt;
    bool number = false;
    const int status = statusLine.mid(9, 3).toInt(&number);
    if (!number || status < 100 || status > 999) return std::nullopt;
    Head head{status, {}};
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon or an empty name, and a folded continuation line, which
        // starts with a blank.
        if (colon <= 0 || line[0] == ' ' || line[0] == '\t') return std::nullopt;
        head.fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return head;
}

namespace {

bool isTokenChar(char c) {
    // strchr also matches the terminating NUL of its string, so NUL has to be excluded first.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Strips only spaces and tabs, and returns a view into the same bytes, so nothing is copied.
QByteArrayView trimmedBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return text;
}

// Every element of the comma-separated values of the fields of that name, blanks trimmed, empty ones left out.
QList<QByteArrayView> listElements(const Fields& fields, QByteArrayView name) {
    // The views point into the values held by `fields`, so they are good only while that list is
    // unchanged. "5, 5" in one field and two fields of "5" both give two elements.
    QList<QByteArrayView> elements;
    for (const auto& [key, value] : fields) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
        for (QByteArrayView rest(value);;) {
            const qsizetype comma = rest.indexOf(',');
            const QByteArrayView element = trimmedBlanks(comma < 0 ? rest : rest.first(comma));
            if (!element.isEmpty()) elements.append(element);
            if (comma < 0) break;
            rest = rest.sliced(comma + 1);
        }
    }
    return elements;
}

}  // namespace

HeadReader::Step HeadReader::refuse() {
    // The state is what makes a refusal stick: take() tests it before anything else.
    state_ = State::refused;
    return Step::refused;
}

bool HeadReader::checkFraming() const {
    // Every Content-Length value the same number: differing ones leave the body's end to guesswork.
    const QList<QByteArrayView> lengths = listElements(head_.fields, "Content-Length");
    for (const QByteArrayView length : lengths) {
        // At most 18 digits always fit a signed 64-bit integer. Values are compared as text, so
        // "5" and "05" count as different.
        if (length.size() > 18 || length != lengths.front()) return false;
        for (const char c : length)
            if (c < '0' || c > '9') return false;
    }
    // The body is framed by chunks only when they are the last coding; no other coding was asked for.
    const QList<QByteArrayView> codings = listElements(head_.fields, "Transfer-Encoding");
    if (!codings.isEmpty() && codings.back().compare("chunked", Qt::CaseInsensitive) != 0) return false;
    return true;
}

HeadReader::Step HeadReader::take(QByteArrayView line) {
    if (state_ == State::refused) return Step::refused;
    // Counted with its line end and before any parsing, so the bound covers every line whatever it
    // holds.
    bytes_ += line.size();
    if (bytes_ > maxHead || !line.endsWith('\n')) return refuse();
    line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    // One line end has been removed by now, so a CR still here was inside the line, as in
    // "a\r\r\n".
    if (line.contains('\r') || line.contains('\0') || line.contains('\n')) return refuse();
    switch (state_) {
        case State::statusLine: {
            // "HTTP/1.1 200 OK": the version, one blank, three digits, then a blank and the reason, or nothing.
            if (!(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) || line.size() < 12) return refuse();
            if (line.size() > 12 && line[12] != ' ') return refuse();
            int status = 0;
            for (const char c : line.sliced(9, 3)) {
                if (c < '0' || c > '9') return refuse();
                status = status * 10 + (c - '0');
            }
            if (status < 100) return refuse();
            // Starts a fresh head, which drops the fields of any interim head before it.
            head_ = Head{status, {}};
            state_ = State::fields;
            return Step::more;
        }
        case State::fields: {
            if (line.isEmpty()) {
                // An interim answer: the final head follows, within the same bound.
                if (head_.status < 200) {
                    // `bytes_` is not reset, so a long run of interim heads still reaches maxHead.
                    state_ = State::statusLine;
                    return Step::more;
                }
                if (!checkFraming()) return refuse();
                state_ = State::trailers;
                return Step::complete;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return refuse();
            // A blank is not a token character, so this also refuses folded lines and a blank
            // between name and colon.
            for (const char c : line.first(colon))
                if (!isTokenChar(c)) return refuse();
            // Copied because `line` is a view of the caller's bytes, while the head outlives this
            // call.
            head_.fields.append({line.first(colon).toByteArray(), trimmedBlanks(line.sliced(colon + 1)).toByteArray()});
            return Step::more;
        }
        case State::trailers:
            return Step::more;
        case State::refused:
            break;
    }
    return Step::refused;
}

QByteArray requestTarget(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

QByteArray hostField(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 address without its brackets; they are put back so that its colons cannot
    // be mistaken for the port's, as in "[::1]:8080".
    if (host.contains(':')) host = '[' + host + ']';
    // port() is -1 when the URL names none, so only an explicit port is written.
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    return host;
}

// Returns as soon as connecting has begun; success or failure is reported later through the
// socket's signals. An unsupported scheme gives an empty result and creates no socket. The socket
// belongs to `parent`.
Opened open(const QUrl& url, QObject* parent) {
    const QString scheme = url.scheme();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    if (!secure && scheme != QLatin1String("http") && scheme != QLatin1String("ws")) return {};
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto* socket = new QSslSocket(parent);
        // Set before connecting, so the limit holds from the first byte received.
        socket->setReadBufferSize(readChunk);
        socket->connectToHostEncrypted(url.host(), port);
        return {socket, true};
    }
    auto* socket = new QTcpSocket(parent);
    socket->setReadBufferSize(readChunk);
    socket->connectToHost(url.host(), port);
    return {socket, false};
}

int networkCode(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return NetworkCode::cannotConnectToHost;
        // Qt reports an ordinary close by the peer as this error too, so a caller reading a body
        // up to the close must handle that case before mapping it.
        case QAbstractSocket::RemoteHostClosedError:
            return NetworkCode::networkConnectionLost;
        case QAbstractSocket::HostNotFoundError:
            return NetworkCode::cannotFindHost;
        case QAbstractSocket::SocketTimeoutError:
            return NetworkCode::timedOut;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return NetworkCode::secureConnectionFailed;
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::TemporaryError:
            return NetworkCode::notConnectedToInternet;
        case QAbstractSocket::UnsupportedSocketOperationError:
            return NetworkCode::unsupportedURL;
        default:
            return NetworkCode::unknown;
    }
}

}  // namespace tavlin::HttpWire
