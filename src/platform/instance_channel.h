#pragma once

#include "platform/instance_client.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tavlin {

class PendingMessage;

// The channel through which a second start of the application hands its command to the running one: a
// Unix-domain socket in the user's private runtime folder (a file on disk, never the abstract namespace).
// A message is one JSON object on one line (UTF-8, ended by "\n"), answered by one JSON object on one line,
// after which the running instance closes the connection.
struct InstanceChannelLimits {
    qint64 maxMessageBytes = 64 * 1024;  // the line with its "\n"
    int timeoutMs = 2000;                // from connection to the whole message
};

// The uid of the process at the other end of a connected Unix socket (SO_PEERCRED), or none.
std::optional<unsigned> socketPeerUid(qintptr descriptor);

// The running instance's end, on the GUI thread. Each connection is accepted only from a peer of our own
// uid (asked through `peerUid`, replaceable for tests) and must deliver its line within the limits; anything
// else (another uid, too long, too slow, not a JSON object, a line that does not end, an object the handler
// does not know) is dropped with one log line and the connection closed without an answer.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QJsonObject& answer)>;
    // Takes a well-formed message; false when it is none the instance knows (it is then dropped).
    using Handler = std::function<bool(const QJsonObject& message, Reply reply)>;

    struct Environment {
        std::function<std::optional<unsigned>(qintptr)> peerUid = socketPeerUid;
        unsigned ownUid = 0;  // set from getuid() by defaultEnvironment()
        InstanceChannelLimits limits;
        std::function<void(const QString&)> log;  // standard error by default
        // At most one drop line per interval: the drops in between are counted and logged as one line when
        // the interval ends, so a flood of bad connections cannot flood the log.
        std::chrono::milliseconds dropLogInterval{1000};
    };
    static Environment defaultEnvironment();

    explicit InstanceServer(Environment environment, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the socket file `path`. An existing file is taken over only when connecting to it fails
    // (nobody listens there any more); when something answers there, listening fails with `error`.
    bool listen(const QString& path, QString* error = nullptr);
    QString path() const;

    void setHandler(Handler handler) { handler_ = std::move(handler); }

Q_SIGNALS:
    // A connection was dropped; the text is the log line (for tests and diagnostics).
    void dropped(const QString& reason);

private:
    void accept();
    void drop(PendingMessage* pending, const QString& reason);
    // Ends a connection without a word in the log.
    void close(PendingMessage* pending);
    void readFrom(PendingMessage* pending);
    void logDrop(const QString& reason);
    void logUnlogged();

    Environment environment_;
    QLocalServer* server_;
    Handler handler_;
    QElapsedTimer lastDropLine_;  // since the last drop line; invalid before the first
    QTimer dropLineDue_;          // ends the interval in which drops were counted
    int unlogged_ = 0;            // drops counted since the last line
    QString lastUnlogged_;        // the reason of the latest of them
};

}  // namespace tavlin
