// Giving free heap memory back to the system, the stand-in for HeapCompact:
// after a long run of allocations freed again (the objects of many pages),
// the heaps keep the freed pages resident unless they are handed back.
#pragma once

namespace win {

// Returns the free pages of every heap to the system; what is allocated
// stays as it is. Takes each heap's lock in turn, so it is safe while other
// threads allocate.
void ReleaseFreeMemory();

}  // namespace win
