// Reading the result files of a run back: the main file (records
// "?k n q number" with k rows of entries) and the h file (records
// "?m length q count total", every dimension). The reader never trusts the
// file: every truncated or malformed record, a missing or inconsistent RES
// line and a gap in the record numbers becomes a one-line problem, and only
// complete, well-formed records are handed on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/bounded_file.h"
#include "referee/finite_field.h"

namespace tessera::referee {

using Row = std::vector<Element>;
using Matrix = std::vector<Row>;

// Main: four numbers after "?"; H: five. Any: take the kind of the first record.
enum class RecordKind { Any, Main, H };

// The largest records the program writes.
inline constexpr int kMaxRecordDimension = 19;
inline constexpr int kMaxRecordLength = 799;

struct CodeRecord {
  int line = 0;  // line of the "?" header, counted from 1
  int dimension = 0;
  int length = 0;
  int q = 0;
  long number = 0;  // main file: running number; h file: number within its dimension
  long total = 0;   // h file: running number over all dimensions
  Matrix rows;      // dimension rows of length entries
};

struct FileProblem {
  int line = 0;  // 0 when the problem concerns the file as a whole
  std::string reason;
};

// A line of the file's header (everything before the first record, blank
// lines too) or a provenance line ("== ...") after the RES line.
struct HeaderLine {
  int line = 0;
  std::string text;
};

struct ResultFile {
  RecordKind kind = RecordKind::Any;
  std::vector<HeaderLine> headerLines;
  int headerDimension = 0;  // the "k=" of the header, 0 when absent
  int recordHeaders = 0;    // "?" lines seen, well-formed or not
  std::vector<CodeRecord> records;
  std::vector<FileProblem> problems;
  bool hasSummary = false;
  int summaryLine = 0;
  std::vector<long> summaryCounts;  // the RES line: total, then one count per dimension
};

// The most of a result file a reader takes in: the longest line the program
// writes is a few kilobytes, and the parsed records take several times the
// text.
inline constexpr TextLimits kResultFileLimits{std::size_t{2} << 30, std::size_t{1} << 20};

ResultFile parseResultFile(std::string_view text, RecordKind expected);
// A file that cannot be read (missing, not a regular file, beyond
// kResultFileLimits) gives a result with one problem.
ResultFile readResultFile(const std::filesystem::path& path, RecordKind expected);

// Whether a file beginning with `head` is a result file of a run (main, h
// or length table), so that nothing but a run replaces it unasked.
bool startsLikeResultFile(std::string_view head);

// "[n,k;q]" for messages.
std::string recordShape(const CodeRecord& record);

}  // namespace tessera::referee
