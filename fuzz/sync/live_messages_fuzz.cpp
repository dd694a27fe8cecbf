// Reads arbitrary bytes as one message of the live channel. A message is taken only from a JSON object whose
// "type" is text, and says what the JSON parser reads there; its "seq", read from its own digits so that large
// values stay exact, is the number the parser reads (to the parser's precision), and there is none where the
// parser finds no "seq" or a null one.
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "../fuzz_check.h"
#include "sync/live_listener.h"

using namespace tavlin;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<LiveMessage> message = LiveMessage::decode(bytes);
    if (!message) return 0;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    check(document.isObject());
    const QJsonObject object = document.object();
    check(object.value(QLatin1String("type")).isString());
    check(object.value(QLatin1String("type")).toString() == message->type);
    const QJsonValue seq = object.value(QLatin1String("seq"));
    if (!message->seq) {
        check(seq.isUndefined() || seq.isNull());
        return 0;
    }
    check(seq.isDouble());
    const double read = seq.toDouble();
    check(std::abs(read - double(*message->seq)) <= std::abs(read) * 0x1p-52 + 0.5);
    return 0;
}
