// Reads arbitrary bytes as a refused answer: two bytes of status, then header lines ("Name: value", one per
// line) up to an empty line, then the body. The error mapping must throw exactly one SyncError for every
// status outside 200 to 299 and nothing for the others; the error body and the change index of a refused
// push must read any text without fault.
#include <cstdint>
#include <cstdlib>

#include "sync/sync_error.h"
#include "../fuzz_check.h"

namespace {

using namespace tavlin;

using fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    HttpResponse response;
    response.status = (int(data[0]) << 8 | int(data[1])) % 700;
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    qsizetype position = 0;
    while (position < rest.size()) {
        const qsizetype end = rest.indexOf('\n', position);
        const QByteArray line = rest.mid(position, end < 0 ? -1 : end - position);
        position = end < 0 ? rest.size() : end + 1;
        if (line.isEmpty()) break;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        response.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const QByteArray body = rest.mid(position);

    bool threw = false;
    try {
        ServerErrors::check(response, body);
    } catch (const SyncError& error) {
        threw = true;
        (void)error.description();
        if (error.value() == SyncError::Case::rateLimited && error.retryAfter()) check(response.status == 429);
    }
    check(threw == !(response.status >= 200 && response.status <= 299));

    if (const auto error = ServerErrors::errorBody(body)) {
        if (const auto index = ServerErrors::changeIndex(error->message)) {
            check(error->message.contains(QString::number(*index)));
        }
    }
    (void)ServerErrors::changeIndex(QString::fromUtf8(body));
    return 0;
}
