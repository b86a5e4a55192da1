/*
 * Names, opens, fills and finalises the files of one run: the main file of full-dimension codes,
 * the h file of codes of each dimension, and a table of counts by length and dimension.
 * ResultFiles writes everything under partial names. open writes header and provenance, the write
 * methods append records and update counters, and complete adds summary and trailer, syncs and
 * closes, writes the length table, then renames each file to its final name. Any failure is
 * recorded in the shared RunFailure and stops the renames, and abandon or the destructor just
 * closes, so final names appear only after a complete run.
 */
#include "engine/result_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "generation/checked_files.h"
#include "generation/run_failure.h"

namespace tessera {

namespace {
// Each entry is written as a single character: values 0 to 15 map to one digit here, and any other
// value becomes kForeignEntry.
constexpr char kEntryDigits[] = "0123456789ABCDEF";
constexpr int kEntryDigitCount = 16;
// Stands for an entry no field element can have; never a record start "?".
constexpr char kForeignEntry = '*';

bool isBrute(const RunParameters& p) { return p.bruteMode == 1; }

// Positions at the front where every one of rows 1..m is 0.
int leadingZeroPositions(const std::int32_t rows[][kMaxPositions], int m, int length) {
  // Rows are indexed 1..m and positions from 1, hence s + 1; if columns 1 and 2 are zero in every
  // row and column 3 is not, the result is 2, and all-zero rows give length.
  int s = 0;
  for (; s < length; ++s) {
    for (int r = 1; r <= m; ++r) {
      if (rows[r][s + 1] != 0) return s;
    }
  }
  return s;
}

// The separator before "dual distance" is "," on the normal line and " ; " on the brute line, so
// the two headers differ in more than their n.
void writeParameterLine(std::FILE* file, const RunParameters& p, int n, const char* separator) {
  std::fprintf(file,
               " n=%d  k=%d  d=%d q=%d ; divisible by %d  ; self orthogonal %d%sdual distance %d\n",
               n, p.k, p.d, p.q, p.dw, p.selfOrthogonal, separator, p.dualDistance);
}

// On a stream failure after the header, false is returned but the file stays open in `file`, to be
// closed later by abandon.
bool openWithHeader(RunFailure& failure, std::FILE*& file, const std::string& path,
                    const RunParameters& p, const std::string& provenance) {
  file = createFileChecked(failure, path);
  if (file == nullptr) return false;
  writeResultHeader(file, p);
  std::fputs(provenance.c_str(), file);
  return checkStream(failure, file, path);
}

// The steady clock measures wall time unaffected by changes to the system clock.
double wallSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void flushResultFile(RunFailure& failure, std::FILE* file, const std::string& path) {
  if (file == nullptr) return;
  std::fflush(file);
  checkStream(failure, file, path);
}

bool renameChecked(RunFailure& failure, const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  // A failed rename is reported against the destination name.
  failure.reportFileFailure(to, streamFailureReason(nullptr));
  return false;
}

std::string partial(const std::string& name) { return name + kPartialSuffix; }
}  // namespace

std::string directoryOfPrefix(const std::string& prefix) {
  // Only one trailing slash is dropped, and a lone "/" is kept; "res/" becomes "res" while a
  // prefix without a trailing slash is returned unchanged.
  if (prefix.size() > 1 && prefix.back() == '/') return prefix.substr(0, prefix.size() - 1);
  return prefix;
}

ResultFileNames resultFileNames(const RunParameters& p, const std::string& prefix) {
  // Brute names use the requested length and end in "b": a brute block with n = 13, k = 3, d = 4,
  // q = 2 gives 10_3_4.2b, 10_3_4.2bh and 10_3_4.2binf.
  const int n = isBrute(p) ? p.n - p.k : p.n;
  ResultFileNames names;
  names.main = prefix + std::to_string(n) + "_" + std::to_string(p.k) + "_" + std::to_string(p.d) +
               "." + std::to_string(p.q);
  if (isBrute(p)) names.main += "b";
  names.h = names.main + "h";
  names.lengthTable = names.main + "inf";
  return names;
}

// The replacement check regenerates this text and compares it byte for byte with an existing
// file's header, so any change to this layout makes older files look like another classification;
// in brute mode the first parameter line is left empty and the parameters follow "Brute gen:".
void writeResultHeader(std::FILE* file, const RunParameters& p) {
  std::fprintf(file, "\n");
  if (!isBrute(p)) writeParameterLine(file, p, p.n, ",");
  std::fprintf(file, "\n");
  std::fprintf(file, "\n");
  if (isBrute(p)) {
    std::fprintf(file, " Brute gen:\n");
    writeParameterLine(file, p, p.n - p.k, " ; ");
  }
  std::fprintf(file, "   Possible weights: \n");
  const int lastWeight = std::min<int>(p.n, kMaxLength);
  for (int w = 1; w <= lastWeight; ++w) {
    if (p.allowedWeight[w] > 0) std::fprintf(file, " %d", w);
  }
  std::fprintf(file, "\n");
  std::fprintf(file, "\n");
  std::fprintf(file, "   Proportional columns: \n");
  for (int i = 2; i <= p.k; ++i) std::fprintf(file, "%d -> %d ;", i, p.maxProportional[i]);
  std::fprintf(file, "\n");
  std::fprintf(file, "\n");
}

char entryCharacter(std::int32_t value) {
  if (value < 0 || value >= kEntryDigitCount) return kForeignEntry;
  return kEntryDigits[value];
}

// A start dimension of 0 means the summary begins at dimension 2.
int firstSummaryDimension(const RunParameters& p) {
  return p.startDimension != 0 ? p.startDimension : 2;
}

std::string summaryItemsOf(const RunParameters& p, const std::int64_t* perDimension) {
  // perDimension[0] is the total over all dimensions; with counts {5, 0, 2, 3}, k = 3 and start 0,
  // the text is "\n RES 5    2   3 ".
  std::string text = "\n RES " + std::to_string(perDimension[0]) + "  ";
  for (int j = firstSummaryDimension(p); j <= p.k; ++j) {
    // Dimension 1 is never written as accepted codes: its place shows the total.
    const std::int64_t shown = j == 1 ? perDimension[0] : perDimension[j];
    text += "  " + std::to_string(shown) + " ";
  }
  return text;
}

// Strips leading newlines and spaces and trailing spaces, so the example above becomes "RES 5    2
// 3"; text made only of blanks yields an empty line.
std::string summaryLineOf(const std::string& summaryItems) {
  std::string line = summaryItems;
  line.erase(0, line.find_first_not_of('\n'));
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

ResultFiles::ResultFiles(const RunParameters& parameters, const std::string& prefix,
                         RunFailure& failure, RecordFiles records)
    : parameters_(parameters),
      names_(resultFileNames(parameters, prefix)),
      directory_(directoryOfPrefix(prefix)),
      failure_(failure),
      records_(records) {}

// A run destroyed before complete leaves its files closed under their partial names, never
// renamed.
ResultFiles::~ResultFiles() { abandon(); }

ResultFileNames ResultFiles::partialNames() const {
  return {partial(names_.main), partial(names_.h), partial(names_.lengthTable)};
}

// RecordFiles::none opens neither file, mainAndH opens both, any other value only main; the h file
// is opened first and a failure stops before main is opened.
bool ResultFiles::open(const RunProvenance& provenance) {
  const ResultFileNames writing = partialNames();
  provenanceHeader_ = provenanceHeader(parameters_, provenance);
  wallStart_ = std::chrono::steady_clock::now();
  const bool writesH = records_ == RecordFiles::mainAndH;
  const bool writesMain = records_ != RecordFiles::none;
  return (!writesH ||
          openWithHeader(failure_, hFile_, writing.h, parameters_, provenanceHeader_)) &&
         (!writesMain ||
          openWithHeader(failure_, mainFile_, writing.main, parameters_, provenanceHeader_));
}

void ResultFiles::writeMainRecord(const std::int32_t rows[][kMaxPositions], const RunState& state) {
  // The count rises even without a main file, so record numbers match the number of full-dimension
  // codes found; in brute mode columns 1..k are not written, so the record length is currentLength
  // - k.
  ++fullDimensionCodes_;
  if (mainFile_ == nullptr) return;
  const int first = isBrute(parameters_) ? state.k + 1 : 1;
  std::fprintf(mainFile_, "?%d %d %d %lld\n", state.k, state.currentLength - first + 1, state.q,
               static_cast<long long>(fullDimensionCodes_));
  for (int r = 1; r <= state.k; ++r) writeEntryLine(mainFile_, rows[r], first, state.currentLength);
  checkStream(failure_, mainFile_, partial(names_.main));
}

void ResultFiles::writeEntryLine(std::FILE* file, const std::int32_t* row, int first, int last) {
  int used = 0;
  // Each entry is one character, and the whole line, newline included, goes out in a single
  // fwrite.
  for (int c = first; c <= last; ++c) lineBuffer_[used++] = entryCharacter(row[c]);
  lineBuffer_[used++] = '\n';
  std::fwrite(lineBuffer_, 1, used, file);
}

void ResultFiles::writeHRecord(const std::int32_t rows[][kMaxPositions], const RunState& state) {
  const int m = state.currentDimension;
  // Leading all-zero columns are dropped: with currentLength 7 and s = 2, the record has length 5
  // and writes columns 3..7.
  const int s = leadingZeroPositions(rows, m, state.currentLength);
  const int length = state.currentLength - s;
  // Counters update before the null check, so the summary and length table count every code even
  // when no h file is written.
  ++perDimension_[0];
  ++perDimension_[m];
  ++lengthCounts_->count[length][m];
  longestLength_ = std::max(longestLength_, length);
  if (hFile_ == nullptr) return;
  std::fprintf(hFile_, "?%d %d %d %lld %lld\n", m, length, state.q,
               static_cast<long long>(perDimension_[m]), static_cast<long long>(perDimension_[0]));
  for (int r = 1; r <= m; ++r) writeEntryLine(hFile_, rows[r], s + 1, state.currentLength);
  checkStream(failure_, hFile_, partial(names_.h));
}

std::string ResultFiles::summaryItems() const { return summaryItemsOf(parameters_, perDimension_); }

bool ResultFiles::closeWithSummary(std::FILE*& file, const std::string& path, double seconds,
                                   const std::string& trailer) {
  // Summary and trailer are written and synced only while no failure has been recorded; the close
  // below runs either way.
  if (file != nullptr && !failure_.failed()) {
    std::fputs(summaryItems().c_str(), file);
    std::fprintf(file, "\n ==  Elapsed time: %.2fs\n", seconds);
    std::fputs(trailer.c_str(), file);
    syncFileChecked(failure_, file, path);
  }
  return closeFileChecked(failure_, file, path);
}

bool ResultFiles::complete(double seconds, RenameSync sync) {
  const ResultFileNames writing = partialNames();
  // Every code record must have reached its file before either file shows a
  // summary.
  flushResultFile(failure_, hFile_, writing.h);
  flushResultFile(failure_, mainFile_, writing.main);
  const std::string trailer =
      provenanceTrailer(std::time(nullptr), wallSecondsSince(wallStart_), seconds);
  const bool hClosed = closeWithSummary(hFile_, writing.h, seconds, trailer);
  const bool mainClosed = closeWithSummary(mainFile_, writing.main, seconds, trailer);
  // On any failure the files keep their partial names and no length table is written.
  if (!hClosed || !mainClosed || failure_.failed()) return false;
  if (!writeLengthTable(writing.lengthTable, trailer)) return false;
  // The length table last: it is the file that claims the run's counts.
  return (records_ == RecordFiles::none || renameChecked(failure_, writing.main, names_.main)) &&
         (records_ != RecordFiles::mainAndH || renameChecked(failure_, writing.h, names_.h)) &&
         renameChecked(failure_, writing.lengthTable, names_.lengthTable) &&
         (sync == RenameSync::byCaller || syncDirectoryChecked(failure_, directory_));
}

void ResultFiles::abandon() {
  // Closes without checking errors and leaves the partial files in place.
  if (hFile_ != nullptr) std::fclose(hFile_);
  if (mainFile_ != nullptr) std::fclose(mainFile_);
  hFile_ = mainFile_ = nullptr;
}

std::vector<LengthCount> ResultFiles::lengthTable() const {
  std::vector<LengthCount> table;
  // Entries are ordered by length, then dimension, for lengths up to the longest seen; zero counts
  // are skipped.
  for (int length = 1; length <= longestLength_; ++length) {
    for (int m = 1; m <= kTableDimensions; ++m) {
      const std::int64_t count = lengthCounts_->count[length][m];
      if (count != 0) table.push_back({length, m, count});
    }
  }
  return table;
}

bool ResultFiles::writeLengthTable(const std::string& path, const std::string& trailer) {
  std::FILE* file = createFileChecked(failure_, path);
  if (file == nullptr) return false;
  // The table carries the same provenance header as the record files, then one line per nonzero
  // count, then the shared trailer.
  std::fputs(provenanceHeader_.c_str(), file);
  for (const LengthCount& entry : lengthTable()) {
    std::fprintf(file, "   %d     %d      %lld\n", entry.length, entry.dimension,
                 static_cast<long long>(entry.count));
  }
  std::fputs(trailer.c_str(), file);
  syncFileChecked(failure_, file, path);
  return closeFileChecked(failure_, file, path);
}

}  // namespace tessera
