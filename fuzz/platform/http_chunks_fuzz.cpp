// Feeds arbitrary bytes as a chunked body to the chunk reader, in pieces of a size the first byte chooses, after the
// head of a chunked answer. Whatever the pieces, the reader comes to the same end with the same data as a reading of
// the whole body at once by the grammar written out below: it completes exactly when the bytes are chunks (1 to 16
// hexadecimal digits for a size below 2^63, then nothing or blanks and ";" and an extension without control characters,
// each line ended by CRLF or LF) up to a last chunk, field lines and a blank line, with nothing after; and it never
// hands over more data than the chunks hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "../fuzz_check.h"
#include "platform/http_wire.h"

using namespace tavlin;
using fuzzing::check;
using Step = HttpWire::ChunkReader::Step;

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The next line of `body` from `at` without its end (CRLF or LF); no value when it has no LF or holds another CR.
// `raw` grows by its length with the end.
std::optional<QByteArray> lineAt(const QByteArray& body, qsizetype& at, qsizetype* raw = nullptr) {
    const qsizetype end = body.indexOf('\n', at);
    if (end < 0) return std::nullopt;
    QByteArray line = body.mid(at, end - at);
    if (raw) *raw += end + 1 - at;
    at = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    if (line.contains('\r')) return std::nullopt;
    return line;
}

// The data of `body` read whole as a chunked body after a head of `headBytes`; no value when it is none, something
// follows it, or its trailers take the head past its bound.
std::optional<QByteArray> reference(const QByteArray& body, qsizetype headBytes) {
    QByteArray data;
    qsizetype at = 0;
    while (true) {
        qsizetype raw = 0;
        const std::optional<QByteArray> line = lineAt(body, at, &raw);
        if (!line || raw > HttpWire::ChunkReader::maxSizeLine) return std::nullopt;
        qsizetype digits = 0;
        while (digits < line->size() && isHex(line->at(digits))) ++digits;
        if (digits == 0 || digits > 16) return std::nullopt;
        qsizetype rest = digits;
        while (rest < line->size() && (line->at(rest) == ' ' || line->at(rest) == '\t')) ++rest;
        if (rest < line->size()) {
            if (line->at(rest) != ';') return std::nullopt;
            for (const char c : line->mid(rest))
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
        }
        bool ok = false;
        const quint64 size = line->left(digits).toULongLong(&ok, 16);
        if (!ok || size > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        if (size == 0) break;
        if (quint64(body.size() - at) < size) return std::nullopt;
        data += body.mid(at, qsizetype(size));
        at += qsizetype(size);
        const std::optional<QByteArray> end = lineAt(body, at);
        if (!end || !end->isEmpty()) return std::nullopt;
    }
    // Trailer fields up to a blank line, as the head's reader takes them, and nothing after.
    qsizetype trailers = headBytes;
    while (true) {
        const std::optional<QByteArray> line = lineAt(body, at, &trailers);
        if (!line || line->contains('\0') || trailers > HttpWire::maxHead) return std::nullopt;
        if (line->isEmpty()) break;
        const qsizetype colon = line->indexOf(':');
        if (colon <= 0) return std::nullopt;
        for (const char c : line->left(colon))
            if (!(isHex(c) || (c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z') ||
                  QByteArrayView("!#$%&'*+-.^_`|~").contains(c)))
                return std::nullopt;
    }
    if (at != body.size()) return std::nullopt;
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const qsizetype piece = qsizetype(data[0]) % 32 + 1;
    const QByteArray body = fuzzing::afterSelector(data, size);
    // Bodies past the head's bound only test the bound.
    if (body.size() > 2 * HttpWire::maxHead) return 0;

    HttpWire::HeadReader head;
    for (const char* line : {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"})
        head.take(QByteArrayView(line));
    check(HttpWire::chunked(head.head()));
    const std::optional<QByteArray> expected = reference(body, head.bytes());
    HttpWire::ChunkReader reader(head);
    QByteArray taken;
    Step step = Step::more;
    int completions = 0;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const Step next =
            reader.take(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)), [&](QByteArrayView bytes) {
                taken += bytes;
                return true;
            });
        if (step == Step::refused || step == Step::complete) check(next == Step::refused);
        if (next == Step::complete) ++completions;
        step = next;
    }
    check(completions <= 1);
    check(taken.size() <= body.size());
    check((step == Step::complete) == expected.has_value());
    check(reader.complete() == expected.has_value());
    if (expected) check(*expected == taken);
    return 0;
}
