#include "sync/live_listener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <boost/asio/compose.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/proxy_settings.h"
#include "replication/raw_json.h"
#include "sync/live_opening.h"
#include "sync/live_stream.h"
#include "sync/tavlin_client.h"

namespace tavlin {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

// The longest message taken from the server (a longer one closes the channel with 1009), and how many
// unread "changed" messages are kept (further ones are dropped until the callback catches up).
constexpr std::size_t maxMessageBytes = 64 * 1024;
constexpr std::size_t maxQueuedChanges = 64;
using live::closeGrace;
using live::failureCode;
using live::WatchedStream;

constexpr int closeNoStatus = 1005;

Q_LOGGING_CATEGORY(logLive, "velmora.sync.live")

}  // namespace

std::optional<LiveMessage> LiveMessage::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue type = document.object().value(QString::fromLatin1("type"));
    if (!type.isString()) return std::nullopt;
    LiveMessage message{type.toString(), std::nullopt};
    const QJsonValue seq = document.object().value(QString::fromLatin1("seq"));
    if (seq.isUndefined() || seq.isNull()) return message;
    // Read from its own digits, so 64-bit values stay exact.
    for (const auto& [key, raw] : RawJSON::members(bytes))
        if (key == QLatin1String("seq")) message.seq = RawJSON::integer(raw.trimmed());
    if (!message.seq) return std::nullopt;
    return message;
}

namespace {

// What the connection's thread hands to the listener, under `mutex`.
struct LiveState {
    std::mutex mutex;
    bool connected = false;                      // the first pong came
    std::deque<std::optional<int64_t>> changes;  // "changed" messages not taken yet, at most maxQueuedChanges
    std::exception_ptr ended;                    // how the connection ended
    bool finished = false;                       // the connection's thread has nothing left to do
    bool signalled = false;                      // a wake-up is on its way to the listener
};

// Hands a change of the state to the listener, waking it once for everything reported until it looks.
template <class Change>
void report(LiveState& state, const QPointer<Wakeup>& wake, Change change) {
    bool first = false;
    {
        const std::lock_guard lock(state.mutex);
        change(state);
        first = !std::exchange(state.signalled, true);
    }
    if (first)
        QMetaObject::invokeMethod(
            wake.data(),
            [wake] {
                if (wake) wake->notify();
            },
            Qt::QueuedConnection);
}

// The server client's code (NetworkCode) for a failed connection.
int networkCode(const error_code& error) {
    if (error == net::error::connection_refused) return NetworkCode::cannotConnectToHost;
    if (error == net::error::host_not_found || error == net::error::host_not_found_try_again ||
        error == net::error::no_data)
        return NetworkCode::cannotFindHost;
    if (error == beast::error::timeout || error == net::error::timed_out) return NetworkCode::timedOut;
    if (error == net::error::network_unreachable || error == net::error::host_unreachable ||
        error == net::error::network_down)
        return NetworkCode::notConnectedToInternet;
    if (error.category() == net::error::get_ssl_category() || error == net::ssl::error::stream_truncated)
        return NetworkCode::secureConnectionFailed;
    return NetworkCode::networkConnectionLost;
}

// How a failed opening handshake is reported: an answer that is not HTTP, or whose head passes the parser's
// bound, is an invalid answer; a well-formed answer that declines the upgrade is a refused connection.
std::exception_ptr openingFailure(const error_code& error) {
    if (error == beast::http::error::end_of_stream || error == beast::http::error::partial_message)
        return std::make_exception_ptr(SyncError::network(NetworkCode::networkConnectionLost));
    if (error.category() == beast::http::make_error_code(beast::http::error::bad_version).category())
        return std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse));
    if (error.category() == websocket::make_error_code(websocket::error::upgrade_declined).category())
        return std::make_exception_ptr(SyncError::network(NetworkCode::cannotConnectToHost));
    return std::make_exception_ptr(SyncError::network(networkCode(error)));
}

struct Settings {
    ApiRequest opening;
    std::chrono::milliseconds openTimeout;
    std::chrono::milliseconds keepAliveInterval;
    std::chrono::milliseconds pongTimeout;
};

// The part of a connection that the listener's thread reaches: what ends it.
class LiveConnection {
public:
    virtual ~LiveConnection() = default;
    virtual void start() = 0;
    // Says goodbye (1001) when open, then drops the connection; on the connection's thread.
    virtual void goAway() = 0;
};

// The WebSocket connection of one run, on the connection's thread, over TCP or TLS (`Next`): the opening (name,
// connection, TLS and upgrade within the opening deadline; the answer's head bounded by the handshake's parser),
// the first ping, keep-alive pings and the messages, at most `maxMessageBytes` each. Pings are answered by the
// stream one at a time: a server that sends pings and never reads finds its pings unread once a pong cannot be
// written, and the channel ends when its own keep-alive ping goes unanswered. Messages are decoded here; only
// "changed" ones reach the listener.
template <class Next>
class Connection final : public LiveConnection, public std::enable_shared_from_this<Connection<Next>> {
public:
    template <class... Arguments>
    Connection(net::io_context& context, Settings settings, std::shared_ptr<LiveState> state, QPointer<Wakeup> wake,
               Arguments&&... streamArguments)
        : settings_(std::move(settings)),
          state_(std::move(state)),
          wake_(std::move(wake)),
          resolver_(context),
          ws_(context, std::forward<Arguments>(streamArguments)...),
          timer_(context) {}

    void start() override {
        const QUrl& url = settings_.opening.url;
        host_ = url.host(QUrl::FullyEncoded).toStdString();
        // The opening, from the name look-up to the upgrade, ends at its deadline whatever arrives.
        const auto deadline = std::min(settings_.openTimeout, settings_.opening.timeout);
        expire(deadline);
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = deadline;
        timeouts.idle_timeout = websocket::stream_base::none();  // the keep-alive below watches an open channel
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        port_ = std::to_string(url.port(secure ? 443 : 80));
        // Through the HTTP proxy the settings name for the server, the channel runs in a tunnel the proxy opens
        // ("CONNECT"): the proxy sees the host and nothing of the opening.
        proxy_ = ProxySettings::forUrl(url);
        if (proxy_ && proxy_->scheme != "http") proxy_.reset();  // a proxy of a kind the channel does not speak
        const std::string connectTo = proxy_ ? proxy_->host.toStdString() : host_;
        const std::string connectPort = proxy_ ? std::to_string(proxy_->port) : port_;
        tunnel_ = proxy_.has_value();
        resolver_.async_resolve(connectTo, connectPort,
                                [self = this->shared_from_this()](error_code error, auto endpoints) {
                                    self->resolved(error, std::move(endpoints));
                                });
    }

    void goAway() override {
        if (phase_ == Phase::ended) return;
        const bool open = phase_ == Phase::pinging || phase_ == Phase::connected;
        phase_ = Phase::ended;
        resolver_.cancel();
        if (!open) return drop();
        expire(closeGrace);
        ws_.async_close(websocket::close_code::going_away,
                        [self = this->shared_from_this()](error_code) { self->drop(); });
    }

private:
    static constexpr bool secure = !std::is_same_v<Next, beast::tcp_stream>;
    enum class Phase { opening, pinging, connected, ended };

    void resolved(error_code error, const tcp::resolver::results_type& endpoints) {
        if (phase_ != Phase::opening) return;
        if (error) return fail(std::make_exception_ptr(SyncError::network(networkCode(error))));
        beast::get_lowest_layer(ws_).async_connect(
            endpoints,
            [self = this->shared_from_this()](error_code error, const tcp::endpoint&) { self->connected(error); });
    }

    // Asks the proxy for a tunnel to the server; its answer's head is bounded by the parser, and nothing may follow
    // it before the channel speaks.
    void openTunnel() {
        std::string target = host_.find(':') != std::string::npos ? '[' + host_ + ']' : host_;
        target += ':' + port_;
        tunnelRequest_ = {http::verb::connect, target, 11};
        tunnelRequest_.set(http::field::host, target);
        if (const QByteArray credentials = proxy_->authorization(); !credentials.isEmpty())
            tunnelRequest_.set(http::field::proxy_authorization, credentials.toStdString());
        tunnelAnswer_.emplace();
        tunnelAnswer_->header_limit(8 * 1024);
        tunnelAnswer_->skip(true);  // an answer to CONNECT has no body
        auto& stream = beast::get_lowest_layer(ws_);
        http::async_write(stream, tunnelRequest_, [self = this->shared_from_this()](error_code error, std::size_t) {
            if (self->phase_ != Phase::opening) return;
            if (error) return self->fail(std::make_exception_ptr(SyncError::network(networkCode(error))));
            http::async_read_header(beast::get_lowest_layer(self->ws_), self->tunnelBuffer_, *self->tunnelAnswer_,
                                    [self](error_code error, std::size_t) { self->tunnelAnswered(error); });
        });
    }

    void tunnelAnswered(error_code error) {
        if (phase_ != Phase::opening) return;
        if (error) return fail(std::make_exception_ptr(SyncError::network(NetworkCode::cannotConnectToHost)));
        // A refusal is told whatever body follows it (unread).
        if (const int status = tunnelAnswer_->get().result_int(); status != 200) {
            qCWarning(logLive).noquote() << "the proxy" << proxy_->shown() << "refused the tunnel to"
                                         << QString::fromStdString(host_) << "with" << status
                                         << (proxy_->user.isEmpty() ? "(no credentials sent)" : "(credentials sent)");
            return fail(std::make_exception_ptr(HttpError::proxyRefused(status)));
        }
        if (tunnelBuffer_.size() != 0)
            return fail(std::make_exception_ptr(SyncError::network(NetworkCode::cannotConnectToHost)));
        tunnel_ = false;
        connected({});
    }

    void connected(error_code error) {
        if (phase_ != Phase::opening) return;
        if (error) return fail(std::make_exception_ptr(SyncError::network(networkCode(error))));
        if (tunnel_) return openTunnel();
        if constexpr (secure) {
            // The server's certificate is checked against the system's trusted ones and the host name.
            auto& tls = ws_.next_layer().next_layer();
            SSL* ssl = tls.native_handle();
            if (!SSL_set_tlsext_host_name(ssl, host_.c_str()))
                return fail(std::make_exception_ptr(SyncError::network(NetworkCode::secureConnectionFailed)));
            tls.set_verify_mode(net::ssl::verify_peer);
            tls.set_verify_callback(net::ssl::host_name_verification(host_));
            tls.async_handshake(net::ssl::stream_base::client, [self = this->shared_from_this()](error_code error) {
                if (self->phase_ != Phase::opening) return;
                if (error)
                    return self->fail(std::make_exception_ptr(SyncError::network(NetworkCode::secureConnectionFailed)));
                self->upgrade();
            });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        const QUrl& url = settings_.opening.url;
        std::string target = url.path(QUrl::FullyEncoded).toStdString();
        if (target.empty()) target = "/";
        if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toStdString();
        std::string host = url.host(QUrl::FullyEncoded).toStdString();
        if (host.find(':') != std::string::npos) host = '[' + host + ']';
        if (url.port() >= 0) host += ':' + std::to_string(url.port());
        for (const auto& [name, value] : settings_.opening.headers)
            for (const char c : name + value)
                if (c == '\r' || c == '\n' || c == '\0')
                    return fail(std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse)));
        ws_.set_option(
            websocket::stream_base::decorator([headers = settings_.opening.headers](websocket::request_type& request) {
                for (const auto& [name, value] : headers) request.set(name.toStdString(), value.toStdString());
            }));
        ws_.read_message_max(maxMessageBytes);
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) ponged();
            if (kind == websocket::frame_type::close && live::refuseCloseCode(ws_)) refusedClose_ = true;
        });
        // The answer's head alone decides whether the handshake goes on: any status but 101 ends it, body unread.
        answer_ = std::make_shared<LiveOpeningAnswer>();
        ws_.next_layer().watch(answer_);
        ws_.async_handshake(host, target, [self = this->shared_from_this()](error_code error) {
            if (self->phase_ != Phase::opening) return;
            if (error) return self->fail(self->refusedOpening().value_or(openingFailure(error)));
            self->opened();
        });
    }

    // How an opening that the answer's head refused ended: an answer that is not HTTP or too long is invalid, a
    // status other than 101 is the server's answer; no value for an answer the head did not refuse.
    std::optional<std::exception_ptr> refusedOpening() const {
        switch (answer_->verdict()) {
            case LiveOpeningAnswer::Verdict::invalid:
                return std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse));
            case LiveOpeningAnswer::Verdict::refused:
                qCInfo(logLive) << "the server answered the live channel's opening with" << answer_->status();
                return std::make_exception_ptr(SyncError::server(answer_->status(), QString()));
            case LiveOpeningAnswer::Verdict::more:
            case LiveOpeningAnswer::Verdict::upgrade:
                break;
        }
        return std::nullopt;
    }

    void opened() {
        // Once open, the stream's own deadline only bounds a closing handshake.
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = closeGrace;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        // One ping, answered before the channel counts as connected.
        phase_ = Phase::pinging;
        expire(settings_.pongTimeout);
        ping();
        read();
    }

    void ping() {
        if (pinging_) return;  // a ping still on its way (waiting behind a pong) is enough
        pinging_ = true;
        ws_.async_ping({}, [self = this->shared_from_this()](error_code) { self->pinging_ = false; });
    }

    void read() {
        ws_.async_read(buffer_,
                       [self = this->shared_from_this()](error_code error, std::size_t) { self->took(error); });
    }

    void took(error_code error) {
        if (phase_ != Phase::pinging && phase_ != Phase::connected) return;
        // A close code the server may not send breaks the protocol.
        if (refusedClose_) return fail(std::make_exception_ptr(LiveListener::Closed(live::closeProtocolError)));
        // The server's close frame was read (the connection may have failed while answering it).
        if (error == websocket::error::closed || (error && ws_.reason().code != websocket::close_code::none)) {
            const int code = ws_.reason().code == websocket::close_code::none ? closeNoStatus : int(ws_.reason().code);
            return fail(std::make_exception_ptr(LiveListener::Closed(code)));
        }
        // The stream has closed a connection that broke the protocol with the matching code.
        if (const std::optional<int> code = failureCode(error))
            return fail(std::make_exception_ptr(LiveListener::Closed(*code)));
        if (error) return fail(std::make_exception_ptr(SyncError::network(networkCode(error))));
        const auto data = buffer_.data();
        deliver(QByteArray(static_cast<const char*>(data.data()), qsizetype(data.size())));
        buffer_.consume(buffer_.size());
        read();
    }

    void deliver(const QByteArray& bytes) {
        const auto message = LiveMessage::decode(bytes);
        if (!message || message->type != QLatin1String("changed") || phase_ != Phase::connected) return;
        // A message only asks for a pull: while many wait untaken, further ones add nothing and are dropped.
        report(*state_, wake_, [&](LiveState& state) {
            if (state.changes.size() < maxQueuedChanges) state.changes.push_back(message->seq);
        });
    }

    void ponged() {
        if (phase_ == Phase::pinging) {
            phase_ = Phase::connected;
            report(*state_, wake_, [](LiveState& state) { state.connected = true; });
        }
        if (phase_ != Phase::connected) return;
        awaitingPong_ = false;
        expire(settings_.keepAliveInterval);
    }

    void timedOut() {
        if (phase_ == Phase::connected && !awaitingPong_) {
            awaitingPong_ = true;
            ping();
            expire(settings_.pongTimeout);
            return;
        }
        // The opening, the first pong or a keep-alive pong did not come in time: the connection is dead, and
        // a goodbye written behind the pongs that the peer does not read would never arrive.
        if (phase_ != Phase::ended) fail(std::make_exception_ptr(SyncError::network(NetworkCode::timedOut)));
    }

    void expire(std::chrono::steady_clock::duration after) {
        timer_.expires_after(after);
        timer_.async_wait([self = this->shared_from_this(), generation = ++timerGeneration_](error_code error) {
            if (error || generation != self->timerGeneration_) return;
            if (self->phase_ == Phase::ended) return self->drop();
            self->timedOut();
        });
    }

    void fail(std::exception_ptr error) {
        if (phase_ == Phase::ended) return;
        phase_ = Phase::ended;
        drop();
        report(*state_, wake_, [&](LiveState& state) { state.ended = error; });
    }

    // Ends every operation of the connection: their handlers run with an error and release it.
    void drop() {
        ++timerGeneration_;
        timer_.cancel();
        resolver_.cancel();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    Settings settings_;
    std::shared_ptr<LiveState> state_;
    QPointer<Wakeup> wake_;
    tcp::resolver resolver_;
    websocket::stream<WatchedStream<Next>> ws_;
    std::shared_ptr<LiveOpeningAnswer> answer_;
    std::optional<ProxyRoute> proxy_;
    net::steady_timer timer_;
    uint64_t timerGeneration_ = 0;
    beast::flat_buffer buffer_;
    std::string host_;
    std::string port_;
    bool tunnel_ = false;  // a proxy's tunnel still to be opened
    http::request<http::empty_body> tunnelRequest_;
    std::optional<http::response_parser<http::empty_body>> tunnelAnswer_;
    beast::flat_buffer tunnelBuffer_;
    Phase phase_ = Phase::opening;
    bool pinging_ = false;
    bool awaitingPong_ = false;
    bool refusedClose_ = false;  // the server's close frame carried a code past live::maxCloseCode
};

// The connection's thread and what it runs: made for one run, ended (after saying goodbye) when the run ends.
class ConnectionThread {
public:
    ConnectionThread(Settings settings, std::shared_ptr<LiveState> state, QPointer<Wakeup> wake) {
        const QString scheme = settings.opening.url.scheme();
        const bool secure = scheme == QLatin1String("wss") || scheme == QLatin1String("https");
        if (!secure && scheme != QLatin1String("ws") && scheme != QLatin1String("http")) {
            report(*state, wake, [](LiveState& state) {
                state.ended = std::make_exception_ptr(SyncError::network(NetworkCode::unsupportedURL));
                state.finished = true;
            });
            return;
        }
        if (secure) {
            tls_.set_default_verify_paths();
            tls_.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
            connection_ = std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                context_, std::move(settings), state, wake, tls_);
        } else {
            connection_ = std::make_shared<Connection<beast::tcp_stream>>(context_, std::move(settings), state, wake);
        }
        net::post(context_, [connection = connection_] { connection->start(); });
        thread_ = std::thread([this, state, wake] {
            context_.run();
            report(*state, wake, [](LiveState& state) { state.finished = true; });
        });
    }
    ~ConnectionThread() {
        goAway();
        if (thread_.joinable()) thread_.join();
    }

    // Says goodbye and ends the connection; the thread then finishes (and reports so) by itself.
    void goAway() {
        if (connection_)
            net::post(context_, [connection = std::exchange(connection_, nullptr)] { connection->goAway(); });
    }

private:
    net::io_context context_{1};
    net::ssl::context tls_{net::ssl::context::tls_client};
    std::shared_ptr<LiveConnection> connection_;
    std::thread thread_;
};

}  // namespace

LiveListener::Closed::Closed(int closeCode)
    : std::runtime_error("live channel closed with " + std::to_string(closeCode)), code(closeCode) {}

LiveListener::Cancelled::Cancelled() : std::runtime_error("live channel cancelled") {}

LiveListener::LiveListener(TavlinClient* client, QObject* parent) : QObject(parent), client_(client) {}

LiveListener::~LiveListener() = default;

void LiveListener::setKeepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds pongTimeout) {
    keepAliveInterval_ = interval;
    pongTimeout_ = pongTimeout;
}

void LiveListener::cancel() {
    cancelled_ = true;
    wakeup_.notify();
}

QCoro::Task<void> LiveListener::run(OnConnected onConnected, OnChanged onChanged) {
    cancelled_ = false;
    auto requesting = client_->liveRequest();
    const ApiRequest opening = co_await std::move(requesting);
    if (cancelled_) throw Cancelled();

    auto state = std::make_shared<LiveState>();
    struct Running {
        explicit Running(LiveListener* listener) : self(listener) { self->running_ = true; }
        ~Running() { self->running_ = false; }
        LiveListener* self;
    } running(this);
    // Leaving the run ends the connection's thread; a cancelled run first waits (without blocking) for it
    // to have said goodbye.
    ConnectionThread connection({opening, openTimeout_, keepAliveInterval_, pongTimeout_}, state, &wakeup_);

    bool announced = false;
    while (true) {
        bool connected = false;
        bool finished = false;
        std::deque<std::optional<int64_t>> changes;
        std::exception_ptr ended;
        {
            const std::lock_guard lock(state->mutex);
            state->signalled = false;
            connected = state->connected;
            finished = state->finished;
            changes.swap(state->changes);
            ended = state->ended;
        }
        if (cancelled_) {
            if (finished) throw Cancelled();
            connection.goAway();
            co_await wakeup_.wait();
            continue;
        }
        // After any callback the state is taken again before waiting: what came meanwhile woke nobody.
        bool acted = false;
        if (connected && !announced) {
            announced = acted = true;
            auto connecting = onConnected();
            co_await std::move(connecting);
        }
        for (const std::optional<int64_t>& seq : changes) {
            if (cancelled_) break;
            acted = true;
            auto handling = onChanged(seq);
            co_await std::move(handling);
        }
        if (cancelled_) continue;
        if (ended) std::rethrow_exception(ended);
        if (!acted) co_await wakeup_.wait();
    }
}

}  // namespace tavlin
