// Any text: the parser never crashes, and whatever it accepts prints to a text that reads back as the
// same rule, which the checked construction accepts.
#include <cstdint>
#include <cstdlib>

#include "scheduling/rrule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto rule = tavlin::RRule::fromString(text);
    if (!rule) return 0;
    const QString printed = rule->string();
    const auto back = tavlin::RRule::fromString(printed);
    if (!back || !(*back == *rule)) std::abort();
    if (!tavlin::RRule::checked(*rule)) std::abort();
    if (!tavlin::RRule::equivalent(text, printed)) std::abort();
    if (back->string() != printed) std::abort();
    return 0;
}
