// The progress counters of the extension search, cleared by the seeding.
#include "generation/extension.h"

std::int32_t pending[kMaxRows];
std::int32_t representatives[kMaxRows];
std::int32_t written[kMaxRows];
