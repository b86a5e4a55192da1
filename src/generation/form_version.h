// Which canonical forms, and so which canonical parents, this program
// chooses. Parts of one split run must all choose alike: a class whose
// canonical parent differs between the programs of two parts would be
// accepted in both, or in neither. Raised whenever the forms change (the
// incidence matrix, the refinement and its hash, the search, the parent
// test).
#pragma once

namespace tessera {

inline constexpr int kCanonicalFormVersion = 2;

}  // namespace tessera
