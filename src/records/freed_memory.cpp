#include "records/freed_memory.h"

#include <malloc.h>

namespace tavlin {
namespace {

constexpr int kHeapBlockBytes = 64 * 1024 * 1024;
// Twice the largest heap block: a list and the block it grew from, freed together, are kept.
constexpr int kKeptTopBytes = 128 * 1024 * 1024;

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
