// Reads arbitrary bytes as the answer to the live channel's opening, handed over in pieces whose sizes the first
// byte chooses (as reads of the socket would bring them). The verdict does not depend on how the bytes were cut;
// it comes with the end of the head and never later; it is "upgrade" exactly for status 101, and a refusal only for
// a status of HTTP's (100-599); a head longer than the bound is never taken; once given, no further bytes change it.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "../fuzz_check.h"
#include "sync/live_opening.h"

using namespace tavlin;
using fuzzing::check;
using Verdict = LiveOpeningAnswer::Verdict;

namespace {

Verdict feed(LiveOpeningAnswer& answer, std::string_view bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) answer.take(bytes.substr(at, piece));
    return answer.verdict();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t(data[0]) % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    LiveOpeningAnswer whole;
    const Verdict once = whole.take(bytes);
    LiveOpeningAnswer cut;
    const Verdict pieces = feed(cut, bytes, piece);
    check(once == pieces);
    check(whole.status() == cut.status());

    if (once == Verdict::upgrade || once == Verdict::refused) {
        check((whole.status() == 101) == (once == Verdict::upgrade));
        check(whole.status() >= 100 && whole.status() <= 599);
        // A complete head ends with an empty line, within the bound.
        const std::string_view head = bytes.substr(0, LiveOpeningAnswer::maxHead);
        check(head.find("\r\n\r\n") != std::string_view::npos || head.find("\n\n") != std::string_view::npos ||
              head.find("\n\r\n") != std::string_view::npos);
    }
    if (once == Verdict::more) check(bytes.size() <= LiveOpeningAnswer::maxHead);

    // Given once, the verdict stays whatever follows.
    const Verdict before = whole.verdict();
    const int status = whole.status();
    whole.take(std::string_view("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
    whole.take(bytes);
    if (before != Verdict::more) check(whole.verdict() == before && whole.status() == status);
    return 0;
}
