#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tavlin {

// The answer to the live channel's opening as it arrives, read by Boost.Beast's HTTP parser only up to the end of
// its head: the WebSocket handshake goes on only for "101 Switching Protocols"; any other status ends the opening as
// soon as its head is read, without a byte of its body, and a head that is not HTTP or passes `maxHead` is refused.
// The handshake itself (the upgrade fields and the accept key) is checked by Beast after this says `upgrade`.
class LiveOpeningAnswer {
public:
    static constexpr std::size_t maxHead = 8 * 1024;

    enum class Verdict {
        more,     // the head is not complete yet
        upgrade,  // a complete head with status 101
        refused,  // a complete head with another status (`status()`)
        invalid,  // not an HTTP/1.x answer head (a status outside 100-599 included), or longer than maxHead
    };

    LiveOpeningAnswer();
    ~LiveOpeningAnswer();
    LiveOpeningAnswer(const LiveOpeningAnswer&) = delete;
    LiveOpeningAnswer& operator=(const LiveOpeningAnswer&) = delete;

    // Takes the next bytes of the answer. Once the verdict is not `more`, further bytes change nothing.
    Verdict take(std::string_view bytes);
    Verdict verdict() const { return verdict_; }
    // The status of a complete head (0 before).
    int status() const { return status_; }

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    Verdict verdict_ = Verdict::more;
    int status_ = 0;
};

}  // namespace tavlin
