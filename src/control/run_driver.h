// One generation run for the parameters in runParameters and runState.
#pragma once

// The path of the code store file: the data directory followed by comp_file.
void setStorePath();

// Counters, file names, result files with their headers, the store path and
// the seeds of dimension 1. False when a file failed; the run is then stopped
// and finishRun only closes what is open.
bool beginRun();
// Summary on the console and in both result files, the length table, and the
// files closed; after a failed file a one-line notice instead of the summary.
void finishRun();
// beginRun, the extension search from dimension 1, finishRun.
void runGeneration();
