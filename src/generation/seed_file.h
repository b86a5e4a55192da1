// Dimension 1 of a run: the seed records, one per allowed weight of the first
// row, and the generator rows with their identity part.
#pragma once

#include <cstdio>
#include <string>

namespace tessera {

class Search;
struct ProgressCounters;

// The seed file and its copy in the data directory.
std::string seedFilePath(const Search& search);
std::string seedCopyPath(const Search& search);

// Writes the records of the weight w = t + 1 with z zero entries: the flag-1
// record (t entries 1) and, for q > 2, a flag-0 record for every other way of
// spreading the t nonzero entries over the values 1..q-1. Returns the last
// record number used.
int writeSeedRecords(ProgressCounters& progress, std::FILE* file, int q, int z, int t,
                     int seedCounter);

// Progress counters, generator rows with their identity part and a fresh
// code store: what every start needs. False (and the run stopped) when the
// store's file failed.
bool startAfresh(Search& search);

// What startAfresh does, then the seed file and its copy, which only a start
// at dimension 1 reads. False (and the run stopped) when a file failed.
bool writeSeeds(Search& search);

}  // namespace tessera
