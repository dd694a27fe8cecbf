/*
 * Exchanges one message with an instance that is already running, over a Unix stream socket and
 * with blocking calls. send() turns the object into one line of JSON; sendRaw() connects, writes
 * the bytes, reads up to the first newline and parses that line. One deadline is shared by the
 * writing and the reading. The status tells how far it came: no connection, connected without a
 * usable answer, or answered with an object.
 */
#include "platform/instance_client.h"

#include <QFile>
#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tavlin {

namespace {

// A connected client socket to `path`, or -1 with errno set.
int connectTo(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address must keep a zero byte after the path, so a path exactly as long as
    // sun_path is refused too: with 108 bytes there, 107 still fit.
    if (native.size() >= qsizetype(sizeof(address.sun_path))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, native.constData(), native.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // close() may change errno, which sendRaw() turns into text, so the value from connect()
        // is put back.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

namespace InstanceClient {

bool isListening(const QString& path) {
    const int fd = connectTo(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Result sendRaw(const QString& path, const QByteArray& bytes, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Never below 0, since poll() takes a negative timeout as waiting without end.
    auto remaining = [&] {
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    Result result;
    const int fd = connectTo(path);
    if (fd < 0) {
        result.status = Result::Status::noInstance;
        result.error = QStringLiteral("%1: %2").arg(path, errnoText());
        return result;
    }
    // Connected: a return from here until the object is parsed means noAnswer.
    result.status = Result::Status::noAnswer;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, remaining()) <= 0) {
            result.error = QStringLiteral("the running instance does not take the message");
            ::close(fd);
            return result;
        }
        // A peer that has gone gives an error here; without MSG_NOSIGNAL the signal would by
        // default end the process. Fewer bytes than asked may go out, hence the loop.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            result.error = QStringLiteral("the running instance closed the connection: %1").arg(errnoText());
            ::close(fd);
            return result;
        }
        sent += n;
    }
    QByteArray answer;
    char chunk[4096];
    while (!answer.contains('\n')) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, remaining()) <= 0) {
            result.error = QStringLiteral("no answer from the running instance");
            ::close(fd);
            return result;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            result.error = QStringLiteral("the running instance closed the connection without an answer");
            ::close(fd);
            return result;
        }
        answer.append(chunk, n);
        // Bounds the memory taken by a peer that keeps sending without a newline.
        if (answer.size() > 1024 * 1024) break;
    }
    ::close(fd);
    // Anything after the first newline is dropped.
    const QJsonDocument document = QJsonDocument::fromJson(answer.left(answer.indexOf('\n')));
    if (!document.isObject()) {
        result.error = QStringLiteral("the running instance's answer is no JSON object");
        return result;
    }
    result.status = Result::Status::answered;
    result.answer = document.object();
    return result;
}

Result send(const QString& path, const QJsonObject& message, int timeoutMs) {
    return sendRaw(path, QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n', timeoutMs);
}

}  // namespace InstanceClient

}  // namespace tavlin
