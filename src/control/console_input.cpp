#include "control/console_input.h"

#include <cstdlib>
#include <limits>

#include "records/checks.h"

namespace {

// Parses "[blanks][sign]digits\n". Values beyond the int range are clamped
// so that they fail the range test instead of wrapping into it.
std::optional<int> parseIntegerLine(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return std::nullopt;
  constexpr long long kClamp = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude < kClamp) magnitude = magnitude * 10 + (*p - '0');
  }
  if (*p != '\n') return std::nullopt;
  if (magnitude > kClamp) magnitude = kClamp;
  long long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

bool readLine(char* buffer, int size, std::FILE* in) {
  return std::fgets(buffer, size, in) != nullptr;
}

}  // namespace

std::optional<int> readIntInRangeOrEnd(int low, int high, std::FILE* in, std::FILE* out) {
  char line[kNumberLineLength + 1];
  // The first answer is read before any test: a sentinel start value would
  // fall inside a range that contains it and skip the question.
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::fprintf(out, "ENTER THE INTEGER BEETWIN %d and %d ", low, high);
    std::optional<int> value;
    while (!value) {
      std::fflush(out);
      if (!readLine(line, sizeof line, in)) return std::nullopt;
      value = parseIntegerLine(line);
      if (!value) std::fprintf(out, "Please enter an integer: ");
    }
    if (*value >= low && *value <= high) return value;
  }
}

int readIntInRange(int low, int high) {
  std::optional<int> value = readIntInRangeOrEnd(low, high, stdin, stdout);
  if (!value) endOfInput();
  return *value;
}

std::optional<char> readYesNoOrEnd(std::FILE* in) {
  char line[kAnswerLineLength + 1];
  for (;;) {
    if (!readLine(line, sizeof line, in)) return std::nullopt;
    char first = line[0];
    if (first == 'y' || first == 'Y' || first == 'n' || first == 'N') return first;
  }
}

char readYesNo() {
  std::fflush(stdout);
  std::optional<char> answer = readYesNoOrEnd(stdin);
  if (!answer) endOfInput();
  return *answer;
}

void waitForEnter() {
  std::fflush(stdout);
  char line[kAnswerLineLength + 1];
  // A long line is taken in several pieces, up to its newline.
  for (;;) {
    if (!readLine(line, sizeof line, stdin)) endOfInput();
    const char* end = line;
    while (*end != '\0') ++end;
    if (end > line && end[-1] == '\n') return;
  }
}

void endOfInput() {
  std::printf("\n");
  std::fflush(stdout);
  std::fprintf(stderr, "tessera: standard input ended while an answer was expected\n");
  std::exit(kHaltExitStatus);
}
