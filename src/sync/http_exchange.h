#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "sync/http_wire.h"
#include "sync/sync_error.h"
#include "sync/tavlin_client.h"

class QTcpSocket;

namespace tavlin {

// One HTTP/1.1 request on a connection of its own ("Connection: close"), read with fixed bounds: the
// whole exchange ends at its deadline whatever arrives, the head is refused past HttpWire::maxHead, and
// the body (declared, chunked or up to the close) is refused as soon as it would pass `maxBody`, the
// socket taking at most HttpWire::readChunk from the system at a time. Runs on the calling thread, a
// bounded amount of work per turn of its event loop.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    // The answer whatever its status. Throws SyncError::network for a transport failure (timedOut at the
    // deadline, unsupportedURL for a scheme other than http and https) and invalidResponse for an answer
    // that is not HTTP or passes a bound. The exchange is `owner`'s child while it runs.
    static QCoro::Task<HttpResult> perform(ApiRequest request, qint64 maxBody, std::chrono::milliseconds deadline,
                                           QObject* owner);

Q_SIGNALS:
    void finished();

private:
    HttpExchange(ApiRequest request, qint64 maxBody, std::chrono::milliseconds deadline, QObject* owner);
    void start();
    void take();
    void closed(QAbstractSocket::SocketError error);
    // Handles what `buffer_` holds from `at_` on, as far as it goes.
    void advance();
    // One step of the head or of a chunked body; false when it needs more bytes (or the exchange ended).
    bool readHead();
    bool readChunked();
    // Moves what has arrived of the declared body or the current chunk into the answer; true once all of it is there.
    bool takeBody();
    // Ends the exchange (with `error_` when set): closes the connection and reports `finished`.
    void finish();
    void fail(SyncError error);

    enum class Phase { head, length, chunkSize, chunkData, chunkEnd, trailer, untilClose, done };

    ApiRequest request_;
    qint64 maxBody_;
    QTimer deadline_;
    QTcpSocket* socket_ = nullptr;
    QByteArray out_;  // the request, written once connected
    Phase phase_ = Phase::head;
    QByteArray buffer_;  // read from the socket in this turn, handled up to `at_`
    qsizetype at_ = 0;
    qsizetype headBytes_ = 0;    // taken by heads and trailers so far, interim heads included
    qsizetype headScanned_ = 0;  // of what follows `at_`, searched for the end of the head
    qint64 remaining_ = 0;       // of the declared body or the current chunk
    HttpResult result_;
    std::optional<SyncError> error_;
};

}  // namespace tavlin
