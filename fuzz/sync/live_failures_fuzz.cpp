// Runs the live channel's WebSocket stack (Beast's client stream over the channel's own layer) against a server on
// 127.0.0.1 that answers the opening with arbitrary bytes: either all of them as the answer, or a valid "101" head
// followed by them as frames. The first byte chooses which, how the bytes are cut into writes, and whether the server
// hangs up once it has written them or keeps the connection open without reading on. Whatever comes, every operation
// of the client ends within the close grace (no wait for a server that never hangs up), an opening that is not
// upgraded ends at its head without the handshake reading a body, a connection failed for breaking the protocol
// has sent its close frame with the code it reports, and a close code past 4999 from the server is never echoed.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../fuzz_check.h"
#include "sync/live_opening.h"
#include "sync/live_stream.h"

using namespace tavlin;
using fuzzing::check;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

std::string acceptFor(const std::string& key) {
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), std::size_t(length));
}

// The code of the first close frame among a client's (masked) frames; 1005 for one without a code.
std::optional<int> closeCodeIn(const std::string& bytes) {
    std::size_t at = 0;
    while (bytes.size() - at >= 6) {
        const int opcode = static_cast<unsigned char>(bytes[at]) & 0x0f;
        const std::size_t length = static_cast<unsigned char>(bytes[at + 1]) & 0x7f;
        if (length >= 126) return std::nullopt;  // only control frames come from this client
        if (bytes.size() - at < 6 + length) return std::nullopt;
        if (opcode == 8) {
            if (length < 2) return 1005;
            const auto byte = [&](int i) {
                return static_cast<unsigned char>(bytes[at + 6 + i]) ^ static_cast<unsigned char>(bytes[at + 2 + i]);
            };
            return (byte(0) << 8) | byte(1);
        }
        at += 6 + length;
    }
    return std::nullopt;
}

struct Server {
    explicit Server(net::io_context& context)
        : acceptor(context, {net::ip::address_v4::loopback(), 0}), socket(context) {}
    tcp::acceptor acceptor;
    tcp::socket socket;
    std::string request;
    std::string received;  // what came after the request
    std::string answer;
    std::size_t piece = 1;
    bool hangsUp = true;
    bool readsOn = true;
    std::array<char, 4096> buffer{};
    std::function<void()> wroteAll;  // called once everything is written

    void start(bool upgrade, const std::string& payload) {
        acceptor.async_accept(socket, [this, upgrade, payload](error_code error) {
            if (error) return;
            net::async_read_until(socket, net::dynamic_buffer(request), "\r\n\r\n",
                                  [this, upgrade, payload](error_code error, std::size_t used) {
                                      if (error) return;
                                      received = request.substr(used);
                                      answer = upgrade ? head() + payload : payload;
                                      write(0);
                                      read();
                                  });
        });
    }
    std::string head() const {
        std::string key;
        const std::size_t at = request.find("Sec-WebSocket-Key: ");
        if (at != std::string::npos) key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
               "Upgrade\r\nSec-WebSocket-Accept: " +
               acceptFor(key) + "\r\n\r\n";
    }
    void write(std::size_t at) {
        if (at >= answer.size()) {
            if (hangsUp) {
                error_code ignored;
                socket.shutdown(tcp::socket::shutdown_send, ignored);
            }
            if (wroteAll) wroteAll();
            return;
        }
        const std::size_t size = std::min(piece, answer.size() - at);
        net::async_write(socket, net::buffer(answer.data() + at, size),
                         [this, at, size](error_code error, std::size_t) {
                             if (!error) write(at + size);
                         });
    }
    void read() {
        socket.async_read_some(net::buffer(buffer), [this](error_code error, std::size_t size) {
            if (error) {
                error_code ignored;
                if (hangsUp) socket.close(ignored);
                return;
            }
            received.append(buffer.data(), size);
            if (readsOn || !closeCodeIn(received)) read();  // a server that stops reading never sees the end
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool upgrade = selector & 1;

    net::io_context context(1);
    Server server(context);
    server.piece = std::size_t(selector >> 3) * 7 + 1;
    server.hangsUp = selector & 2;
    server.readsOn = selector & 4;
    server.start(upgrade, payload);

    websocket::stream<live::WatchedStream<beast::tcp_stream>> ws(context);
    ws.next_layer().setCloseGrace(std::chrono::milliseconds(20));
    auto answer = std::make_shared<LiveOpeningAnswer>();
    ws.read_message_max(64 * 1024);
    // As the channel does: a close code the server may not send drops the connection.
    ws.control_callback([&ws](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::close) live::refuseCloseCode(ws);
    });
    beast::flat_buffer buffer;
    bool opened = false;
    bool ended = false;
    error_code ending;
    std::function<void()> readNext = [&] {
        ws.async_read(buffer, [&](error_code error, std::size_t) {
            if (error) {
                ended = true;
                ending = error;
                return;
            }
            buffer.consume(buffer.size());
            readNext();
        });
    };
    beast::get_lowest_layer(ws).async_connect(server.acceptor.local_endpoint(), [&](error_code error) {
        if (error) {
            ended = true;
            return;
        }
        ws.next_layer().watch(answer);
        ws.async_handshake("127.0.0.1", "/v1/live", [&](error_code error) {
            if (error) {
                ended = true;
                ending = error;
                return;
            }
            opened = true;
            // As the channel sets it once open: the stream's own deadline bounds a closing handshake.
            auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
            timeouts.handshake_timeout = std::chrono::milliseconds(20);
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
            readNext();
        });
    });
    // A server that has said all it will say and leaves a frame or the answer unfinished is given up as the channel
    // gives it up (its keep-alive or opening deadline, here shortened): an open stream closes (1001), an opening is
    // dropped.
    net::steady_timer giveUp(context);
    server.wroteAll = [&] {
        giveUp.expires_after(std::chrono::milliseconds(50));
        giveUp.async_wait([&](error_code error) {
            if (error || ended) return;
            if (opened) return ws.async_close(websocket::close_code::going_away, [](error_code) {});
            error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
    };
    // Far above the close grace: a run that takes this long waited for the server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ended && std::chrono::steady_clock::now() < deadline) context.run_one_until(deadline);
    check(ended);
    // What the client sent before it ended reaches the server.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!closeCodeIn(server.received) && std::chrono::steady_clock::now() < settled) context.run_one_until(settled);
    const auto verdict = answer->verdict();
    if (verdict == LiveOpeningAnswer::Verdict::refused || verdict == LiveOpeningAnswer::Verdict::invalid)
        check(!opened);
    if (opened) {
        check(verdict == LiveOpeningAnswer::Verdict::upgrade);
        if (const std::optional<int> code = closeCodeIn(server.received)) check(*code <= live::maxCloseCode);
        if (const std::optional<int> code = live::failureCode(ending)) check(closeCodeIn(server.received) == *code);
    }
    return 0;
}
