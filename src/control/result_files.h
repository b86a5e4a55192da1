// The result files of a run: the main file with the codes of full dimension,
// the h file with every accepted code, and the table of codes by length and
// dimension; with the counters they report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "control/run_parameters.h"
#include "records/limits.h"

// lengthDimTable[L][m]: codes of dimension m and effective length L written
// to the h file; lengths 1..800, dimensions 1..20.
inline constexpr int kTableLengths = kMaxPositions;
inline constexpr int kTableDimensions = kMaxRows;
extern std::int32_t lengthDimTable[kTableLengths + 1][kTableDimensions + 1];
// resCount[m], m >= 2: codes of dimension m in the h file; resCount[1]: all of them.
extern std::int32_t resCount[kMaxRows + 1];

struct ResultFileNames {
  std::string main;
  std::string h;
  std::string lengthTable;
};

// n_k_d.q in the result directory, with "b" for a brute generation (whose n
// is the operator's n, the raised length minus k).
ResultFileNames resultFileNames(const RunParameters& p);

extern ResultFileNames resultNames;
extern std::FILE* mainResultFile;
extern std::FILE* hResultFile;

// Clears resCount and lengthDimTable.
void clearResultCounters();
// Opens the h file, then the main file, each with its header. False (and
// the run stopped) when one cannot be opened or written.
bool openResultFiles(const RunParameters& p);
void writeResultHeader(std::FILE* file, const RunParameters& p);

// The character of an entry: 0-9, then A-F for 10-15.
char entryCharacter(std::int32_t value);

// Writers of an accepted code, given the generator rows and the run state.
// writeMainRecord only for codes of dimension k.
void writeMainRecord(const std::int32_t rows[][kMaxPositions], const RunState& state);
void writeHRecord(const std::int32_t rows[][kMaxPositions], const RunState& state);

// The totals after resCount[1]: dimensions startDimension..k, or 2..k.
int firstSummaryDimension(const RunParameters& p);
void printSummary(double seconds, const RunParameters& p);
// Appends the summary to both result files and closes them (also after a
// failure, without the summary then).
bool closeResultFiles(double seconds, const RunParameters& p);
bool writeLengthTable(const std::string& path);
