/*
 * Starts a RunState from the parameters, with currentLength n and currentDimension left at its
 * default 0.
 */
#include "generation/run_parameters.h"

namespace tessera {

RunState runStateOf(const RunParameters& p) {
  RunState state;
  state.n = p.n;
  state.k = p.k;
  state.d = p.d;
  state.q = p.q;
  state.dualDistance = p.dualDistance;
  state.currentLength = p.n;
  return state;
}

}  // namespace tessera
