// The work a classification did, for measurements: with TESSERA_STATS set in
// the environment, one line on standard error after every run, so that what
// the menu and the command line show stays as it is.
#pragma once

#include "engine/classification.h"

namespace tessera {

void reportWorkCounts(const ClassificationResult& result);

}  // namespace tessera
