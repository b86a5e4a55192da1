/*
 * Splits the text into lines, drops everything after '#', and groups runs of digit rows into
 * matrices, closing a block at each blank line, at each "q=" line and at the end of the text. A
 * "q=" line sets the field for the blocks that start after it. A row the reader cannot take
 * records a problem with its 1-based line number, and the rest of that block is then dropped. The
 * result holds both the accepted matrices and the problems.
 */
#include "referee/plain_matrices.h"

#include <optional>
#include <string>

namespace tessera::referee {

namespace {

std::string_view withoutComment(std::string_view line) {
  const std::size_t hash = line.find('#');
  return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// A comma counts as blank, so "1,0,1" is a row and a line of only commas ends a block.
bool isBlankCharacter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }

bool isBlank(std::string_view line) {
  for (char c : line)
    if (!isBlankCharacter(c)) return false;
  return true;
}

// "q=Q" with blanks allowed around both sides: Q, or nothing when the line
// is no such line; -1 for a "q=" line without a number that fits.
std::optional<int> fieldLine(std::string_view line) {
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  };
  skipBlanks();
  if (at == line.size() || (line[at] != 'q' && line[at] != 'Q')) return std::nullopt;
  ++at;
  skipBlanks();
  if (at == line.size() || line[at] != '=') return std::nullopt;
  ++at;
  skipBlanks();
  int q = 0;
  const std::size_t digits = at;
  // Digits stop being read once q reaches 1000, so for "q=12345" q becomes 1234 and the leftover
  // '5' makes the test below return -1.
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && q < 1000)
    q = q * 10 + (line[at++] - '0');
  skipBlanks();
  // No digits, or anything after them as in "q=3x", both give -1.
  if (at == digits || at != line.size()) return -1;
  return q;
}

class PlainReader {
 public:
  PlainReader(std::string_view text, int defaultQ) : text_(text), q_(defaultQ) {}

  GivenMatrices run() {
    int lineNumber = 0;
    std::string_view rest = text_;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      readLine(withoutComment(line), ++lineNumber);
    }
    // Closes the last block when the text does not end with a blank line.
    endBlock();
    return std::move(result_);
  }

 private:
  void readLine(std::string_view line, int lineNumber) {
    if (isBlank(line)) return endBlock();
    if (const std::optional<int> q = fieldLine(line)) {
      // The block ends before q_ changes, so each matrix keeps the field that was in force at its
      // first row.
      endBlock();
      if (*q < 0) return problem(lineNumber, "a \"q=\" line without a field size");
      q_ = *q;
      return;
    }
    // Rows of a refused block are passed over without more problems until a blank or "q=" line.
    if (skipping_) return;
    if (!inBlock_) {
      inBlock_ = true;
      current_ = GivenMatrix{lineNumber, q_, {}};
    }
    if (current_.rows.size() == kMaxGivenLength) {
      return refuseBlock(lineNumber,
                         "a matrix of more than " + std::to_string(kMaxGivenLength) + " rows");
    }
    std::vector<int> row;
    for (char c : line) {
      if (isBlankCharacter(c)) continue;
      // Each character is one entry, so "12" is the two entries 1 and 2.
      if (c < '0' || c > '9')
        return refuseBlock(lineNumber, "'" + std::string(1, c) + "' is no entry (a digit 0..q-1)");
      if (row.size() == kMaxGivenLength)
        return refuseBlock(lineNumber,
                           "a row of more than " + std::to_string(kMaxGivenLength) + " entries");
      row.push_back(c - '0');
    }
    // The row is never empty here: a non-blank line holds a digit or has already been refused.
    current_.rows.push_back(std::move(row));
  }

  void refuseBlock(int lineNumber, const std::string& reason) {
    problem(lineNumber, reason);
    skipping_ = true;
  }

  void endBlock() {
    // A refused block is dropped as a whole, including the rows read before the bad one.
    if (inBlock_ && !skipping_) result_.matrices.push_back(std::move(current_));
    inBlock_ = false;
    skipping_ = false;
  }

  void problem(int lineNumber, const std::string& reason) {
    result_.problems.push_back({lineNumber, reason});
  }

  std::string_view text_;
  int q_;
  bool inBlock_ = false;
  bool skipping_ = false;  // the rest of a block already reported
  GivenMatrix current_;
  GivenMatrices result_;
};

}  // namespace

GivenMatrices parsePlainMatrices(std::string_view text, int defaultQ) {
  return PlainReader(text, defaultQ).run();
}

}  // namespace tessera::referee
