#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tavlin {

// The second start's end: blocking, without an event loop, so it can run before any application object.
namespace InstanceClient {

struct Result {
    enum class Status { answered, noInstance, noAnswer };
    Status status = Status::noInstance;
    QJsonObject answer;
    QString error;
};

// Whether something accepts connections on the socket file `path` now.
bool isListening(const QString& path);
// Sends one message and waits for its answer, at most `timeoutMs` in all.
Result send(const QString& path, const QJsonObject& message, int timeoutMs);
// The same with raw bytes, for tests of what the server does with bad input.
Result sendRaw(const QString& path, const QByteArray& bytes, int timeoutMs);

}  // namespace InstanceClient

}  // namespace tavlin
