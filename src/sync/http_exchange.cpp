#include "sync/http_exchange.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

#include "platform/wakeup.h"

namespace tavlin {

namespace {

// The longest chunk-size line taken (the size in hex and any extension).
constexpr qsizetype maxChunkLine = 1024;

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

}  // namespace

QCoro::Task<HttpResult> HttpExchange::perform(ApiRequest request, qint64 maxBody, std::chrono::milliseconds deadline,
                                              QObject* owner) {
    // Deleted later: the exchange may end inside one of its socket's signals. An owner that goes first
    // takes it along, and this call then never resumes.
    struct Release {
        QPointer<HttpExchange> exchange;
        ~Release() {
            if (exchange) exchange->deleteLater();
        }
    } held{new HttpExchange(std::move(request), maxBody, deadline, owner)};
    HttpExchange* exchange = held.exchange;
    Wakeup wake;
    connect(exchange, &HttpExchange::finished, &wake, &Wakeup::notify);
    exchange->start();
    while (exchange->phase_ != Phase::done) co_await wake.wait();
    if (exchange->error_) throw *exchange->error_;
    co_return std::move(exchange->result_);
}

HttpExchange::HttpExchange(ApiRequest request, qint64 maxBody, std::chrono::milliseconds deadline, QObject* owner)
    : QObject(owner), request_(std::move(request)), maxBody_(maxBody) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(deadline);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail(SyncError::network(NetworkCode::timedOut)); });
}

void HttpExchange::start() {
    QByteArray out = request_.method + ' ' + HttpWire::requestTarget(request_.url) +
                     " HTTP/1.1\r\nHost: " + HttpWire::hostField(request_.url) + "\r\n";
    for (const auto& [name, value] : request_.headers) {
        // A field value from a server answer (a token) must not add fields of its own.
        if (hasLineBreak(name) || hasLineBreak(value)) return fail(SyncError(SyncError::Case::invalidResponse));
        out += name + ": " + value + "\r\n";
    }
    if (request_.body || request_.method == "POST" || request_.method == "PUT")
        out += "Content-Length: " + QByteArray::number(request_.body ? request_.body->size() : 0) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (request_.body) out += *request_.body;
    request_.body.reset();
    out_ = std::move(out);

    const HttpWire::Opened opened = HttpWire::open(request_.url, this);
    socket_ = opened.socket;
    if (!socket_) return fail(SyncError::network(NetworkCode::unsupportedURL));
    const auto write = [this] { socket_->write(std::exchange(out_, {})); };
    if (opened.secure)
        connect(static_cast<QSslSocket*>(socket_), &QSslSocket::encrypted, this, write);
    else
        connect(socket_, &QTcpSocket::connected, this, write);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpExchange::take);
    connect(socket_, &QTcpSocket::errorOccurred, this, &HttpExchange::closed);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { closed(QAbstractSocket::RemoteHostClosedError); });
    deadline_.start();
}

void HttpExchange::take() {
    // At most HttpWire::readChunk is buffered: one turn of the event loop handles no more. What was handled
    // goes at once, not piece by piece (many tiny chunks would otherwise move the rest for each).
    buffer_ += socket_->readAll();
    advance();
    buffer_.remove(0, at_);
    at_ = 0;
}

void HttpExchange::closed(QAbstractSocket::SocketError error) {
    if (phase_ == Phase::done) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        take();
        if (phase_ == Phase::done) return;
        if (phase_ == Phase::untilClose) return finish();
    }
    fail(SyncError::network(HttpWire::networkCode(error)));
}

void HttpExchange::advance() {
    for (;;) {
        switch (phase_) {
            case Phase::done:
                return;
            case Phase::head:
                if (!readHead()) return;
                break;
            case Phase::length:
                if (takeBody()) finish();
                return;
            case Phase::untilClose:
                if (result_.data.size() + (buffer_.size() - at_) > maxBody_)
                    return fail(SyncError(SyncError::Case::invalidResponse));
                result_.data.append(buffer_.constData() + at_, buffer_.size() - at_);
                at_ = buffer_.size();
                return;
            case Phase::chunkSize:
            case Phase::chunkData:
            case Phase::chunkEnd:
            case Phase::trailer:
                if (!readChunked()) return;
                break;
        }
    }
}

bool HttpExchange::readHead() {
    const QByteArrayView unread = QByteArrayView(buffer_).sliced(at_);
    const std::optional<qsizetype> end = HttpWire::headEnd(unread, headScanned_ - 3);
    if (!end) {
        headScanned_ = unread.size();
        if (headBytes_ + unread.size() > HttpWire::maxHead) fail(SyncError(SyncError::Case::invalidResponse));
        return false;
    }
    headBytes_ += *end;
    headScanned_ = 0;
    const std::optional<HttpWire::Head> head = HttpWire::parseHead(unread.first(*end));
    at_ += *end;
    if (headBytes_ > HttpWire::maxHead || !head) {
        fail(SyncError(SyncError::Case::invalidResponse));
        return false;
    }
    // An interim answer: the final head follows, within the same bound.
    if (head->status < 200) return true;
    result_.response.status = head->status;
    result_.response.headers = head->fields;
    if (head->status == 204 || head->status == 304) {
        finish();
        return false;
    }
    if (const auto coding = head->field("Transfer-Encoding"); coding && coding->toLower().contains("chunked")) {
        phase_ = Phase::chunkSize;
        return true;
    }
    if (const auto length = head->field("Content-Length")) {
        bool number = false;
        const qint64 declared = length->toLongLong(&number);
        if (!number || declared < 0 || declared > maxBody_) {
            fail(SyncError(SyncError::Case::invalidResponse));
            return false;
        }
        remaining_ = declared;
        if (declared == 0) {
            finish();
            return false;
        }
        phase_ = Phase::length;
        return true;
    }
    phase_ = Phase::untilClose;
    return true;
}

bool HttpExchange::readChunked() {
    const auto line = [this](qsizetype bound) -> std::optional<QByteArray> {
        const qsizetype end = buffer_.indexOf('\n', at_);
        if (end < 0) {
            if (buffer_.size() - at_ > bound) fail(SyncError(SyncError::Case::invalidResponse));
            return std::nullopt;
        }
        QByteArray text = buffer_.mid(at_, end - at_).trimmed();
        at_ = end + 1;
        return text;
    };
    switch (phase_) {
        case Phase::chunkSize: {
            const std::optional<QByteArray> text = line(maxChunkLine);
            if (!text) return false;
            bool number = false;
            const qint64 size = text->left(text->indexOf(';') < 0 ? text->size() : text->indexOf(';'))
                                    .trimmed()
                                    .toLongLong(&number, 16);
            if (!number || size < 0 || size > maxBody_ - result_.data.size()) {
                fail(SyncError(SyncError::Case::invalidResponse));
                return false;
            }
            remaining_ = size;
            phase_ = size == 0 ? Phase::trailer : Phase::chunkData;
            return true;
        }
        case Phase::chunkData:
            if (!takeBody()) return false;
            phase_ = Phase::chunkEnd;
            return true;
        case Phase::chunkEnd: {
            const std::optional<QByteArray> text = line(2);
            if (!text) return false;
            if (!text->isEmpty()) {
                fail(SyncError(SyncError::Case::invalidResponse));
                return false;
            }
            phase_ = Phase::chunkSize;
            return true;
        }
        case Phase::trailer: {
            const std::optional<QByteArray> text = line(HttpWire::maxHead - headBytes_);
            if (!text) return false;
            headBytes_ += text->size() + 1;
            if (headBytes_ > HttpWire::maxHead) {
                fail(SyncError(SyncError::Case::invalidResponse));
                return false;
            }
            if (text->isEmpty()) {
                finish();
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

bool HttpExchange::takeBody() {
    const qsizetype taken = qsizetype(std::min<qint64>(remaining_, buffer_.size() - at_));
    result_.data.append(buffer_.constData() + at_, taken);
    at_ += taken;
    remaining_ -= taken;
    return remaining_ == 0;
}

void HttpExchange::finish() {
    if (phase_ == Phase::done) return;
    phase_ = Phase::done;
    deadline_.stop();
    // Ended: no longer the owner's running request.
    setParent(nullptr);
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    Q_EMIT finished();
}

void HttpExchange::fail(SyncError error) {
    if (phase_ == Phase::done) return;
    error_ = std::move(error);
    finish();
}

}  // namespace tavlin
