#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace tavlin::testsupport {

// An HTTP proxy on 127.0.0.1 as a network may require: "CONNECT host:port" opens a tunnel to that host (for
// https), a request in absolute form ("GET http://host:port/path HTTP/1.1") is passed on in origin form. Keeps
// the head of every request that reached it. It may want credentials (a request without them, or with others, gets
// 407) or refuse every tunnel with a status of its choosing.
class LoopbackProxy : public QObject {
public:
    LoopbackProxy() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    const QList<QByteArray>& heads() const { return heads_; }
    // Requests must carry "Proxy-Authorization: Basic base64(user:password)".
    void requireCredentials(const QByteArray& user, const QByteArray& password) {
        credentials_ = "Basic " + (user + ':' + password).toBase64();
    }
    // Every CONNECT is answered with this status (and a body saying why).
    void refuseTunnels(int status) { tunnelRefusal_ = status; }

private:
    struct Link {
        QByteArray pending;  // from the client, before the way on is open
        QTcpSocket* upstream = nullptr;
        bool open = false;
    };

    void serve(QTcpSocket* client) {
        auto link = std::make_shared<Link>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, link] {
            link->pending += client->readAll();
            if (link->upstream) {
                if (link->open) link->upstream->write(std::exchange(link->pending, {}));
                return;
            }
            const qsizetype end = link->pending.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = link->pending.left(end + 4);
            link->pending.remove(0, end + 4);
            heads_.append(head);
            const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
            if (request.size() != 3) return client->abort();
            const bool tunnel = request[0] == "CONNECT";
            const auto refuse = [client](int status, const QByteArray& extra) {
                const QByteArray body = "refused by the proxy\n";
                client->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\n" + extra +
                              "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                client->disconnectFromHost();
            };
            if (!credentials_.isEmpty() && fieldOf(head, "proxy-authorization") != credentials_)
                return refuse(407, "Proxy-Authenticate: Basic realm=\"loopback\"\r\n");
            if (tunnel && tunnelRefusal_) return refuse(tunnelRefusal_, {});
            const QUrl target =
                tunnel ? QUrl(QString::fromLatin1("//" + request[1])) : QUrl(QString::fromLatin1(request[1]));
            if (!tunnel) {
                // The same request in origin form, every field as it came.
                QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
                if (target.hasQuery()) path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
                link->pending.prepend(request[0] + ' ' + path + ' ' + request[2] + head.mid(head.indexOf("\r\n")));
            }
            link->upstream = new QTcpSocket(client);
            connect(link->upstream, &QTcpSocket::connected, client, [client, link, tunnel] {
                link->open = true;
                if (tunnel) client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                link->upstream->write(std::exchange(link->pending, {}));
            });
            connect(link->upstream, &QTcpSocket::readyRead, client,
                    [client, link] { client->write(link->upstream->readAll()); });
            connect(link->upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            connect(link->upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
            link->upstream->connectToHost(target.host(), quint16(target.port(80)));
        });
    }

    static QByteArray fieldOf(const QByteArray& head, const QByteArray& name) {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    QTcpServer server_;
    QList<QByteArray> heads_;
    QByteArray credentials_;
    int tunnelRefusal_ = 0;
};

// What a refusal by `proxy` must leave among the warnings logged: one line, naming the status and the proxy's
// address, and nothing of the credentials ("secret", "wrong") a request carried.
inline ::testing::AssertionResult oneRefusalLogged(const QStringList& logged, int status, const LoopbackProxy& proxy) {
    const QString all = logged.join(QLatin1Char('\n'));
    if (logged.size() != 1) return ::testing::AssertionFailure() << logged.size() << " lines: " << all.toStdString();
    const QString& line = logged.front();
    if (!line.contains(QString::number(status)))
        return ::testing::AssertionFailure() << "no status: " << all.toStdString();
    if (!line.contains(QLatin1String("127.0.0.1:") + QString::number(proxy.port())))
        return ::testing::AssertionFailure() << "no proxy address: " << all.toStdString();
    if (line.contains(QLatin1String("secret")) || line.contains(QLatin1String("wrong")))
        return ::testing::AssertionFailure() << "credentials logged: " << all.toStdString();
    return ::testing::AssertionSuccess();
}

// The proxy variables of the environment, set for one test and put back after it.
class ProxyVariables {
public:
    ProxyVariables() {
        for (const char* name : names) {
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
    }
    ~ProxyVariables() {
        for (const auto& [name, value, set] : saved_) set ? qputenv(name, value) : qunsetenv(name);
    }
    void set(const char* name, const QByteArray& value) { qputenv(name, value); }

private:
    static constexpr const char* names[] = {"http_proxy",  "https_proxy", "no_proxy",  "HTTP_PROXY",
                                            "HTTPS_PROXY", "NO_PROXY",    "all_proxy", "ALL_PROXY"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
};

}  // namespace tavlin::testsupport
