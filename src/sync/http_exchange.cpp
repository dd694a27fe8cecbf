#include "sync/http_exchange.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/wakeup.h"
#include "sync/curl_library.h"
#include "sync/proxy_settings.h"

namespace tavlin {

namespace {

Q_LOGGING_CATEGORY(logExchange, "velmora.sync.http")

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

// libcurl, loaded and set up (with OpenSSL under it) by the first request on the thread that makes requests,
// before any transfer thread exists, never on a transfer's thread. A libcurl that cannot be loaded fails every
// request as the network would, and says why.
void loadOnce() {
    const CurlLibrary& library = CurlLibrary::program();
    if (library.loaded()) return;
    qCWarning(logExchange).noquote() << "no HTTP request can be made: libcurl cannot be loaded:" << library.failure();
    throw SyncError::network(NetworkCode::unknown);
}

// What a transfer libcurl ended with `code` failed with; `reason` is libcurl's own account of it. The one
// reading of libcurl's errors: an answer broken on the server's side (a chunk libcurl cannot read, a body that
// ends before its length or its last chunk, a head libcurl refuses) is an invalid answer, never a lost
// connection.
SyncError failureOf(CURLcode code, const char* reason, const QUrl& url) {
    // libcurl's chunk reader refuses a size that is no hexadecimal number or too long for one, and chunk data
    // not followed by its line end, and stops on a trailer it cannot take ("0x10" read as a last chunk of
    // size 0), telling them apart from the other failures of a read by these words alone.
    if (code != CURLE_OPERATION_TIMEDOUT && code != CURLE_ABORTED_BY_CALLBACK &&
        QByteArrayView(reason).contains("chunked-encod"))
        return SyncError(SyncError::Case::invalidResponse);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return SyncError::network(NetworkCode::timedOut);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return SyncError::network(NetworkCode::cannotFindHost);
        case CURLE_COULDNT_CONNECT:
            return SyncError::network(NetworkCode::cannotConnectToHost);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            qCWarning(logExchange).noquote() << "the certificate of" << url.host() << "was not accepted:" << reason;
            return SyncError::network(NetworkCode::serverCertificateUntrusted);
        case CURLE_SSL_CONNECT_ERROR:
            qCWarning(logExchange).noquote() << "no secure connection to" << url.host() << ":" << reason;
            return SyncError::network(NetworkCode::secureConnectionFailed);
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return SyncError::network(NetworkCode::networkConnectionLost);
        case CURLE_ABORTED_BY_CALLBACK:
            return SyncError::network(NetworkCode::cancelled);
        case CURLE_URL_MALFORMAT:
            return SyncError::network(NetworkCode::badURL);
        case CURLE_PARTIAL_FILE:          // the server closed before its declared length or its last chunk
        case CURLE_UNSUPPORTED_PROTOCOL:  // a status line of another version, or a status below 100
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OUT_OF_MEMORY:
            return SyncError(SyncError::Case::invalidResponse);
        default:
            qCWarning(logExchange).noquote() << "the request to" << url.host() << "failed:" << reason;
            return SyncError::network(NetworkCode::unknown);
    }
}

}  // namespace

// What the transfer's thread and the caller's share. The thread owns the curl handle and writes every field
// but `receiver` until it reports; the caller reads them only after the report.
struct HttpExchange::Transfer {
    ApiRequest request;
    qint64 maxBody = 0;
    std::chrono::milliseconds deadline{0};
    std::shared_ptr<BodySink> sink;

    std::atomic<bool> cancelled = false;
    HttpWire::HeadReader head;
    bool headComplete = false;
    bool toSink = false;
    qint64 sunk = 0;
    HttpResult result;
    std::exception_ptr error;

    // The exchange told when the transfer ends; null once it is gone.
    std::mutex mutex;
    HttpExchange* receiver = nullptr;

    void fail(SyncError failure) {
        if (!error) error = std::make_exception_ptr(std::move(failure));
    }
    void run();
    void report() {
        const std::lock_guard lock(mutex);
        if (receiver) QMetaObject::invokeMethod(receiver, &HttpExchange::ended, Qt::QueuedConnection);
    }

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
            return size;
        case HttpWire::HeadReader::Step::refused:
            break;
    }
    transfer.fail(SyncError(SyncError::Case::invalidResponse));
    return 0;
}

size_t HttpExchange::Transfer::onBody(char* data, size_t, size_t size, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const auto bytes = QByteArrayView(data, qsizetype(size));
    if (!transfer.headComplete) {
        transfer.fail(SyncError(SyncError::Case::invalidResponse));
        return 0;
    }
    // Ours: libcurl 7.88 holds only a declared length to CURLOPT_MAXFILESIZE_LARGE, never the bytes of a chunked
    // body or of one that ends with the connection, and has no bound of its own for an error answer's body.
    if (transfer.toSink) {
        if (transfer.sunk + bytes.size() > transfer.maxBody) {
            transfer.fail(SyncError(SyncError::Case::invalidResponse));
            return 0;
        }
        transfer.sunk += bytes.size();
        try {
            transfer.sink->write(bytes);
        } catch (...) {
            if (!transfer.error) transfer.error = std::current_exception();
            return 0;
        }
        return size;
    }
    const qint64 limit = transfer.sink ? std::min(transfer.maxBody, maxErrorBody) : transfer.maxBody;
    if (transfer.result.data.size() + bytes.size() > limit) {
        transfer.fail(SyncError(SyncError::Case::invalidResponse));
        return 0;
    }
    transfer.result.data.append(bytes);
    return size;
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
        return fail(SyncError::network(NetworkCode::unsupportedURL));

    curl_slist* fields = nullptr;
    const auto add = [&fields](const QByteArray& line) { fields = curl_slist_append(fields, line.constData()); };
    for (const auto& [name, value] : request.headers) {
        // A field value from a server answer (a token) must not add fields of its own or end early.
        if (name.isEmpty() || name.contains(':') || holdsBreak(name) || holdsBreak(value)) {
            curl_slist_free_all(fields);
            return fail(SyncError(SyncError::Case::invalidResponse));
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
        return fail(SyncError::network(NetworkCode::unknown));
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
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyAddress.constData());  // empty: direct, whatever curl would read
    if (proxy && !proxy->authorization().isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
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
    curl_easy_cleanup(curl);
    curl_slist_free_all(fields);
    request.body.reset();
    if (error || code == CURLE_OK) return;

    fail(failureOf(code, reason, url));
}

QCoro::Task<HttpResult> HttpExchange::perform(ApiRequest request, qint64 maxBody, std::chrono::milliseconds deadline,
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
    ApiRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = std::move(fields);
    request.timeout = deadline;
    HttpResult result = co_await perform(std::move(request), maxBody, deadline, owner);
    if (result.response.status / 100 != 2) throw SyncError::server(result.response.status, QString());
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
