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
// Every thread allocates from the one heap (glibc's default is up to eight heaps per processor). A
// heap of its own per thread keeps the free memory at its top for good: glibc hands that back only
// when it exceeds the bound kept above (a thread's heap never reaches it), and `handFreedMemoryBack`
// cannot reach it either, so a burst of work spread over the workers (a thousand adds) left tens of
// MiB resident after it ended. Small blocks still come from each thread's own cache without a lock.
//
// The heap grows 8 MiB at a time instead of glibc's 128 KiB. Each growth is a call to the system
// that holds the process's memory map for writing, and a thread taking a page fault meanwhile waits:
// a start grew the heap about sixty times while a worker read the day beside the thread making the
// window. The pages beyond what is allocated are never touched, so they cost no resident memory, and
// what is trimmed from the top still goes back whole.
//
// This changes the allocator of the whole process: the core never calls it. A program's main()
// calls it once, before its first read (the application, and the benchmark and test programs that
// measure what the application gets). Later calls do nothing.
void keepFreedMemoryForReuse();

// Hands the free memory the allocator keeps (at the heap's top and in the middle of it) back to the
// system, whichever threads freed it. For a moment the program knows it is idle after work that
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
