#include "sync/live_opening.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <string>

namespace tavlin {

namespace http = boost::beast::http;

struct LiveOpeningAnswer::Parser {
    std::string seen;  // everything taken, at most maxHead + 1 bytes
};

LiveOpeningAnswer::LiveOpeningAnswer() : parser_(std::make_unique<Parser>()) {}

LiveOpeningAnswer::~LiveOpeningAnswer() = default;

LiveOpeningAnswer::Verdict LiveOpeningAnswer::take(std::string_view bytes) {
    if (verdict_ != Verdict::more) return verdict_;
    std::string& seen = parser_->seen;
    seen.append(bytes.substr(0, maxHead + 1 - seen.size()));
    // The parser reads everything taken so far at once, each time: what it decides cannot depend on how the bytes
    // were cut into reads (it may stop at different places within a head it was handed in pieces), and the head is
    // small, so reading it again costs little.
    http::response_parser<http::empty_body> parser;
    parser.header_limit(std::uint32_t(maxHead));
    // Only the head is read: whatever its fields say, the parser takes no body after it.
    parser.skip(true);
    parser.eager(false);
    boost::system::error_code error;
    parser.put(boost::asio::buffer(seen), error);
    if (error == http::error::need_more && seen.size() <= maxHead) return verdict_;
    if (error || !parser.is_header_done()) return verdict_ = Verdict::invalid;
    // Three digits that are no status of HTTP's (below 100 or above 599) make no answer.
    const int status = int(parser.get().result_int());
    if (status < 100 || status > 599) return verdict_ = Verdict::invalid;
    status_ = status;
    return verdict_ = status_ == 101 ? Verdict::upgrade : Verdict::refused;
}

}  // namespace tavlin
