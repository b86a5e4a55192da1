/*
 * Defines the shared parameter block and run state; copyParametersToRunState copies only n, k, d,
 * q and the dual distance.
 */
#include "control/run_parameters.h"

RunParameters runParameters;
RunState runState;
std::int32_t doublyEven = 0;
std::int32_t constructedCodes = 0;
ByteMatrix allowedWeightRow;

void copyParametersToRunState() {
  runState.n = runParameters.n;
  runState.k = runParameters.k;
  runState.d = runParameters.d;
  runState.q = runParameters.q;
  runState.dualDistance = runParameters.dualDistance;
}
