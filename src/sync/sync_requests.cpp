/*
 * Carries the sync traffic of the client: sending local changes, reading pages of remote ones, and
 * moving attachment files by hash. Each call wraps its request in a builder that takes the access
 * token, hands it to authorized(), and judges the status before using the answer. Push and pull
 * then decode the JSON on a worker, while the file calls decode no body. Failures found here
 * surface as SyncError from the awaited task.
 */
#include "sync/tavlin_client.h"

#include <QUrlQuery>

#include "records/decoding_error.h"
#include "sync/worker.h"

namespace tavlin {

using RequestBuilder = TavlinClient::RequestBuilder;

namespace {

// Turns only a DecodingError into invalidResponse; any other exception passes through unchanged.
template <class T>
T syncDecoded(const QByteArray& data) {
    try {
        return T::decode(data);
    } catch (const DecodingError&) {
        throw SyncError(SyncError::Case::invalidResponse);
    }
}

// Uppercase digits are refused, not folded: "AB..." fails where "ab..." passes. Since no "/", "."
// or "%" gets through, the text stays a single path segment.
bool isLowerHex64(const QString& text) {
    if (text.size() != 64) return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

}  // namespace

QCoro::Task<PushResponse> TavlinClient::push(QByteArray body) {
    // The body is captured by value, but `this` is a plain pointer, so the client must outlive the
    // task.
    const RequestBuilder build = [this, body](const QString& token) {
        ApiRequest request = makeRequest(QString::fromLatin1("v1/sync/push"), "POST");
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader("Content-Type", "application/json");
        request.body = body;
        return request;
    };
    auto sending = authorized(build);
    const HttpResult answer = co_await std::move(sending);
    // Must come before check(), which throws its own error for a 400 and would lose the position
    // of the refused change. A message containing "changes[12]" gives rejected(code, 12).
    if (answer.response.status == 400) {
        const auto error = ServerErrors::errorBody(answer.data);
        if (error) throw SyncError::rejected(error->code, changeIndex(error->message));
        // An unreadable error body still counts as a rejection, with an empty code and no index.
        throw SyncError::rejected(QString(), std::nullopt);
    }
    check(answer.response, answer.data);
    // Decoded on a worker, as a pulled page is: the GUI thread never parses a server's answer of this size.
    const QByteArray data = answer.data;
    auto decoding = onWorker<PushResponse>([data] { return syncDecoded<PushResponse>(data); });
    co_return co_await std::move(decoding);
}

QCoro::Task<PullPage> TavlinClient::pull(int64_t after, std::optional<int64_t> limit) {
    const RequestBuilder build = [this, after, limit](const QString& token) {
        ApiRequest request;
        request.method = "GET";
        request.url = urlFor(QString::fromLatin1("v1/sync/pull"));
        QString query = QString::fromLatin1("after=%1").arg(after);
        // Without a limit the parameter is left out entirely; after 40 with limit 500 gives
        // "after=40&limit=500".
        if (limit) query += QString::fromLatin1("&limit=%1").arg(*limit);
        request.url.setQuery(query);
        request.timeout = std::chrono::seconds(60);
        request.setHeader("Accept", "application/json");
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        return request;
    };
    auto sending = authorized(build);
    const HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
    // A page may hold thousands of records: it is parsed on a worker, not on the GUI thread.
    const QByteArray data = answer.data;
    auto decoding = onWorker<PullPage>([data] { return syncDecoded<PullPage>(data); });
    co_return co_await std::move(decoding);
}

QCoro::Task<bool> TavlinClient::uploadFile(QString sha256, QByteArray data) {
    // The hash becomes a path segment: only the form the file store names files by is sent.
    if (!isLowerHex64(sha256)) throw SyncError(SyncError::Case::invalidResponse);
    const RequestBuilder build = [this, sha256, data](const QString& token) {
        ApiRequest request = makeRequest(QString::fromLatin1("v1/files/") + sha256, "PUT");
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader("Content-Type", "application/octet-stream");
        request.timeout = std::chrono::seconds(300);
        request.body = data;
        return request;
    };
    auto sending = authorized(build);
    const HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
    // True only for 201 Created; another success status, such as 200, gives false and is no error.
    co_return answer.response.status == 201;
}

QCoro::Task<void> TavlinClient::downloadFile(QString sha256, std::shared_ptr<BodySink> sink) {
    if (!isLowerHex64(sha256)) throw SyncError(SyncError::Case::invalidResponse);
    const RequestBuilder build = [this, sha256](const QString& token) {
        ApiRequest request = makeRequest(QString::fromLatin1("v1/files/") + sha256, "GET");
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader("Accept", "application/octet-stream");
        request.timeout = std::chrono::seconds(300);
        return request;
    };
    // The status is checked only after the transfer ends, so what the sink received counts only
    // once this task completes without throwing.
    auto sending = authorized(build, std::move(sink));
    const HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
}

}  // namespace tavlin
