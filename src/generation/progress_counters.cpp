// The progress counters of the extension search, cleared by the seeding.
#include "generation/extension.h"

std::int64_t pending[kMaxRows];
std::int64_t representatives[kMaxRows];
std::int64_t written[kMaxRows];
