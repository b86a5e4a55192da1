// The command line: `tessera run ...` and the other verbs, for scripts and
// clusters. Without arguments the program starts the menu instead.
#pragma once

namespace tessera {

// Exit statuses of every verb.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // refused, failed, or a problem found
inline constexpr int kExitUsage = 2;

int runCommandLine(int argc, char** argv);

}  // namespace tessera
