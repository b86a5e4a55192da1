#include "generation/run_parameters.h"

RunParameters searchParameters;
RunState runState;
std::int32_t doublyEven = 0;

void copyParametersToRunState() {
  runState.n = searchParameters.n;
  runState.k = searchParameters.k;
  runState.d = searchParameters.d;
  runState.q = searchParameters.q;
  runState.dualDistance = searchParameters.dualDistance;
}
