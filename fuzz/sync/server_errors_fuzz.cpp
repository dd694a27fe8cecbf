// Reads arbitrary bytes as a refused answer: two bytes of status, then header lines ("Name: value", one per
// line) up to an empty line, then the body. The error mapping must throw exactly one SyncError for every
// status outside 200 to 299 and nothing for the others; the error body and the change index of a refused
// push must read any text without fault.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "../fuzz_check.h"
#include "sync/sync_error.h"

namespace {

using namespace tavlin;

using fuzzing::check;

// The number written between "changes[" and the next "]" as QString::number writes it: without a plus sign
// or leading zeros, and "0" for any zero whatever its sign. None when there is no such bracket.
std::optional<QString> bracketNumber(const QString& message) {
    const QString opening = QStringLiteral("changes[");
    const qsizetype start = message.indexOf(opening);
    if (start < 0) return std::nullopt;
    const qsizetype end = message.indexOf(QLatin1Char(']'), start + opening.size());
    if (end < 0) return std::nullopt;
    QString written = message.mid(start + opening.size(), end - start - opening.size());
    const bool negative = written.startsWith(QLatin1Char('-'));
    if (negative || written.startsWith(QLatin1Char('+'))) written.remove(0, 1);
    while (written.size() > 1 && written.startsWith(QLatin1Char('0'))) written.remove(0, 1);
    return negative && written != QLatin1String("0") ? QLatin1Char('-') + written : written;
}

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
            check(bracketNumber(error->message) == QString::number(*index));
        }
    }
    (void)ServerErrors::changeIndex(QString::fromUtf8(body));
    return 0;
}
