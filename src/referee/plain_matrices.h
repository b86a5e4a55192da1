// The plain text form of generator matrices: one matrix per block of rows,
// blocks separated by blank lines; a row is a line of entries 0..q-1, one
// digit each, with or without blanks or commas between them; a line "q=Q"
// sets the field of the blocks after it; "#" starts a comment.
//
//     q=3
//     1 0 1 2
//     0 1 1 1
//
//     1012
//     0111
#pragma once

#include <string_view>

#include "referee/given_matrices.h"

namespace tessera::referee {

// `defaultQ`: the field of the blocks before the first "q=" line.
GivenMatrices parsePlainMatrices(std::string_view text, int defaultQ);

}  // namespace tessera::referee
