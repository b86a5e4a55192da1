// The names n_k_d.q say nothing of the restrictions a classification ran
// with, so a run with a dual distance or a list of weights would replace,
// under the same name, a complete result made without them. The command line
// asks first: a complete result file whose header says other parameters or
// restrictions is kept unless the user says --force.
#pragma once

#include <string>

#include "generation/run_parameters.h"

namespace tessera {

// Why a complete result at `mainPath` must not be replaced by a run with
// block `p` (as the search runs it) and this doubly-even flag, naming what
// each classifies; empty when there is no such file or it holds the same
// classification.
std::string replacementConflict(const std::string& mainPath, const RunParameters& p,
                                int doublyEven);

}  // namespace tessera
