// Truncation of the ID file to its newest pairs, and the release of the
// oldest pairs when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

extern std::int32_t MaxPairs;

// The third argument, when it is a whole number and does not begin with
// "/", replaces MaxPairs.
void ApplyPairLimitArgument();
// Makes HeapFailureHandler the allocator's failure hook for the program:
// every operator new of the program (scalar and array, throwing and
// nothrow, aligned or not) calls it when the heap cannot supply a block,
// then tries again.
void InstallHeapFailureHandler();
void HeapFailureHandler(std::size_t size);
void ReleaseMemory(std::size_t size);

// Test seam: when set, it is asked before every allocation through
// operator new; true makes that attempt fail as if the heap were
// exhausted. It must not allocate.
extern bool (*AllocationFailureSeam)(std::size_t size);

}  // namespace kw
