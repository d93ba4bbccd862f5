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
// Makes HeapFailureHandler the allocator's failure hook for the program.
void InstallHeapFailureHandler();
void HeapFailureHandler(std::size_t size);
void ReleaseMemory(std::size_t size);

}  // namespace kw
