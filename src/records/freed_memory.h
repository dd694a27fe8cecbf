#pragma once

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
// This changes the allocator of the whole process: the core never calls it. A program's main()
// calls it once, before its first read (the application, and the benchmark and test programs that
// measure what the application gets). Later calls do nothing.
void keepFreedMemoryForReuse();

}  // namespace tavlin
