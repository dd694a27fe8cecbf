#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>

#include "platform/http_error.h"
#include "platform/http_message.h"
#include "platform/http_wire.h"

namespace tavlin {

// Where the body of a successful (2xx) answer goes instead of memory, a piece at a time as it arrives.
// Called on the exchange's own thread, never on the caller's.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Takes the next bytes; an exception ends the exchange, and perform() throws it.
    virtual void write(QByteArrayView bytes) = 0;
};

// The program's one HTTP client (sync, files, updates, place search, map tiles).
//
// One HTTP/1.1 request on a connection of its own ("Connection: close"), made by libcurl on a thread of its
// own so that the calling thread never waits for the network or the disk. Fixed bounds: the whole exchange
// ends at its deadline whatever arrives; the head (interim heads and trailers included) is refused past
// HttpWire::maxHead (a single unended line at libcurl's own line bound of 100 KiB); the body (declared, chunked
// or up to the close) is refused as soon as it would pass `maxBody`, a declared one before any of it is read.
// Redirects are never followed; the system's trusted certificates and the host name are checked for https; the
// proxy is the one ProxySettings names for the URL (its credentials sent to it), reached by a CONNECT tunnel for
// https, and the request's own fields never go to the proxy.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    // The most of an error answer's body held in memory when the body was meant for a sink.
    static constexpr qint64 maxErrorBody = qint64(1) << 20;

    // The answer whatever its status. Throws HttpError: transport for a failure of the connection (timedOut at the
    // deadline, unsupportedURL for a scheme other than http and https, certificateUntrusted when the server's
    // certificate does not check out, the reason logged), invalidAnswer for an answer that is not HTTP/1.0 or 1.1,
    // is framed ambiguously or passes a bound, or for a request field holding CR, LF or NUL (nothing sent),
    // proxyRefused when the proxy refuses to carry the request (logged, without the credentials), unavailable when
    // no request can be made in this run (logged why). With a `sink`, a 2xx answer's body goes there and `data` stays
    // empty; any other status's body is held in memory up to maxErrorBody. The exchange is `owner`'s child while it
    // runs; an owner that goes first ends the transfer, and this call then never resumes.
    static QCoro::Task<HttpResult> perform(HttpRequest request, qint64 maxBody, std::chrono::milliseconds deadline,
                                           QObject* owner, std::shared_ptr<BodySink> sink = {});

    // A GET of `url` with `fields` for the program's requests beyond the server's API (place search, map
    // tiles, updates), under the same limits, proxy, certificate and error rules: the body of a 2xx answer, at most
    // `maxBody` bytes. Throws as perform() does, and HttpError::unsuccessful(status) for any other status. An
    // HttpFetch.
    static QCoro::Task<QByteArray> get(QUrl url, HttpWire::Fields fields, qint64 maxBody,
                                       std::chrono::milliseconds deadline, QObject* owner);

    ~HttpExchange() override;

Q_SIGNALS:
    void finished();

private:
    struct Transfer;
    HttpExchange(std::shared_ptr<Transfer> transfer, QObject* owner);
    void ended();

    std::shared_ptr<Transfer> transfer_;
    bool done_ = false;
};

}  // namespace tavlin
