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

#include "referee/finite_field.h"

namespace referee {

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

struct ResultFile {
  RecordKind kind = RecordKind::Any;
  int headerDimension = 0;  // the "k=" of the header, 0 when absent
  int recordHeaders = 0;    // "?" lines seen, well-formed or not
  std::vector<CodeRecord> records;
  std::vector<FileProblem> problems;
  bool hasSummary = false;
  int summaryLine = 0;
  std::vector<long> summaryCounts;  // the RES line: total, then one count per dimension
};

ResultFile parseResultFile(std::string_view text, RecordKind expected);
// A file that cannot be read gives a result with one problem.
ResultFile readResultFile(const std::filesystem::path& path, RecordKind expected);

// "[n,k;q]" for messages.
std::string recordShape(const CodeRecord& record);

}  // namespace referee
