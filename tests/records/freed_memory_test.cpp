#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    keepFreedMemoryForReuse();                    // a second call changes nothing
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

// The heaps (arenas) the allocator has made so far, as it reports them.
int heapsInUse() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    int heaps = 0;
    for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++heaps;
    return heaps;
}

TEST(FreedMemory, ManyThreadsAllocatingAtOnceShareAtMostOneHeapPerProcessor) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
    keepFreedMemoryForReuse();
    const int processors = int(std::max(2u, std::thread::hardware_concurrency()));
    const int before = heapsInUse();
    // Four threads per processor, each holding a block until all of them have one: without a bound every
    // new thread gets a heap of its own (up to eight per processor), each keeping what it held afterwards.
    const int threads = 4 * processors;
    std::barrier allHold(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&allHold] {
            void* block = std::malloc(64 * 1024);
            std::memset(block, 1, 64 * 1024);
            allHold.arrive_and_wait();
            std::free(block);
        });
    }
    for (std::thread& thread : running) thread.join();
    EXPECT_LE(heapsInUse(), std::max(before, processors)) << "heaps before the threads: " << before;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(FreedMemory, WhatABurstOfWorkOnManyThreadsFreedGoesBackWhenHandedBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
    keepFreedMemoryForReuse();
    handFreedMemoryBack();
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    // Eight workers each build 8 MiB of small blocks at once, as reads and planning do, and free them.
    constexpr int threads = 8;
    constexpr size_t blocks = 2048, blockBytes = 4096;
    std::barrier allHold(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&allHold] {
            std::vector<void*> held;
            for (size_t n = 0; n < blocks; ++n) {
                held.push_back(std::malloc(blockBytes));
                std::memset(held.back(), 1, blockBytes);
            }
            allHold.arrive_and_wait();
            for (void* block : held) std::free(block);
        });
    }
    for (std::thread& thread : running) thread.join();
    handFreedMemoryBack();
    // 64 MiB were resident at once; a heap per thread would keep its 8 MiB.
    EXPECT_LT(residentKiB() - before, 8 * 1024) << "resident before " << before << " KiB";
}

TEST(FreedMemory, TheHeapGrowsInLargeStepsWhoseUntouchedPagesCostNoMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
    keepFreedMemoryForReuse();
    std::vector<void*> held;
    held.reserve(65536 + 16384);
    handFreedMemoryBack();  // the heap's top goes back: the blocks below make it grow
    // Free room that earlier work left inside the heap (below a block still held, the top cannot go back) is used
    // before the heap grows: blocks of 1 KiB are taken until it first does, up to 64 MiB.
    char* end = static_cast<char*>(sbrk(0));
    for (int n = 0; n < 65536 && static_cast<char*>(sbrk(0)) == end; ++n) held.push_back(std::malloc(1024));
    ASSERT_NE(static_cast<char*>(sbrk(0)), end) << "64 MiB of blocks never grew the heap";
    end = static_cast<char*>(sbrk(0));
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    // 16 MiB more in blocks of 1 KiB, as a read builds its rows: every growth of the heap is a call to the system
    // that stops every other thread's page faults while it runs.
    int growths = 0;
    ptrdiff_t smallestStep = PTRDIFF_MAX;
    for (int n = 0; n < 16384; ++n) {
        held.push_back(std::malloc(1024));
        char* now = static_cast<char*>(sbrk(0));
        if (now == end) continue;
        ++growths;
        smallestStep = std::min(smallestStep, now - end);
        end = now;
    }
    const long grown = residentKiB() - before;
    for (void* block : held) std::free(block);
    EXPECT_GE(growths, 1);
    EXPECT_LE(growths, 3);  // in steps of 128 KiB it grew over a hundred times
    EXPECT_GE(smallestStep, 8 << 20);
    // About the 16.3 MiB the blocks and their headers use, and one large page at the edge where the system gives
    // them unasked; the 8 MiB reserve beyond is never touched.
    EXPECT_LT(grown, 22 * 1024) << "resident before " << before << " KiB";
}

// Whether this system gives large pages to blocks that ask for them.
bool largePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

TEST(FreedMemory, ALargeBlockAskingForLargePagesIsFilledWithFewFaults) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator maps blocks its own way";
#endif
    if (!largePagesOnRequest()) GTEST_SKIP() << "this system gives no large pages on request";
    keepFreedMemoryForReuse();
    constexpr size_t kBytes = 160u * 1024 * 1024;  // above the bound: mapped afresh, 40,960 pages of 4 KiB
    const long before = minorFaults();
    void* block = std::malloc(kBytes);
    ASSERT_NE(block, nullptr);
    preferLargePages(block, kBytes);
    std::memset(block, 1, kBytes);
    const volatile char* bytesRead = static_cast<const char*>(block);
    EXPECT_EQ(bytesRead[kBytes - 1], 1);
    std::free(block);
    // 80 large pages, and the small pages at the block's two unaligned ends.
    EXPECT_LT(minorFaults() - before, 5000);
}

}  // namespace
