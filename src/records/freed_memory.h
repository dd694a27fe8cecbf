#pragma once

#include <cstddef>

namespace tavlin {

// Keeps memory that the process frees for its next allocations instead of handing it back to the
// system. By default glibc maps every block above a moving threshold on its own and unmaps it when
// freed, and trims the top of the heap; a read or an expansion that builds large lists over and over
// then has the system supply (and zero) every page again on each call, which costs more than the
// work itself on virtual machines.
//
// Blocks up to 64 MiB come from the heap (a month of 100,000 items or a 42-day view of 40,000
// occurrences is a block of tens of MiB at most), and up to 128 MiB of free memory at the heap's
// top is kept; above that it goes back to the system, so an organiser left open after one large
// read does not sit on more than that.
//
// Threads share at most one heap per processor (glibc's default is eight per processor): each heap
// keeps its own free blocks and blocks still in use, so a burst of work spread over many threads
// otherwise leaves tens of MiB held across dozens of heaps after it ends. As many heaps as threads
// that can run at once keeps parallel work from waiting on one another's heap.
//
// This changes the allocator of the whole process: the core never calls it. A program's main()
// calls it once, before its first read (the application, and the benchmark and test programs that
// measure what the application gets). Later calls do nothing.
void keepFreedMemoryForReuse();

// Hands the free memory the allocator keeps (at the heap's top, in the middle of its heaps and in the
// other threads' heaps) back to the system. For a moment the program knows it is idle after work that
// freed much, never per read: the next large list then has its pages supplied again.
void handFreedMemoryBack();

// Asks the system to back a large block that is about to be filled with its large pages (2 MiB on
// x86-64) where it offers them on request. A block above the heap bound is mapped afresh for every
// list built in it, and filling it costs one page fault per 4 KiB, which on virtual machines costs
// more than building the list (a list of 160 MiB: about a second of faults, against tens of
// milliseconds with large pages). Only advice: blocks within the heap bound (64 MiB, which the
// heap reuses), other systems and systems without large pages are left as they are; nothing fails.
void preferLargePages(void* data, size_t bytes);

}  // namespace tavlin
