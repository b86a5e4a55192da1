// One generation run for the parameters in runParameters and runState.
#pragma once

void runGeneration();
