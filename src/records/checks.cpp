/*
 * Carries out the halt after a failed check. With an operator present, the process waits at the
 * console; without one, set by setNoOperator, it exits at once with kHaltExitStatus.
 */
#include "records/checks.h"

#include <cstdio>
#include <cstdlib>

namespace tessera {

namespace {
// Starts true; only setNoOperator changes it, and nothing sets it back.
bool operatorPresent = true;
}  // namespace

void setNoOperator() { operatorPresent = false; }

void haltForOperator() {
  if (!operatorPresent) {
    std::fflush(stdout);
    std::fprintf(stderr, "tessera: an internal check failed; see ERRORm.txt\n");
    std::exit(kHaltExitStatus);
  }
  for (;;) {
    std::printf("ERROR");
    std::fflush(stdout);
    int discarded = 0;
    // A return of EOF means input has ended, so the process exits. A return of 0 means the next
    // input is not a number; without the line drop below, scanf would fail on the same characters
    // for ever.
    int got = std::scanf("%d", &discarded);
    if (got == EOF) std::exit(kHaltExitStatus);
    if (got == 0) {
      // Not a number: drop the rest of the line so the next read sees new input.
      int c;
      while ((c = std::getchar()) != '\n' && c != EOF) {
      }
      if (c == EOF) std::exit(kHaltExitStatus);
    }
  }
}

void failCheck(const char* module, int line, const char* condition) {
  std::fflush(stdout);
  // If the file cannot be opened, nothing is written, but the halt still follows.
  if (FILE* f = std::fopen("ERRORm.txt", "w")) {
    std::fprintf(f, "mivo file %s: line %d: assertion failed: (%s)\n", module, line, condition);
    std::fclose(f);
  }
  haltForOperator();
}

void failCheckWithMessage(const char* message, const char* module, int line,
                          const char* condition) {
  std::printf("%s\n", message);
  failCheck(module, line, condition);
}

void haltWithMessage(const char* message) {
  std::printf("%s\n", message);
  haltForOperator();
}

}  // namespace tessera
