#pragma once

namespace tavlin {

// Keeps memory that the process frees for its next allocations instead of handing it back to the
// system. By default glibc maps every block above a moving threshold on its own and unmaps it when
// freed, and trims the top of the heap; a read or an expansion that builds large lists over and over
// then has the system supply (and zero) every page again on each call, which costs more than the
// work itself on virtual machines. Blocks up to 256 MiB come from the heap, and up to 1 GiB of free
// memory at its top is kept. Process-wide, applied once; later calls do nothing. Called by the
// store when it opens and by expansion, so that every process using either has it.
void keepFreedMemoryForReuse();

}  // namespace tavlin
