// Line-by-line readers for the operator's answers. Every number the program
// asks for is read through readIntInRange. One line is one answer: a line
// too long for a reader is one wrong answer, never the start of several.
#pragma once

#include <cstdio>
#include <optional>

namespace tessera {

// Longest line, without its newline, that a reader accepts.
inline constexpr int kNumberLineLength = 99;
inline constexpr int kAnswerLineLength = 49;

// Reads lines until one holds just an integer in [low, high] and returns it.
// A line that is not a number (or is longer than kNumberLineLength) gets
// "Please enter an integer: "; a number outside the range gets the range
// message before the next line is read. Returns nothing once the input has
// ended.
std::optional<int> readIntInRangeOrEnd(int low, int high, std::FILE* in, std::FILE* out);

// The same on the console; the end of the input ends the program (see
// endOfInput).
int readIntInRange(int low, int high);

// Prints `question` and reads lines until one is exactly y, Y, n or N; any
// other line gets kYesNoReminder and the question again. Returns true for
// y or Y, nothing once the input has ended.
inline constexpr const char* kYesNoReminder = " Please answer y or n.";
std::optional<bool> askYesNoOrEnd(const char* question, std::FILE* in, std::FILE* out);
// The same on the console; the end of the input ends the program.
bool askYesNo(const char* question);

// Waits for the operator to press Enter (reads one line).
void waitForEnter();

// The input ended while an answer was still needed: a script or pipe ran
// dry. Says so on standard error and ends the program with kHaltExitStatus,
// rather than asking again for ever.
[[noreturn]] void endOfInput();

}  // namespace tessera
