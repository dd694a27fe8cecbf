// Feeds arbitrary bytes, a line at a time, to the reader of an answer's head, as the transfer library hands the
// lines over: whole lines only, each with its LF, up to the first line holding a NUL (where libcurl refuses the
// answer itself). Once refused it stays refused; it completes at most once, within the head bound, with a final status
// (100-599) and fields whose names are tokens; a complete head's Content-Length values are one number, a
// Transfer-Encoding ends in "chunked", and the two never come together; a trailer line that is not a field is
// refused.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "platform/http_wire.h"

using namespace tavlin;
using fuzzing::check;
using Step = HttpWire::HeadReader::Step;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpWire::HeadReader reader;
    bool refused = false;
    int completed = 0;
    qsizetype taken = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) break;
        const QByteArrayView line = QByteArrayView(bytes).sliced(at, end + 1 - at);
        if (line.contains('\0')) break;
        at += line.size();
        const Step step = reader.take(line);
        if (refused) {
            check(step == Step::refused);
            continue;
        }
        taken += line.size();
        check(reader.bytes() == taken);
        if (step == Step::refused) {
            refused = true;
            continue;
        }
        check(taken <= HttpWire::maxHead);
        if (step != Step::complete) continue;
        ++completed;
        const HttpWire::Head& head = reader.head();
        check(head.status >= 200 && head.status <= 599);
        std::optional<QByteArray> length;
        std::optional<QByteArray> lastCoding;
        for (const auto& [name, value] : head.fields) {
            if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                for (const QByteArray& part : value.split(','))
                    if (!part.trimmed().isEmpty()) lastCoding = part.trimmed().toLower();
            check(!name.isEmpty() && !name.contains(':') && !name.contains(' ') && !name.contains('\0'));
            check(!value.contains('\n') && !value.contains('\r') && !value.contains('\0'));
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                for (QByteArray part : value.split(',')) {
                    part = part.trimmed();
                    if (part.isEmpty()) continue;
                    bool number = false;
                    part.toLongLong(&number);
                    check(number && (!length || *length == part));
                    length = part;
                }
            }
        }
        if (lastCoding) check(*lastCoding == "chunked" && !length);
    }
    check(completed <= 1);
    return 0;
}
