#include "control/run_driver.h"

// Nothing is generated yet: the seeding, the extension search and the result
// files arrive with the generation code. Until then a launch only prepares
// and saves the parameters.
void runGeneration() {}
