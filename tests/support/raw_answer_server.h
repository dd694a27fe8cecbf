#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace tavlin::testsupport {

// A server on 127.0.0.1 that answers every request with the same bytes, exactly as given, once the request's
// head has arrived, then closes the connection. Counts the connections it took.
class RawAnswerServer : public QObject {
public:
    explicit RawAnswerServer(QByteArray answer) : answer_(std::move(answer)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                auto request = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    const bool answered = request->contains("\r\n\r\n");
                    *request += socket->readAll();
                    if (answered || !request->contains("\r\n\r\n")) return;
                    socket->write(answer_);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    QByteArray answer_;
    int connections_ = 0;
};

}  // namespace tavlin::testsupport
