#pragma once
// Fixed-size memory chunks for the rows of datasets, kept for reuse.
// Reopening a query (a search, a refresh) then writes into memory already
// mapped instead of faulting fresh pages in for every row.

#include <cstddef>

namespace korva::data::chunks {

inline constexpr std::size_t kBytes = 64 * 1024;

void *take();
void give(void *chunk);

}  // namespace korva::data::chunks
