/*
 * Maps byte offsets to line numbers by recording each line's start offset once.
 */
#include "referee/given_matrices.h"

#include <algorithm>

namespace tessera::referee {

LineIndex::LineIndex(std::string_view text) {
  starts_.push_back(0);
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    starts_.push_back(at + 1);
}

int LineIndex::lineOf(std::size_t offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                          starts_.begin());
}

}  // namespace tessera::referee
