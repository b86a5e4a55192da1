/*
 * Keeps one flag per run: only the first reportFileFailure prints, and the flag stays set until
 * clearRunFailure.
 */
#include "control/run_failure.h"

#include <cstdio>

namespace {
bool failed = false;
}  // namespace

void reportFileFailure(const std::string& path, const char* what) {
  if (failed) return;
  failed = true;
  std::printf("\n File error: %s: %s\n", path.c_str(), what);
  std::fflush(stdout);
}

bool runFailed() { return failed; }

void clearRunFailure() { failed = false; }
