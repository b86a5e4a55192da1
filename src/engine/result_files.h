// The result files of a run: the main file with the codes of full dimension,
// the h file with every accepted code, and the table of codes by length and
// dimension; with the counters they report.
//
// A run writes into files named "<final name>.partial" beside the final ones
// and renames them onto the final names only once it has completed, so that
// a failed or interrupted run never touches the results of an earlier
// complete run, and its own incomplete output says what it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/provenance.h"
#include "generation/run_failure.h"
#include "generation/run_parameters.h"
#include "records/limits.h"
#include "records/zeroed_table.h"

namespace tessera {

inline constexpr const char* kPartialSuffix = ".partial";

// Lengths 1..800, dimensions 1..20 of the length table.
inline constexpr int kTableLengths = kMaxPositions;
inline constexpr int kTableDimensions = kMaxRows;

struct ResultFileNames {
  std::string main;
  std::string h;
  std::string lengthTable;
};

// n_k_d.q after `prefix` (a directory with its separator, or empty), with "b"
// for a brute generation (whose n is the operator's n, the raised length
// minus k).
ResultFileNames resultFileNames(const RunParameters& p, const std::string& prefix = "");
// The directory a prefix names, without its separator (empty: the working
// directory).
std::string directoryOfPrefix(const std::string& prefix);

// The header both files start with.
void writeResultHeader(std::FILE* file, const RunParameters& p);

// The character of an entry: 0-9, then A-F for 10-15.
char entryCharacter(std::int32_t value);

// The totals after the overall count: dimensions startDimension..k, or 2..k.
int firstSummaryDimension(const RunParameters& p);

// The summary "\n RES <total>  <counts>" of a run with these counts:
// perDimension[0] all codes, perDimension[m] those of dimension m = 1..k.
std::string summaryItemsOf(const RunParameters& p, const std::int64_t* perDimension);
// The same without its leading line break and the blanks around it.
std::string summaryLineOf(const std::string& summaryItems);

// One entry of the length table.
struct LengthCount {
  int length;
  int dimension;
  std::int64_t count;
};

// Which record files a run writes. The h file of a large run holds every
// code of every dimension (hundreds of gigabytes for the frontier runs);
// without it, or without any record file, the counts per dimension, the
// length table and the summary still cover every dimension.
enum class RecordFiles { mainAndH, mainOnly, none };

// Who makes the renames of complete() durable: complete() itself, by
// syncing the directory, or the caller, which writes a file of its own into
// the same directory afterwards and syncs the directory once for all.
enum class RenameSync { directory, byCaller };

class ResultFiles {
 public:
  // File failures go to `failure`, which stops the run.
  ResultFiles(const RunParameters& parameters, const std::string& prefix, RunFailure& failure,
              RecordFiles records = RecordFiles::mainAndH);
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  const ResultFileNames& names() const { return names_; }
  // The partial names the run writes to until it completes.
  ResultFileNames partialNames() const;

  // Opens the h file, then the main file, each with its header and the
  // provenance lines. False (and the run stopped) when one cannot be opened
  // or written.
  bool open(const RunProvenance& provenance = RunProvenance());

  // Writers of an accepted code, given the generator rows and the run state.
  // writeMainRecord only for codes of dimension k.
  void writeMainRecord(const std::int32_t rows[][kMaxPositions], const RunState& state);
  void writeHRecord(const std::int32_t rows[][kMaxPositions], const RunState& state);

  // Appends the summary to both files, closes them, writes the length table
  // and renames all three onto their final names. False (nothing renamed)
  // when a file failed. A record file the run does not write is neither
  // made nor touched: one of an earlier run under the same name stays.
  bool complete(double seconds, RenameSync sync = RenameSync::directory);
  // Closes what is open and leaves the partial files as they are.
  void abandon();

  // The summary line as the console shows it: "\n RES <total>  <counts>".
  std::string summaryItems() const;

  std::int64_t fullDimensionCodes() const { return fullDimensionCodes_; }
  // [m] for m = 1..k: codes of dimension m in the h file; [0]: all of them.
  std::int64_t acceptedCodes(int dimension) const { return perDimension_[dimension]; }
  std::int64_t totalAccepted() const { return perDimension_[0]; }
  std::vector<LengthCount> lengthTable() const;

 private:
  // Entries first..last of one generator row as characters, with the newline.
  void writeEntryLine(std::FILE* file, const std::int32_t* row, int first, int last);
  bool writeLengthTable(const std::string& path, const std::string& trailer);
  bool closeWithSummary(std::FILE*& file, const std::string& path, double seconds,
                        const std::string& trailer);

  RunParameters parameters_;
  ResultFileNames names_;
  std::string directory_;  // synced once the files are renamed into it
  RunFailure& failure_;
  RecordFiles records_;
  std::string provenanceHeader_;
  std::chrono::steady_clock::time_point wallStart_;
  std::FILE* mainFile_ = nullptr;
  std::FILE* hFile_ = nullptr;
  std::int64_t fullDimensionCodes_ = 0;
  std::int64_t perDimension_[kMaxRows + 1] = {};
  // [length][m]: codes of dimension m and that length, as zeroed pages (a
  // run touches a few of them); lengths up to longestLength_ occur.
  struct LengthCounts {
    std::int64_t count[kTableLengths + 1][kTableDimensions + 1];
  };
  ZeroedTable<LengthCounts> lengthCounts_ = makeZeroed<LengthCounts>();
  int longestLength_ = 0;
  char lineBuffer_[kMaxPositions + 2] = {};  // one row of entries and its newline
};

}  // namespace tessera
