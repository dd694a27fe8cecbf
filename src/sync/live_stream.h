#pragma once

#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sync/live_opening.h"

// The layer under the live channel's WebSocket stream (Boost.Beast): what it adds to Beast, in one place so that the
// fuzz target of the channel's failure paths runs the same code.
namespace tavlin::live {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

// How long saying goodbye (our close frame and the server's answer to it, or the server's close and ours) may
// take before the connection is dropped.
inline constexpr std::chrono::seconds closeGrace{2};

inline constexpr int closeProtocolError = 1002;
inline constexpr int closeBadPayload = 1007;
inline constexpr int closeTooBig = 1009;

// The highest close code a server may send: above the codes for private use (4000-4999) none is defined, yet Beast
// takes every code from 1000 up but the reserved ones.
inline constexpr int maxCloseCode = 4999;

// Called for a close frame the server sent: when its code is past maxCloseCode, the frame breaks the protocol, and
// the connection is dropped at once, without echoing the code (the read then ends with an error); true when it was.
template <class Stream>
bool refuseCloseCode(Stream& ws) {
    if (int(ws.reason().code) <= maxCloseCode) return false;
    error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    return true;
}

// The close code a connection was failed with for a message that breaks the protocol.
inline std::optional<int> failureCode(const error_code& error) {
    if (error == websocket::error::message_too_big) return closeTooBig;
    if (error == websocket::error::bad_frame_payload) return closeBadPayload;
    if (error == websocket::condition::protocol_violation) return closeProtocolError;
    return std::nullopt;
}

// The stream under the WebSocket (`Next`: TCP, or TLS over TCP). Passes everything through; while the opening's
// answer is awaited, shows what arrives to a LiveOpeningAnswer and ends the read as soon as the answer's head says
// anything but "101", so that the handshake never reads a body. Its teardown (below) gives the closing at most
// `closeGrace`.
template <class Next>
class WatchedStream {
public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;

    template <class... Arguments>
    explicit WatchedStream(Arguments&&... arguments) : next_(std::forward<Arguments>(arguments)...) {}

    Next& next_layer() { return next_; }
    const Next& next_layer() const { return next_; }
    executor_type get_executor() noexcept { return next_.get_executor(); }

    // Reads from now on are shown to `answer` until it has its verdict.
    void watch(std::shared_ptr<LiveOpeningAnswer> answer) { answer_ = std::move(answer); }
    // How long closing waits for the server to hang up (closeGrace unless set: for the fuzz target's pace).
    void setCloseGrace(std::chrono::steady_clock::duration grace) { closeGrace_ = grace; }
    std::chrono::steady_clock::duration closeGrace() const { return closeGrace_; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return net::async_compose<Handler, void(error_code, std::size_t)>(ReadOp<Buffers>{*this, buffers}, handler,
                                                                          next_);
    }
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    template <class Buffers>
    struct ReadOp {
        WatchedStream& stream;
        Buffers buffers;
        bool started = false;

        template <class Self>
        void operator()(Self& self, error_code error = {}, std::size_t size = 0) {
            if (!std::exchange(started, true)) return stream.next_.async_read_some(buffers, std::move(self));
            const auto& answer = stream.answer_;
            if (!error && answer && answer->verdict() == LiveOpeningAnswer::Verdict::more) {
                std::size_t left = size;
                for (auto at = net::buffer_sequence_begin(buffers); left > 0 && at != net::buffer_sequence_end(buffers);
                     ++at) {
                    const net::const_buffer piece(*at);
                    const std::size_t taken = std::min(left, piece.size());
                    answer->take(std::string_view(static_cast<const char*>(piece.data()), taken));
                    left -= taken;
                }
                if (answer->verdict() == LiveOpeningAnswer::Verdict::refused ||
                    answer->verdict() == LiveOpeningAnswer::Verdict::invalid)
                    return self.complete(websocket::error::upgrade_declined, 0);
            }
            self.complete(error, size);
        }
    };

    Next next_;
    std::shared_ptr<LiveOpeningAnswer> answer_;
    std::chrono::steady_clock::duration closeGrace_ = live::closeGrace;
};

// Ends a connection the WebSocket closes (our close frame sent, or the server's answered): Beast's own teardown
// waits for the server to hang up with no timer, so here the wait goes through the TCP stream with its expiry set to
// the close grace. However the server ends (or does not), the closing counts as done, so the stream reports why it
// closed (the server's close, or the protocol error it failed the connection for) rather than how the socket ended.
template <class Next>
struct GracefulTeardown {
    WatchedStream<Next>& stream;
    std::unique_ptr<std::array<char, 1024>> sink = std::make_unique<std::array<char, 1024>>();
    bool started = false;

    template <class Self>
    void operator()(Self& self, error_code error = {}, std::size_t = 0) {
        auto& tcp = beast::get_lowest_layer(stream);
        if (!std::exchange(started, true)) {
            tcp.expires_after(stream.closeGrace());
            if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
                error_code ignored;
                tcp.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
            } else {
                return stream.next_layer().async_shutdown(
                    [self = std::move(self)](error_code) mutable { self.complete({}); });
            }
        } else if (error) {
            return self.complete({});
        }
        tcp.async_read_some(net::buffer(*sink), std::move(self));
    }
};

template <class Next, class Handler>
auto async_teardown(beast::role_type, WatchedStream<Next>& stream, Handler&& handler) {
    return net::async_compose<Handler, void(error_code)>(GracefulTeardown<Next>{stream}, handler,
                                                         beast::get_lowest_layer(stream));
}

}  // namespace tavlin::live
