#include "control/console_input.h"

#include <cstdlib>
#include <limits>

#include "records/checks.h"

namespace tessera {

namespace {

enum class LineRead { kLine, kTooLong, kEnded };

// Reads one whole line, through its newline or the end of the input. Up to
// `maxLength` characters and the newline are kept in `buffer` (which has room
// for maxLength + 2), NUL-terminated. A longer line is read to its end and
// dropped, so that its tail cannot be taken for the next answer.
LineRead readLine(char* buffer, int maxLength, std::FILE* in) {
  int length = 0;
  bool tooLong = false;
  int c = EOF;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    if (length < maxLength) {
      buffer[length++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
  if (c == EOF && length == 0 && !tooLong) return LineRead::kEnded;
  if (tooLong) return LineRead::kTooLong;
  if (c == '\n') buffer[length++] = '\n';
  buffer[length] = '\0';
  return LineRead::kLine;
}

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

// y/Y: true, n/N: false; any other line (also "yes" or "y " ) is no answer.
std::optional<bool> parseYesNoLine(const char* line) {
  if (line[0] == '\0' || line[1] != '\n') return std::nullopt;
  switch (line[0]) {
    case 'y':
    case 'Y':
      return true;
    case 'n':
    case 'N':
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<int> readIntInRangeOrEnd(int low, int high, std::FILE* in, std::FILE* out) {
  char line[kNumberLineLength + 2];
  // The first answer is read before any test: a sentinel start value would
  // fall inside a range that contains it and skip the question.
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::fprintf(out, "ENTER THE INTEGER BEETWIN %d and %d ", low, high);
    std::optional<int> value;
    while (!value) {
      std::fflush(out);
      LineRead read = readLine(line, kNumberLineLength, in);
      if (read == LineRead::kEnded) return std::nullopt;
      if (read == LineRead::kLine) value = parseIntegerLine(line);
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

std::optional<bool> askYesNoOrEnd(const char* question, std::FILE* in, std::FILE* out) {
  char line[kAnswerLineLength + 2];
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::fputs(kYesNoReminder, out);
    std::fputs(question, out);
    std::fflush(out);
    LineRead read = readLine(line, kAnswerLineLength, in);
    if (read == LineRead::kEnded) return std::nullopt;
    if (read == LineRead::kLine) {
      if (std::optional<bool> answer = parseYesNoLine(line)) return answer;
    }
  }
}

bool askYesNo(const char* question) {
  std::optional<bool> answer = askYesNoOrEnd(question, stdin, stdout);
  if (!answer) endOfInput();
  return *answer;
}

void waitForEnter() {
  std::fflush(stdout);
  char line[kAnswerLineLength + 2];
  if (readLine(line, kAnswerLineLength, stdin) == LineRead::kEnded) endOfInput();
}

void endOfInput() {
  std::printf("\n");
  std::fflush(stdout);
  std::fprintf(stderr, "tessera: standard input ended while an answer was expected\n");
  std::exit(kHaltExitStatus);
}

}  // namespace tessera
