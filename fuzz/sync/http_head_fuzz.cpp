// Reads arbitrary bytes as the start of an answer from the server, as the client and the live channel do:
// where its head ends (scanned at once, and resumed after the bytes that had arrived first), then the head
// itself. A found end lies after a blank line and does not depend on what follows it or on how the bytes
// arrived; a read head has a three-digit status and fields whose names hold no colon and no line end.
#include <cstdint>
#include <cstdlib>

#include "sync/http_wire.h"
#include "../fuzz_check.h"

using namespace tavlin;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    const std::optional<qsizetype> end = HttpWire::headEnd(bytes);

    // The bytes arrive in two parts: the first `arrived` of them, then the rest.
    const qsizetype arrived = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);
    const std::optional<qsizetype> early = HttpWire::headEnd(QByteArrayView(bytes).first(arrived));
    if (early) check(end == early);
    else check(HttpWire::headEnd(bytes, arrived - 3) == end);

    if (!end) return 0;
    check(*end >= 2 && *end <= bytes.size());
    const QByteArrayView head = QByteArrayView(bytes).first(*end);
    check(head.endsWith("\n\n") || head.endsWith("\n\r\n"));
    check(HttpWire::headEnd(head) == end);

    const std::optional<HttpWire::Head> parsed = HttpWire::parseHead(head);
    if (!parsed) return 0;
    check(parsed->status >= 100 && parsed->status <= 999);
    for (const auto& [name, value] : parsed->fields) {
        check(!name.contains(':') && !name.contains('\n') && !value.contains('\n'));
        const std::optional<QByteArray> found = parsed->field(name);
        check(found.has_value());
    }
    return 0;
}
