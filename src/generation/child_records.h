// The last stage of the candidate test: what is kept of a child. Its
// canonical form is looked up among the forms of the current parent's
// children (a known form is a duplicate); an accepted code goes to the
// observer for the result files; every child that met the restrictions
// leaves its split record, which the next dimension reads as a sibling.
#pragma once

#include <cstdint>

#include "generation/child_kind.h"
#include "generation/code_store.h"
#include "records/limits.h"

namespace tessera {

class RunObserver;
class Search;

// True when `form` was not yet in the store (it is now).
bool isNewCanonicalForm(Search& search, const CanonicalCode& form);

// An accepted code of dimension m, as `rows` hold it, for the h file and,
// at the run's dimension k, for the main file.
void handOverAccepted(Search& search, const std::int32_t (*rows)[kMaxPositions], int m,
                      RunObserver& observer);

// Appends the split record of the child of dimension m (flag 1 when
// accepted) to the record list of its dimension.
void writeSplitRecord(Search& search, bool accepted, int m, ChildKind type);

}  // namespace tessera
