#include "records/freed_memory.h"

#include <malloc.h>

namespace tavlin {
namespace {

constexpr int kHeapBlockBytes = 256 * 1024 * 1024;
// Above the largest block: a list, the blocks it grew through and the entries it was ordered by,
// freed together, must not be handed back as one.
constexpr int kKeptTopBytes = 1024 * 1024 * 1024;

bool apply() {
    mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
    return true;
}

}  // namespace

void keepFreedMemoryForReuse() {
    static const bool applied = apply();
    (void)applied;
}

}  // namespace tavlin
