#include "records/freed_memory.h"

#include <malloc.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavlin {
namespace {

constexpr int kHeapBlockBytes = 64 * 1024 * 1024;
// Twice the largest heap block: a list and the block it grew from, freed together, are kept.
constexpr int kKeptTopBytes = 128 * 1024 * 1024;
// How far the heap grows past what an allocation needs: pages the program never touches cost no memory.
constexpr int kHeapGrowthBytes = 8 * 1024 * 1024;

bool apply() {
    mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
    mallopt(M_TOP_PAD, kHeapGrowthBytes);
    mallopt(M_ARENA_MAX, 1);
    return true;
}

}  // namespace

void keepFreedMemoryForReuse() {
    static const bool applied = apply();
    (void)applied;
}

void handFreedMemoryBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void preferLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    // Blocks up to the heap bound are reused from the heap, their pages already there: advice would
    // only split the heap's mapping (and have pages handed back with the top refaulted large).
    if (!data || bytes <= size_t{kHeapBlockBytes}) return;
    // The whole large pages inside the block: advice never reaches memory outside it.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tavlin
