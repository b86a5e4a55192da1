// The dimension-by-dimension extension search over split records.
#pragma once

namespace tessera {

class RunObserver;
class Search;

// Searches every code of dimension a + 1 and deeper below each representative
// listed in the data directory's real_sol.<a>.
void extendDimension(Search& search, int a, RunObserver& observer);

}  // namespace tessera
