// Helpers for death tests of the operator halt.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace tessera {

// Runs inside a death-test child: the halt then sees end of input at once and
// writes its file into `dir`.
inline void prepareHaltChild(const std::filesystem::path& dir) {
  if (std::freopen("/dev/null", "r", stdin) == nullptr) _exit(99);
  if (chdir(dir.c_str()) != 0) _exit(98);
}

}  // namespace tessera
