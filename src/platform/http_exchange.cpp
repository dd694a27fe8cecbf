#include "platform/http_exchange.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/curl_library.h"
#include "platform/proxy_settings.h"
#include "platform/wakeup.h"

namespace tavlin {

namespace {

Q_LOGGING_CATEGORY(logExchange, "velmora.http")

bool holdsBreak(QByteArrayView text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The transfers' threads. Kept until the process ends, when it waits for the transfers still running: each was
// cancelled with its exchange and stops at its next progress call, before the libraries it uses are torn down.
QThreadPool& transfers() {
    static QThreadPool pool;
    // Every request runs at once, as each had a connection of its own: a long download holds up no other.
    static const bool sized = [] {
        pool.setMaxThreadCount(64);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

using Transport = HttpError::Transport;

// libcurl, loaded and set up (with OpenSSL under it) by the first request on the thread that makes requests,
// before any transfer thread exists, never on a transfer's thread. A libcurl that cannot be loaded fails every
// request as one the program cannot make, and says why (once a run).
void loadOnce() {
    const CurlLibrary& library = CurlLibrary::program();
    if (library.loaded()) return;
    static const bool told = [&library] {
        qCCritical(logExchange).noquote()
            << "no HTTP request can be made: libcurl cannot be loaded:" << library.failure();
        return true;
    }();
    Q_UNUSED(told);
    throw HttpError(HttpError::Case::unavailable);
}

// What a transfer libcurl ended with `code` failed with, by the code alone; `reason` is libcurl's own account of it,
// for the log. An answer broken on the server's side (a body that ends before its length or its last chunk, a head
// libcurl refuses) is an invalid answer, never a lost connection. (A chunk libcurl cannot read never gets this far:
// every chunked body goes through the stricter ChunkReader first, which refuses it before libcurl's reading does.)
HttpError failureOf(CURLcode code, const char* reason, const QUrl& url) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::transportFailed(Transport::timedOut);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::transportFailed(Transport::cannotFindHost);
        case CURLE_COULDNT_CONNECT:
            return HttpError::transportFailed(Transport::cannotConnectToHost);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            qCWarning(logExchange).noquote() << "the certificate of" << url.host() << "was not accepted:" << reason;
            return HttpError::transportFailed(Transport::certificateUntrusted);
        case CURLE_SSL_CONNECT_ERROR:
            qCWarning(logExchange).noquote() << "no secure connection to" << url.host() << ":" << reason;
            return HttpError::transportFailed(Transport::secureConnectionFailed);
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return HttpError::transportFailed(Transport::connectionLost);
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::transportFailed(Transport::cancelled);
        case CURLE_URL_MALFORMAT:
            return HttpError::transportFailed(Transport::badURL);
        case CURLE_PARTIAL_FILE:          // the server closed before its declared length or its last chunk
        case CURLE_UNSUPPORTED_PROTOCOL:  // a status line of another version, or a status below 100
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OUT_OF_MEMORY:
            return HttpError(HttpError::Case::invalidAnswer);
        default:
            qCWarning(logExchange).noquote() << "the request to" << url.host() << "failed:" << reason;
            return HttpError::transportFailed(Transport::unknown);
    }
}

// A proxy's refusal, logged as the live channel logs a refused tunnel: never the credentials.
HttpError refusedBy(const ProxyRoute& proxy, const QUrl& url, int status) {
    qCWarning(logExchange).noquote() << "the proxy" << proxy.shown() << "refused the request to" << url.host() << "with"
                                     << status
                                     << (proxy.user.isEmpty() && proxy.password.isEmpty() ? "(no credentials sent)"
                                                                                          : "(credentials sent)");
    return HttpError::proxyRefused(status);
}

}  // namespace

// What the transfer's thread and the caller's share. The thread owns the curl handle and writes every field
// but `receiver` until it reports; the caller reads them only after the report.
struct HttpExchange::Transfer {
    HttpRequest request;
    qint64 maxBody = 0;
    std::chrono::milliseconds deadline{0};
    std::shared_ptr<BodySink> sink;

    std::atomic<bool> cancelled = false;
    HttpWire::HeadReader head;
    HttpWire::ChunkReader chunks{head};
    bool headComplete = false;
    bool chunked = false;
    bool toSink = false;
    qint64 sunk = 0;
    HttpResult result;
    std::exception_ptr error;

    // The exchange told when the transfer ends; null once it is gone.
    std::mutex mutex;
    HttpExchange* receiver = nullptr;

    void fail(HttpError failure) {
        if (!error) error = std::make_exception_ptr(std::move(failure));
    }
    void run();
    void report() {
        const std::lock_guard lock(mutex);
        if (receiver) QMetaObject::invokeMethod(receiver, &HttpExchange::ended, Qt::QueuedConnection);
    }

    bool take(QByteArrayView bytes);

    static size_t onHeader(char* data, size_t, size_t size, void* self);
    static size_t onBody(char* data, size_t, size_t size, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

size_t HttpExchange::Transfer::onHeader(char* data, size_t, size_t size, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    switch (transfer.head.take(QByteArrayView(data, qsizetype(size)))) {
        case HttpWire::HeadReader::Step::more:
            return size;
        case HttpWire::HeadReader::Step::complete:
            transfer.headComplete = true;
            transfer.result.response.status = transfer.head.head().status;
            transfer.result.response.headers = transfer.head.head().fields;
            transfer.toSink = transfer.sink && transfer.result.response.status / 100 == 2;
            transfer.chunked = HttpWire::chunked(transfer.head.head());
            return size;
        case HttpWire::HeadReader::Step::refused:
            break;
    }
    transfer.fail(HttpError(HttpError::Case::invalidAnswer));
    return 0;
}

size_t HttpExchange::Transfer::onBody(char* data, size_t, size_t size, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const auto bytes = QByteArrayView(data, qsizetype(size));
    if (!transfer.headComplete) {
        transfer.fail(HttpError(HttpError::Case::invalidAnswer));
        return 0;
    }
    // libcurl hands over a chunked body as it came (CURLOPT_HTTP_TRANSFER_DECODING off), its chunks read here.
    if (!transfer.chunked) return transfer.take(bytes) ? size : 0;
    if (transfer.chunks.take(bytes, [&transfer](QByteArrayView piece) { return transfer.take(piece); }) ==
        HttpWire::ChunkReader::Step::refused) {
        transfer.fail(HttpError(HttpError::Case::invalidAnswer));
        return 0;
    }
    return size;
}

// The next bytes of the body; false when they end the exchange.
bool HttpExchange::Transfer::take(QByteArrayView bytes) {
    // Ours: libcurl 7.88 holds only a declared length to CURLOPT_MAXFILESIZE_LARGE, never the bytes of a chunked
    // body or of one that ends with the connection, and has no bound of its own for an error answer's body.
    if (toSink) {
        if (sunk + bytes.size() > maxBody) {
            fail(HttpError(HttpError::Case::invalidAnswer));
            return false;
        }
        sunk += bytes.size();
        try {
            sink->write(bytes);
        } catch (...) {
            if (!error) error = std::current_exception();
            return false;
        }
        return true;
    }
    const qint64 limit = sink ? std::min(maxBody, maxErrorBody) : maxBody;
    if (result.data.size() + bytes.size() > limit) {
        fail(HttpError(HttpError::Case::invalidAnswer));
        return false;
    }
    result.data.append(bytes);
    return true;
}

int HttpExchange::Transfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->cancelled ? 1 : 0;
}

void HttpExchange::Transfer::run() {
    const QUrl& url = request.url;
    const QString scheme = url.scheme();
    // Ours as well as CURLOPT_PROTOCOLS_STR: libcurl tells another scheme by the code of an answer's refused
    // version (CURLE_UNSUPPORTED_PROTOCOL), which is an invalid answer here.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return fail(HttpError::transportFailed(Transport::unsupportedURL));

    curl_slist* fields = nullptr;
    const auto add = [&fields](const QByteArray& line) { fields = curl_slist_append(fields, line.constData()); };
    for (const auto& [name, value] : request.headers) {
        // A field value from a server answer (a token) must not add fields of its own or end early.
        if (name.isEmpty() || name.contains(':') || holdsBreak(name) || holdsBreak(value)) {
            curl_slist_free_all(fields);
            return fail(HttpError(HttpError::Case::invalidAnswer));
        }
        // libcurl drops a field given as "Name:"; "Name;" sends it empty.
        add(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // None of libcurl's own additions: its default Accept and form Content-Type, nor a wait for "100 Continue".
    if (!request.header("Accept")) add("Accept:");
    if (!request.header("Content-Type")) add("Content-Type:");
    add("Expect:");
    add("Connection: close");

    CURL* curl = curl_easy_init();
    if (!curl) {
        curl_slist_free_all(fields);
        return fail(HttpError::transportFailed(Transport::unknown));
    }
    char reason[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    const std::optional<ProxyRoute> proxy = ProxySettings::forUrl(url);
    const QByteArray proxyAddress = proxy ? proxy->address() : QByteArray();
    const QByteArray proxyUser = proxy ? proxy->user.toUtf8() : QByteArray();
    const QByteArray proxyPassword = proxy ? proxy->password.toUtf8() : QByteArray();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The one reading of the proxy settings decides: empty is direct, and libcurl bypasses no host of its own
    // (without CURLOPT_NOPROXY it would read no_proxy itself).
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyAddress.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (proxy && !proxy->authorization().isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl's own bounds: the whole exchange (the connection, the proxy's included, a server that never answers
    // and an answer that stops arriving all end at the request's time-out, never before it), and a declared length
    // past the body's limit, refused before any of the body is read.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(deadline.count()));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(HttpWire::readChunk));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.body || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body ? request.body->size() : 0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body ? request.body->constData() : "");
    }
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    else if (request.method == "POST" && !request.body)
        curl_easy_setopt(curl, CURLOPT_POST, 1L);

    const CURLcode code = curl_easy_perform(curl);
    long tunnelAnswer = 0;
    if (proxy && code != CURLE_OK) curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnelAnswer);
    curl_easy_cleanup(curl);
    curl_slist_free_all(fields);
    request.body.reset();
    if (error) return;
    if (code == CURLE_OK) {
        // libcurl's reading of the chunks ended where the stricter one here did not.
        if (chunked && chunks.started() && !chunks.complete()) return fail(HttpError(HttpError::Case::invalidAnswer));
        // The proxy answered an http request in the server's place: a 407 is its own (a server has no use for it).
        if (proxy && url.scheme() == QLatin1String("http") && result.response.status == 407)
            return fail(refusedBy(*proxy, url, 407));
        return;
    }
    // The proxy refused the tunnel to an https server.
    if (tunnelAnswer != 0 && tunnelAnswer / 100 != 2) return fail(refusedBy(*proxy, url, int(tunnelAnswer)));
    fail(failureOf(code, reason, url));
}

QCoro::Task<HttpResult> HttpExchange::perform(HttpRequest request, qint64 maxBody, std::chrono::milliseconds deadline,
                                              QObject* owner, std::shared_ptr<BodySink> sink) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->maxBody = maxBody;
    transfer->deadline = deadline;
    transfer->sink = std::move(sink);
    // Deleted later: the exchange may end inside one of its own signals. An owner that goes first takes it
    // along, and this call then never resumes.
    struct Release {
        QPointer<HttpExchange> exchange;
        ~Release() {
            if (exchange) exchange->deleteLater();
        }
    } held{new HttpExchange(transfer, owner)};
    HttpExchange* exchange = held.exchange;
    Wakeup wake;
    connect(exchange, &HttpExchange::finished, &wake, &Wakeup::notify);
    loadOnce();
    transfers().start([transfer] {
        transfer->run();
        // Whatever the sink holds is let go here, not on the caller's thread.
        transfer->sink.reset();
        transfer->report();
    });
    while (!exchange->done_) co_await wake.wait();
    if (transfer->error) std::rethrow_exception(transfer->error);
    co_return std::move(transfer->result);
}

QCoro::Task<QByteArray> HttpExchange::get(QUrl url, HttpWire::Fields fields, qint64 maxBody,
                                          std::chrono::milliseconds deadline, QObject* owner) {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = std::move(fields);
    request.timeout = deadline;
    HttpResult result = co_await perform(std::move(request), maxBody, deadline, owner);
    if (result.response.status / 100 != 2) throw HttpError::unsuccessful(result.response.status);
    co_return std::move(result.data);
}

HttpExchange::HttpExchange(std::shared_ptr<Transfer> transfer, QObject* owner)
    : QObject(owner), transfer_(std::move(transfer)) {
    transfer_->receiver = this;
}

HttpExchange::~HttpExchange() {
    // A transfer still running stops at its next progress call; it no longer reports here.
    transfer_->cancelled = true;
    const std::lock_guard lock(transfer_->mutex);
    transfer_->receiver = nullptr;
}

void HttpExchange::ended() {
    done_ = true;
    // Ended: no longer the owner's running request.
    setParent(nullptr);
    Q_EMIT finished();
}

}  // namespace tavlin
