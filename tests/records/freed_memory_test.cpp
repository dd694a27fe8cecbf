#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "records/freed_memory.h"

using namespace tavlin;

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates, fills and frees a block of `bytes`; gives the minor page faults that took.
long faultsOfFilling(size_t bytes) {
    const long before = minorFaults();
    void* block = std::malloc(bytes);
    EXPECT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    // Read back through a volatile so the fill is not optimised away with the free.
    const volatile char* bytesRead = static_cast<const char*>(block);
    EXPECT_EQ(bytesRead[bytes - 1], 1);
    std::free(block);
    return minorFaults() - before;
}

TEST(FreedMemory, ALargeBlockFreedIsReusedWithoutTheSystemSupplyingItsPagesAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back on purpose";
#endif
    keepFreedMemoryForReuse();
    keepFreedMemoryForReuse();  // a second call changes nothing
    constexpr size_t kBytes = 48u * 1024 * 1024;  // 12,288 pages of 4 KiB
    const long first = faultsOfFilling(kBytes);
    const long again = faultsOfFilling(kBytes);
    EXPECT_GT(first, 1000);  // the first fill did get its pages from the system
    // Mapped on its own and unmapped when freed, the block would fault every page again.
    EXPECT_LT(again, 1000);
}

TEST(FreedMemory, ABlockAboveTheBoundGoesBackToTheSystemWhenFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back on purpose";
#endif
    keepFreedMemoryForReuse();
    // Larger than any block kept: a process that once built it does not keep its pages afterwards.
    constexpr size_t kBytes = 160u * 1024 * 1024;  // 40,960 pages of 4 KiB
    faultsOfFilling(kBytes);
    EXPECT_GT(faultsOfFilling(kBytes), 30000);
}

}  // namespace
