#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tavlin::fuzzing {

// A promise the code under test broke: the fuzzer sees a crash and keeps the input.
inline void check(bool condition) {
    if (!condition) std::abort();
}

// The input after its first byte, which a target uses to choose what to feed it to.
inline QByteArray afterSelector(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
}

}  // namespace tavlin::fuzzing
