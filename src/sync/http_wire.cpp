#include "sync/http_wire.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

#include "sync/sync_error.h"

namespace tavlin::HttpWire {

std::optional<QByteArray> Head::field(QByteArrayView name) const {
    for (const auto& [key, value] : fields)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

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
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') return std::nullopt;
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
        if (colon <= 0 || line[0] == ' ' || line[0] == '\t') return std::nullopt;
        head.fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return head;
}

QByteArray requestTarget(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

QByteArray hostField(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    return host;
}

Opened open(const QUrl& url, QObject* parent) {
    const QString scheme = url.scheme();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    if (!secure && scheme != QLatin1String("http") && scheme != QLatin1String("ws")) return {};
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto* socket = new QSslSocket(parent);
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
