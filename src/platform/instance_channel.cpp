/*
 * Accepts local-socket connections and turns each into at most one JSON message for the handler. A
 * new connection passes the uid check, then gets a deadline and read handlers whose state lives in
 * a child object of the socket. Reading gathers bytes until the first line break, parses what
 * stands before it and passes the object on with a callback for the answer. Every refusal goes
 * through one path that logs, emits the signal and closes; the `done` flag lets only the first
 * outcome of a connection count. The log limit is shared by all connections.
 */
#include "platform/instance_channel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>

namespace tavlin {

std::optional<unsigned> socketPeerUid(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return unsigned(credentials.uid);
}

InstanceServer::Environment InstanceServer::defaultEnvironment() {
    Environment environment;
    environment.ownUid = ::getuid();
    return environment;
}

InstanceServer::InstanceServer(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), server_(new QLocalServer(this)) {
    // Dropping calls `log` without checking it, so an empty one is replaced here.
    if (!environment_.log) {
        environment_.log = [](const QString& line) { qWarning("%s", qPrintable(line)); };
    }
    // Must be set before listen(), which creates the socket file with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    dropLineDue_.setSingleShot(true);
    connect(&dropLineDue_, &QTimer::timeout, this, &InstanceServer::logUnlogged);
}

InstanceServer::~InstanceServer() {
    // The connections still open end here, while this server is whole. Each is cut off from its handlers
    // first: a socket reports its end when it is destroyed, and the server's own destruction (which would
    // destroy them later, as children of `server_`) must run none of this server's code.
    const QList<QLocalSocket*> sockets = server_->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket* socket : sockets) {
        socket->disconnect();
        delete socket;
    }
    // Read before close(), which clears the name.
    const QString path = server_->fullServerName();
    server_->close();
    if (!path.isEmpty()) QFile::remove(path);
}

QString InstanceServer::path() const {
    return server_->fullServerName();
}

bool InstanceServer::listen(const QString& path, QString* error) {
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (InstanceClient::isListening(path)) {
            if (error) *error = QStringLiteral("%1: another instance answers there").arg(path);
            return false;
        }
        QFile::remove(path);  // stale: nobody accepts connections on it
    }
    if (!server_->listen(path)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, server_->errorString());
        return false;
    }
    return true;
}

// The state of one connection, owned by its socket.
class PendingMessage : public QObject {
public:
    // As a child of the socket it goes when the socket goes, and the handlers connected with it as
    // context end then too.
    explicit PendingMessage(QLocalSocket* socket) : QObject(socket), socket(socket) {}
    QLocalSocket* socket;
    QByteArray buffer;
    QTimer timer;
    bool done = false;
};

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* pending = new PendingMessage(socket);
        const std::optional<unsigned> uid = environment_.peerUid(socket->socketDescriptor());
        if (!uid || *uid != environment_.ownUid) {
            drop(pending, uid ? QStringLiteral("a connection from uid %1").arg(*uid)
                              : QStringLiteral("a connection whose peer is unknown"));
            continue;
        }
        pending->timer.setSingleShot(true);
        connect(&pending->timer, &QTimer::timeout, pending,
                [this, pending] { drop(pending, QStringLiteral("a message that took too long")); });
        pending->timer.start(environment_.limits.timeoutMs);
        connect(socket, &QLocalSocket::readyRead, pending, [this, pending] { readFrom(pending); });
        connect(socket, &QLocalSocket::readChannelFinished, pending, [this, pending] {
            // The last bytes can come together with the end of the stream, so they are read before
            // the connection is judged. If they complete a message, `done` is set and the drop
            // below does nothing.
            readFrom(pending);
            // A peer that closes without sending a byte only looked whether an instance listens (a second start
            // does so before it takes the socket): nothing was sent, so nothing was dropped.
            if (!pending->done && pending->buffer.isEmpty()) return close(pending);
            drop(pending, QStringLiteral("a message without its end"));
        });
        // Bytes that came before readyRead was connected might raise no further signal.
        if (socket->bytesAvailable() > 0) readFrom(pending);
    }
}

void InstanceServer::drop(PendingMessage* pending, const QString& reason) {
    if (pending->done) return;
    pending->done = true;
    pending->timer.stop();
    logDrop(reason);
    Q_EMIT dropped(reason);
    close(pending);
}

void InstanceServer::close(PendingMessage* pending) {
    // Set before abort(), which can emit the socket's end signals at once; their handlers then
    // find the connection finished and return.
    pending->done = true;
    pending->timer.stop();
    pending->socket->abort();
    pending->socket->deleteLater();
}

void InstanceServer::logDrop(const QString& reason) {
    const qint64 interval = environment_.dropLogInterval.count();
    // With an interval of 1000 ms and a line logged at 0, a drop at 300 is counted and starts the
    // timer for 700 ms, one at 500 is only counted, and the timer then logs both as one line.
    if (lastDropLine_.isValid() && lastDropLine_.elapsed() < interval) {
        ++unlogged_;
        lastUnlogged_ = reason;
        // The clock is read again here and may have passed the interval since the check, hence the
        // floor of 0.
        if (!dropLineDue_.isActive()) dropLineDue_.start(int(std::max<qint64>(0, interval - lastDropLine_.elapsed())));
        return;
    }
    environment_.log(QStringLiteral("velmora: dropped %1").arg(reason));
    lastDropLine_.start();
}

void InstanceServer::logUnlogged() {
    if (unlogged_ == 0) return;
    environment_.log(
        QStringLiteral("velmora: dropped %1 more connections (the last: %2)").arg(unlogged_).arg(lastUnlogged_));
    unlogged_ = 0;
    // The summary counts as a drop line itself, so the next interval starts from it.
    lastDropLine_.start();
}

void InstanceServer::readFrom(PendingMessage* pending) {
    if (pending->done) return;
    QLocalSocket* socket = pending->socket;
    const qint64 cap = environment_.limits.maxMessageBytes;
    // Asks for one byte past the cap at most, so the buffer never exceeds `cap` + 1. With a cap of
    // 65536, a "\n" at index 65535 still fits and one at 65536 is refused.
    pending->buffer += socket->read(cap + 1 - pending->buffer.size());
    const qsizetype end = pending->buffer.indexOf('\n');
    // The line with its "\n" is at most `cap` bytes: without an end in `cap` bytes it can only be longer.
    if ((end < 0 && pending->buffer.size() >= cap) || end + 1 > cap) {
        drop(pending, QStringLiteral("a message over %1 bytes").arg(cap));
        return;
    }
    if (end < 0) return;
    QJsonParseError parseError{};
    // Only the first line is parsed; bytes after its "\n" are ignored.
    const QJsonDocument document = QJsonDocument::fromJson(pending->buffer.left(end), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        drop(pending, QStringLiteral("a message that is no JSON object"));
        return;
    }
    // Settled before the handler runs, so that it may answer later: neither the deadline nor more
    // input can drop the connection meanwhile.
    pending->done = true;
    pending->timer.stop();
    // The handler may keep the reply longer than the socket lives; the pointer turns null when the
    // socket is deleted.
    QPointer<QLocalSocket> target = socket;
    Reply reply = [target](const QJsonObject& answer) {
        if (!target || target->state() != QLocalSocket::ConnectedState) return;
        target->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        target->flush();
        // Closes once the waiting bytes are written; the disconnected signal then deletes the
        // socket.
        target->disconnectFromServer();
    };
    if (!handler_ || !handler_(document.object(), reply)) {
        // drop() returns at once while `done` is set, so it is cleared first.
        pending->done = false;
        drop(pending, QStringLiteral("a message the instance does not know"));
    }
}

}  // namespace tavlin
