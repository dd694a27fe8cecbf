#pragma once

#include <cstdlib>

namespace tavlin::fuzzing {

// A promise the code under test broke: the fuzzer sees a crash and keeps the input.
inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace tavlin::fuzzing
