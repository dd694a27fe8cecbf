#include "records/freed_memory.h"

#include <malloc.h>

namespace tavlin {
namespace {

constexpr int kKeptBytes = 256 * 1024 * 1024;

bool apply() {
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    return true;
}

}  // namespace

void keepFreedMemoryForReuse() {
    static const bool applied = apply();
    (void)applied;
}

}  // namespace tavlin
