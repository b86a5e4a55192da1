/*
 * Parses the text of a main or h result file into header lines, code records and problems. A
 * Parser walks the lines with one cursor. A "?" line starts a record whose rows follow, and the
 * RES line brings the final counts. Text before the first record is kept as header, and "== "
 * lines after RES are kept as provenance. While reading, the Parser keeps running numbers per file
 * and per dimension to catch gaps, and at the end it compares the RES counts with what it saw.
 * Only records with a well-formed header and rows reach the result.
 */
#include "referee/code_records.h"

#include <optional>
#include <sstream>

namespace tessera::referee {

namespace {

constexpr int kMainNumbers = 4;  // ?k n q number
constexpr int kHNumbers = 5;     // ?m length q count total
// Any digit run that grows past this makes the whole line unreadable as numbers.
constexpr long kLargestNumber = 1'000'000'000'000L;
// entryValue's answer for a character that is not an upper-case hex digit; it exceeds every
// supported q, so readRow reports such a character.
constexpr int kHexDigits = 16;

// A trailing '\r' is dropped along with blanks, so lines ending in CRLF read the same as lines
// ending in LF.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, "\n\n" gives two
// empty ones, and empty text gives none.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Non-negative decimal numbers separated by blanks; nothing when anything
// else is there or a number is absurdly large.
std::optional<std::vector<long>> numbersIn(std::string_view s) {
  std::vector<long> numbers;
  std::size_t at = 0;
  while (true) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r')) ++at;
    // On reaching the end the numbers read so far are returned, so a blank string gives an empty
    // list rather than nothing; callers check for that.
    if (at == s.size()) return numbers;
    // A sign, letter, dot or any other character refuses the whole line, e.g. "?4 7 2 -1".
    if (s[at] < '0' || s[at] > '9') return std::nullopt;
    long value = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      value = value * 10 + (s[at] - '0');
      if (value > kLargestNumber) return std::nullopt;
      ++at;
    }
    numbers.push_back(value);
  }
}

// Summary and elapsed lines are matched after trimming, but a provenance line needs "== " and a
// record header needs '?' in the first column.
bool isSummaryLine(std::string_view line) { return trimmed(line).starts_with("RES"); }
bool isElapsedLine(std::string_view line) { return trimmed(line).starts_with("=="); }
bool isProvenanceLine(std::string_view line) { return line.starts_with("== "); }
bool isRecordHeader(std::string_view line) { return !line.empty() && line.front() == '?'; }
bool isBlank(std::string_view line) { return trimmed(line).empty(); }

// Only upper-case hex digits are read; 'a' gives kHexDigits and is reported as not a field
// element.
int entryValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kHexDigits;
}

// The "k=" of the parameter line of a header ("n=..  k=..  d=.. q=..").
int headerDimension(std::string_view line) {
  const std::size_t at = line.find("k=");
  // Both "n=" and "k=" must appear on the line, and the first "k=" is the one read.
  if (line.find("n=") == std::string_view::npos || at == std::string_view::npos) return 0;
  int k = 0;
  // Digits stop being read once k reaches 1000. "k=12" gives 12, and "k=" with no digits gives 0,
  // which leaves the dimension unknown.
  for (std::size_t i = at + 2; i < line.size() && line[i] >= '0' && line[i] <= '9' && k < 1000; ++i)
    k = k * 10 + (line[i] - '0');
  return k;
}

// at_ is the only cursor, and each reading step that consumes lines advances it. file_ collects
// the result, and lastTotal_ and the per-dimension arrays carry the numbering from one record to
// the next.
class Parser {
 public:
  Parser(std::string_view text, RecordKind expected) : lines_(splitLines(text)) {
    file_.kind = expected;
  }

  ResultFile run() {
    // readRecord moves past the header and its rows itself, hence the continue; every other branch
    // consumes one line at the bottom.
    while (at_ < lines_.size()) {
      const std::string_view line = lines_[at_];
      if (isRecordHeader(line)) {
        readRecord();
        continue;
      }
      if (isSummaryLine(line)) {
        readSummary();
      } else if (inHeader()) {
        file_.headerLines.push_back({lineNumber(), std::string(line)});
        // The first header line yielding a nonzero k fixes headerDimension; later parameter lines
        // are kept as text only.
        if (file_.headerDimension == 0) file_.headerDimension = headerDimension(line);
      } else if (file_.hasSummary && isProvenanceLine(line)) {
        file_.headerLines.push_back({lineNumber(), std::string(line)});
      } else if (!isBlank(line) && !(file_.hasSummary && isElapsedLine(line))) {
        unexpectedText(line);
      }
      ++at_;
    }
    checkSummary();
    return std::move(file_);
  }

 private:
  int lineNumber() const { return static_cast<int>(at_) + 1; }
  void problem(int line, const std::string& text) { file_.problems.push_back({line, text}); }

  bool inHeader() const { return file_.recordHeaders == 0 && !file_.hasSummary; }

  void unexpectedText(std::string_view line) {
    problem(lineNumber(), "unexpected text \"" + std::string(trimmed(line).substr(0, 40)) + "\"");
  }

  void readSummary() {
    // Only the first RES line is used; a second one is reported and its numbers are ignored.
    if (file_.hasSummary) {
      problem(lineNumber(), "a second RES line");
      return;
    }
    file_.hasSummary = true;
    file_.summaryLine = lineNumber();
    // The text after "RES" must be numbers only: "RES 120 3 40 77" gives counts {120, 3, 40, 77}.
    const auto numbers = numbersIn(trimmed(lines_[at_]).substr(3));
    if (!numbers || numbers->empty()) {
      problem(lineNumber(), "the RES line holds no list of counts");
      return;
    }
    file_.summaryCounts = *numbers;
  }

  // Record kind from the count of numbers, checked against the file's kind.
  bool acceptKind(std::size_t count) {
    // "?3 7 2 5" has four numbers and is a main record, "?2 7 2 4 9" has five and is an h record,
    // and any other count is refused.
    const RecordKind kind = count == kMainNumbers ? RecordKind::Main
                            : count == kHNumbers  ? RecordKind::H
                                                  : RecordKind::Any;
    if (kind == RecordKind::Any) {
      problem(lineNumber(), "record header \"" + std::string(trimmed(lines_[at_])) + "\" has " +
                                std::to_string(count) +
                                " numbers, expected 4 (main file) or 5 (h file)");
      return false;
    }
    // With no expected kind, the first record of a valid size fixes the file's kind, and each
    // later record must match it.
    if (file_.kind == RecordKind::Any) file_.kind = kind;
    if (kind != file_.kind) {
      problem(lineNumber(), file_.kind == RecordKind::Main
                                ? "an h-file record (5 numbers) in a main file"
                                : "a main-file record (4 numbers) in an h file");
      return false;
    }
    return true;
  }

  // The header's shape within the limits of the program; a record outside
  // them is reported and its rows are skipped.
  std::optional<CodeRecord> recordHeader() {
    const int line = lineNumber();
    // Counted before any check, so recordHeaders includes malformed records; the RES totals are
    // compared with this count.
    ++file_.recordHeaders;
    // The record is still read after this problem is noted.
    if (file_.hasSummary) problem(line, "a record after the RES line");
    const auto numbers = numbersIn(lines_[at_].substr(1));
    if (!numbers) {
      problem(line, "record header \"" + std::string(trimmed(lines_[at_]).substr(0, 40)) +
                        "\" is not a list of numbers");
      return std::nullopt;
    }
    if (!acceptKind(numbers->size())) return std::nullopt;
    CodeRecord record;
    record.line = line;
    record.dimension = static_cast<int>(std::min<long>((*numbers)[0], kLargestNumber));
    record.length = static_cast<int>(std::min<long>((*numbers)[1], kLargestNumber));
    record.q = static_cast<int>(std::min<long>((*numbers)[2], kLargestNumber));
    record.number = (*numbers)[3];
    // A main record has no separate total, so its running number serves as both and drives the
    // numbering check.
    record.total = numbers->size() == kHNumbers ? (*numbers)[4] : record.number;
    // Numbering is checked before the range checks, so a gap is reported even for a record that is
    // then rejected.
    checkNumbering(record);
    if (record.dimension < 1 || record.dimension > kMaxRecordDimension ||
        record.length < record.dimension || record.length > kMaxRecordLength) {
      problem(line, "record " + std::to_string(record.total) + " claims dimension " +
                        std::to_string(record.dimension) + " and length " +
                        std::to_string(record.length) +
                        ", outside 1 <= k <= " + std::to_string(kMaxRecordDimension) +
                        ", k <= n <= " + std::to_string(kMaxRecordLength));
      return std::nullopt;
    }
    if (!FiniteField::isSupported(record.q)) {
      problem(line, "record " + std::to_string(record.total) +
                        " claims q = " + std::to_string(record.q) + ", not one of 2, 3, 4, 5, 7");
      return std::nullopt;
    }
    return record;
  }

  // Main records are numbered 1, 2, ...; h records by their running total
  // and, within a dimension, by their count. A gap means lost records.
  void checkNumbering(const CodeRecord& record) {
    // After records 1 to 4, record 6 is reported as 6 where 5 was due. lastTotal_ then becomes 6,
    // so record 7 passes and one gap gives one problem.
    const long expectedTotal = lastTotal_ + 1;
    if (record.total != expectedTotal)
      problem(lineNumber(), "record number " + std::to_string(record.total) + " where " +
                                std::to_string(expectedTotal) +
                                " was due: records are missing or repeated");
    lastTotal_ = record.total;
    // The dimension bound guards the array index, since the record's range has not been checked
    // yet at this point.
    if (file_.kind != RecordKind::H || record.dimension < 0 ||
        record.dimension > kMaxRecordDimension)
      return;
    ++seenByDimension_[record.dimension];
    long& count = lastCountByDimension_[record.dimension];
    // Each dimension counts from 1 on its own: ?1 7 2 1 1, ?1 7 2 2 2, ?2 7 2 1 3 is in order.
    if (record.number != count + 1)
      problem(lineNumber(), "count " + std::to_string(record.number) + " within dimension " +
                                std::to_string(record.dimension) + " where " +
                                std::to_string(count + 1) + " was due");
    count = record.number;
  }

  void skipRows() {
    // Stops at the next header, RES line or blank line without consuming it, so a rejected record
    // costs only its own rows and the main loop reads the stopping line.
    while (at_ < lines_.size() && !isRecordHeader(lines_[at_]) && !isSummaryLine(lines_[at_]) &&
           !isBlank(lines_[at_]))
      ++at_;
  }

  // One row of entries, or a problem naming what is wrong with it.
  bool readRow(CodeRecord& record, int r) {
    const std::string_view text = trimmed(lines_[at_]);
    const std::string where =
        "row " + std::to_string(r + 1) + " of record " + std::to_string(record.total);
    // Entries are single characters with no separators, so the trimmed length is the entry count:
    // for n = 7, "1011000" fits.
    if (static_cast<int>(text.size()) != record.length) {
      problem(lineNumber(), where + " has " + std::to_string(text.size()) + " entries, expected " +
                                std::to_string(record.length));
      return false;
    }
    Row row(static_cast<std::size_t>(record.length));
    for (int c = 0; c < record.length; ++c) {
      const int value = entryValue(text[c]);
      // Because any foreign character gives 16, this one comparison catches foreign characters and
      // digits too large for the field, such as '3' in a GF(3) row.
      if (value >= record.q) {
        problem(lineNumber(), where + ": '" + std::string(1, text[c]) + "' at position " +
                                  std::to_string(c + 1) + " is not an element of GF(" +
                                  std::to_string(record.q) + ")");
        return false;
      }
      row[c] = static_cast<Element>(value);
    }
    record.rows.push_back(std::move(row));
    return true;
  }

  void readRecord() {
    std::optional<CodeRecord> record = recordHeader();
    // The header line is consumed before either branch, so skipRows and the row loop both begin on
    // the first row line.
    ++at_;
    if (!record) {
      skipRows();
      return;
    }
    bool wellFormed = true;
    for (int r = 0; r < record->dimension; ++r) {
      // Running out of row lines drops the record. The return leaves at_ on the line that ended
      // it, which the main loop then reads.
      if (at_ == lines_.size() || isRecordHeader(lines_[at_]) || isSummaryLine(lines_[at_]) ||
          isBlank(lines_[at_])) {
        problem(record->line, "record " + std::to_string(record->total) + " " +
                                  recordShape(*record) + " is cut short: " + std::to_string(r) +
                                  " of " + std::to_string(record->dimension) + " rows");
        return;
      }
      // readRow comes first so that it still runs after a bad row, giving each malformed row its
      // own problem.
      wellFormed = readRow(*record, r) && wellFormed;
      ++at_;
    }
    if (wellFormed) file_.records.push_back(std::move(*record));
  }

  // The RES line counts every code of the h file, then the codes of each
  // dimension up to k; the main file holds the codes of dimension k.
  void checkSummary() {
    // A missing RES line is reported at the last line of the file, and no counts are compared.
    if (!file_.hasSummary) {
      problem(
          static_cast<int>(lines_.size()),
          "the file ends without its RES line: the run did not finish or the file was cut short");
      return;
    }
    const std::vector<long>& counts = file_.summaryCounts;
    if (counts.empty()) return;
    if (file_.kind == RecordKind::H) {
      // counts[0] is compared with every "?" line seen, well-formed or not.
      if (counts[0] != file_.recordHeaders)
        problem(file_.summaryLine, "the RES line counts " + std::to_string(counts[0]) +
                                       " codes, the file holds " +
                                       std::to_string(file_.recordHeaders));
      checkDimensionCounts();
    } else if (counts.size() >= 2 && counts.back() != file_.recordHeaders) {
      problem(file_.summaryLine, "the RES line counts " + std::to_string(counts.back()) +
                                     " codes of full dimension, the file holds " +
                                     std::to_string(file_.recordHeaders));
    }
  }

  void checkDimensionCounts() {
    const std::vector<long>& counts = file_.summaryCounts;
    const int k = file_.headerDimension;
    const int listed = static_cast<int>(counts.size()) - 1;
    // An unknown or out-of-range k, or more counts than dimensions, skips the comparison entirely.
    if (k <= 0 || k > kMaxRecordDimension || listed > k) return;
    for (int i = 0; i < listed; ++i) {
      // The counts after the total belong to the last `listed` dimensions ending at k: with k = 4
      // and "RES 10 3 4 3", listed = 3 and they are dimensions 2, 3 and 4.
      const int m = k - listed + 1 + i;
      if (counts[i + 1] != seenByDimension_[m])
        problem(file_.summaryLine, "the RES line counts " + std::to_string(counts[i + 1]) +
                                       " codes of dimension " + std::to_string(m) +
                                       ", the file holds " + std::to_string(seenByDimension_[m]));
    }
  }

  std::vector<std::string_view> lines_;
  std::size_t at_ = 0;
  ResultFile file_;
  long lastTotal_ = 0;
  // Indexed directly by dimension, 0 to kMaxRecordDimension.
  long seenByDimension_[kMaxRecordDimension + 1] = {};
  long lastCountByDimension_[kMaxRecordDimension + 1] = {};
};

}  // namespace

ResultFile parseResultFile(std::string_view text, RecordKind expected) {
  return Parser(text, expected).run();
}

ResultFile readResultFile(const std::filesystem::path& path, RecordKind expected) {
  const TextFile text = readTextFile(path.string(), kResultFileLimits);
  if (text.outcome != TextOutcome::Read) {
    ResultFile file;
    file.problems.push_back({0, "cannot read " + path.string() + ": " + text.reason});
    return file;
  }
  return parseResultFile(text.text, expected);
}

bool startsLikeResultFile(std::string_view head) {
  constexpr int kLinesLooked = 12;
  const std::vector<std::string_view> lines = splitLines(head);
  for (int i = 0; i < kLinesLooked && i < static_cast<int>(lines.size()); ++i) {
    const std::string_view line = trimmed(lines[i]);
    if (line.empty()) continue;
    if (line.starts_with("== Program: tessera") || line == "Brute gen:") return true;
    if (line.starts_with("n=") && line.find("k=") != std::string_view::npos &&
        line.find("q=") != std::string_view::npos)
      return true;
    // The length table: "length dimension count" lines.
    const auto numbers = numbersIn(line);
    // The loop returns on the first non-blank line, so only that line decides: "7 4 16" counts, "7
    // 4" does not. If the first 12 lines are all blank, the result is false.
    return numbers && numbers->size() == 3;
  }
  return false;
}

// Length 7, dimension 4 over GF(2) gives [7,4;2].
std::string recordShape(const CodeRecord& record) {
  return "[" + std::to_string(record.length) + "," + std::to_string(record.dimension) + ";" +
         std::to_string(record.q) + "]";
}

}  // namespace tessera::referee
