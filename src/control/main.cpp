#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "control/command_line.h"
#include "control/menu.h"

namespace tessera {

int runProgram(int argc, char** argv) {
  // Over a file-size limit (ulimit -f) the kernel would kill the process
  // without a word; ignored, the write fails with EFBIG and the run stops
  // with a line naming the file and the reason.
  std::signal(SIGXFSZ, SIG_IGN);
  // The last resort: whatever escapes ends the process with one line, never
  // with an abort and a core dump. Result files are written under partial
  // names, so an earlier complete result is never touched.
  try {
    if (argc > 1) return runCommandLine(argc, argv);
    return mainMenu();
  } catch (const std::bad_alloc&) {
    std::fputs("tessera: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessera: %s\n", error.what());
  }
  return kExitFailure;
}

}  // namespace tessera

int main(int argc, char** argv) { return tessera::runProgram(argc, argv); }
