/*
 * Writes the result files of a run and keeps the counts they report. resultFileNames builds the
 * three names, and openResultFiles opens the h file and then the main file, each starting with the
 * same header. While the run goes, writeHRecord and writeMainRecord each append one record per
 * accepted code and bump resCount and lengthDimTable. closeResultFiles then flushes both files,
 * appends the summary unless the run failed, and closes them; writeLengthTable dumps the nonzero
 * counts. clearResultCounters must run before the first record so each run counts from zero.
 */
#include "control/result_files.h"

#include <algorithm>
#include <cstring>

#include "control/checked_files.h"
#include "control/data_directory.h"
#include "control/run_failure.h"

// Index 0 of each axis is never written: lengths and dimensions index the tables directly from 1.
std::int32_t lengthDimTable[kTableLengths + 1][kTableDimensions + 1];
std::int32_t resCount[kMaxRows + 1];
ResultFileNames resultNames;
// Null until openResultFiles; each writer skips its record while its file is null.
std::FILE* mainResultFile = nullptr;
std::FILE* hResultFile = nullptr;

namespace {
constexpr char kEntryDigits[] = "0123456789ABCDEF";
constexpr int kEntryDigitCount = 16;
// Stands for an entry no field element can have; never a record start "?".
constexpr char kForeignEntry = '*';

// One row of entries as characters, with its newline.
char lineBuffer[kMaxPositions + 2];

bool isBrute(const RunParameters& p) { return p.bruteMode == 1; }

// Builds the whole row in lineBuffer so a row costs one fwrite; positions are inclusive, so first
// 3 and last 10 give 8 characters and a newline.
void writeEntryLine(std::FILE* file, const std::int32_t* row, int first, int last) {
  int used = 0;
  for (int c = first; c <= last; ++c) lineBuffer[used++] = entryCharacter(row[c]);
  lineBuffer[used++] = '\n';
  std::fwrite(lineBuffer, 1, used, file);
}

// Positions at the front where every one of rows 1..m is 0.
int leadingZeroPositions(const std::int32_t rows[][kMaxPositions], int m, int length) {
  // Rows and positions are 1-based, so position s is read at index s + 1; with rows whose
  // positions 1 and 2 are all zero the result is 2, and an all-zero block (or m = 0) gives length.
  int s = 0;
  for (; s < length; ++s) {
    for (int r = 1; r <= m; ++r) {
      if (rows[r][s + 1] != 0) return s;
    }
  }
  return s;
}

// The separator goes before the dual distance: "," in the plain header, " ; " in the brute one.
void writeParameterLine(std::FILE* file, const RunParameters& p, int n, const char* separator) {
  std::fprintf(file, " n=%d  k=%d  d=%d q=%d ; divisible by %d  ; self orthogonal %d%sdual distance %d\n",
               n, p.k, p.d, p.q, p.dw, p.selfOrthogonal, separator, p.dualDistance);
}

void writeSummaryItems(std::FILE* file, const RunParameters& p) {
  std::fprintf(file, "\n RES %d  ", resCount[1]);
  for (int j = firstSummaryDimension(p); j <= p.k; ++j) std::fprintf(file, "  %d ", resCount[j]);
}

// The handle goes into the caller's global even when the header write fails, so closeResultFiles
// can still close it.
bool openWithHeader(std::FILE*& file, const std::string& path, const RunParameters& p) {
  file = openFileChecked(path, "w");
  if (file == nullptr) return false;
  writeResultHeader(file, p);
  return checkStream(file, path);
}

void flushResultFile(std::FILE* file, const std::string& path) {
  if (file == nullptr) return;
  std::fflush(file);
  checkStream(file, path);
}

// Closes the file whether or not the summary was written.
bool closeWithSummary(std::FILE*& file, const std::string& path, double seconds,
                      const RunParameters& p, bool withSummary) {
  if (withSummary && file != nullptr) {
    writeSummaryItems(file, p);
    std::fprintf(file, "\n ==  Elapsed time: %.2fs\n", seconds);
  }
  return closeFileChecked(file, path);
}
}  // namespace

ResultFileNames resultFileNames(const RunParameters& p) {
  // A brute run is named by the operator's n: p.n 30, k 6, d 8, q 2 gives resultPrefix +
  // "24_6_8.2b", with "24_6_8.2bh" for the h file and "24_6_8.2binf" for the table.
  const int n = isBrute(p) ? p.n - p.k : p.n;
  ResultFileNames names;
  names.main = resultPrefix + std::to_string(n) + "_" + std::to_string(p.k) + "_" +
               std::to_string(p.d) + "." + std::to_string(p.q);
  if (isBrute(p)) names.main += "b";
  names.h = names.main + "h";
  names.lengthTable = names.main + "inf";
  return names;
}

void clearResultCounters() {
  std::memset(lengthDimTable, 0, sizeof lengthDimTable);
  std::memset(resCount, 0, sizeof resCount);
}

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
  // The weight loop stops at kMaxLength even when p.n is larger.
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

bool openResultFiles(const RunParameters& p) {
  // The && means the main file is not opened when the h file fails.
  resultNames = resultFileNames(p);
  return openWithHeader(hResultFile, resultNames.h, p) &&
         openWithHeader(mainResultFile, resultNames.main, p);
}

char entryCharacter(std::int32_t value) {
  if (value < 0 || value >= kEntryDigitCount) return kForeignEntry;
  return kEntryDigits[value];
}

void writeMainRecord(const std::int32_t rows[][kMaxPositions], const RunState& state) {
  if (mainResultFile == nullptr) return;
  const bool brute = isBrute(runParameters);
  // A brute record leaves out the first k positions: with k 4 and currentLength 20, first is 5 and
  // the record length is 16.
  const int first = brute ? state.k + 1 : 1;
  // Incremented before printing, so the record numbers start at 1.
  ++constructedCodes;
  std::fprintf(mainResultFile, "?%d %d %d %d\n", state.k, state.currentLength - first + 1, state.q,
               constructedCodes);
  for (int r = 1; r <= state.k; ++r) {
    writeEntryLine(mainResultFile, rows[r], first, state.currentLength);
  }
  checkStream(mainResultFile, resultNames.main);
}

void writeHRecord(const std::int32_t rows[][kMaxPositions], const RunState& state) {
  if (hResultFile == nullptr) return;
  const int m = state.currentDimension;
  // Leading columns that are zero in all m rows are dropped: with currentLength 12 and s 2, the
  // record has length 10 and starts at position 3.
  const int s = leadingZeroPositions(rows, m, state.currentLength);
  const int length = state.currentLength - s;
  ++resCount[1];
  ++resCount[m];
  std::fprintf(hResultFile, "?%d %d %d %d %d\n", m, length, state.q, resCount[m], resCount[1]);
  ++lengthDimTable[length][m];
  for (int r = 1; r <= m; ++r) writeEntryLine(hResultFile, rows[r], s + 1, state.currentLength);
  checkStream(hResultFile, resultNames.h);
}

int firstSummaryDimension(const RunParameters& p) {
  return p.startDimension != 0 ? p.startDimension : 2;
}

void printSummary(double seconds, const RunParameters& p) {
  std::printf("\n RES %d  ", resCount[1]);
  for (int j = firstSummaryDimension(p); j <= p.k; ++j) std::printf("  %d ", resCount[j]);
  std::printf("==  Elapsed time: %.2fs\n", seconds);
}

bool closeResultFiles(double seconds, const RunParameters& p) {
  // Every code record must have reached its file before either file shows a
  // summary.
  flushResultFile(hResultFile, resultNames.h);
  flushResultFile(mainResultFile, resultNames.main);
  // Read after both flushes, so a failure reported while flushing also leaves the summaries out.
  const bool complete = !runFailed();
  // Both closes run before their results are combined, so the main file is closed even when
  // closing the h file fails.
  const bool hClosed = closeWithSummary(hResultFile, resultNames.h, seconds, p, complete);
  const bool mainClosed = closeWithSummary(mainResultFile, resultNames.main, seconds, p, complete);
  return hClosed && mainClosed;
}

bool writeLengthTable(const std::string& path) {
  std::FILE* file = openFileChecked(path, "w");
  if (file == nullptr) return false;
  // Only nonzero counts are written, each as one line of length, dimension and count.
  for (int length = 1; length <= kTableLengths; ++length) {
    for (int m = 1; m <= kTableDimensions; ++m) {
      const int count = lengthDimTable[length][m];
      if (count != 0) std::fprintf(file, "   %d     %d      %d\n", length, m, count);
    }
  }
  return closeFileChecked(file, path);
}
