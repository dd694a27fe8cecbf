// Reads arbitrary bytes as the wire form of pulled records (the first byte picks one record, an array of
// them, or a decimal number as the wire's integers are read). A record that decodes writes back to bytes
// that decode to an equal record and write to the same bytes again; anything else fails with a
// DecodingError.
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "records/decoding_error.h"
#include "replication/sync_wire.h"

namespace {

using namespace tavlin;

using fuzzing::check;

void roundTrip(const RemoteRecord& record) {
    const QByteArray written = record.encode();
    RemoteRecord reread;
    try {
        reread = RemoteRecord::decode(written);
    } catch (const DecodingError&) {
        std::abort();  // what was written must read again
    }
    check(reread == record);
    check(reread.encode() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    switch (data[0] % 3) {
        case 0:
            try {
                roundTrip(RemoteRecord::decode(bytes));
            } catch (const DecodingError&) {
            }
            break;
        case 1:
            try {
                for (const RemoteRecord& record : RemoteRecord::decodeArray(bytes)) roundTrip(record);
            } catch (const DecodingError&) {
            }
            break;
        default:
            if (const auto number = parseDecimalInt64(QString::fromUtf8(bytes))) {
                check(parseDecimalInt64(QString::number(*number)) == number);
            }
            break;
    }
    return 0;
}
