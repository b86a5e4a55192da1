// Growth of the labeller's arrays. They only ever grow, so that labelling
// matrices of a size seen before allocates nothing.
#pragma once

#include <cstddef>
#include <vector>

namespace tessera {

// Makes v hold at least `entries` entries (new ones zero); when memory cannot
// be obtained the process halts through the internal check of the
// canonical-form memory.
void growTo(std::vector<int>& v, std::size_t entries);
void growTo(std::vector<unsigned long long>& v, std::size_t entries);

}  // namespace tessera
