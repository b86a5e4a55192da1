/*
 * Drives one generation run. beginRun clears the failure flag and the counters, starts the clock,
 * relaxes the restrictions of a brute generation, opens the result files, and writes the seeds.
 * The extension search runs only when all of that succeeded, and finishRun follows in every case
 * to close the files and report.
 */
#include "control/run_driver.h"

#include <cstdio>

#include "control/data_directory.h"
#include "control/result_files.h"
#include "control/run_clock.h"
#include "control/run_failure.h"
#include "control/run_parameters.h"
#include "control/seed_file.h"
#include "generation/code_store.h"
#include "generation/candidate.h"
#include "generation/extension.h"

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;

// A brute generation tests no dual distance and lets every class grow.
void relaxBruteRestrictions(RunParameters& p) {
  p.dualDistance = 1;
  runState.dualDistance = 1;
  // Every entry is set, indices 0 and 1 included.
  for (int i = 0; i < kDimensionTableSize; ++i) p.maxProportional[i] = kNoProportionalLimit;
}
}  // namespace

void setStorePath() { hashFilePaths[0] = dataDirectory + kStoreFileName; }

bool beginRun() {
  RunParameters& p = runParameters;
  clearRunFailure();
  clearResultCounters();
  hashFileCount = 1;
  startTick = processorMilliseconds();
  progressTick = startTick;
  // Done before the files are opened, so the headers show the relaxed dual distance and limits.
  if (p.bruteMode == 1) relaxBruteRestrictions(p);
  if (!openResultFiles(p)) return false;
  setStorePath();
  return writeSeeds(p);
}

void finishRun() {
  const RunParameters& p = runParameters;
  const double seconds = (processorMilliseconds() - startTick) / kMillisecondsPerSecond;
  const bool closed = closeResultFiles(seconds, p);
  // The length table is written only when both files closed and no failure occurred.
  if (closed && !runFailed()) writeLengthTable(resultNames.lengthTable);
  if (runFailed()) {
    std::printf("\n Run stopped: a file could not be used, the results are incomplete.\n");
    return;
  }
  printSummary(seconds, p);
}

void runGeneration() {
  if (beginRun()) {
    if (runState.k == 1) writeDimensionOneCodes();
    extendDimension(1);
  }
  finishRun();
}
