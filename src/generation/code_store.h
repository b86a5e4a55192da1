// The code store: the canonical forms of the codes accepted for the current
// parent, so that a second child with the same form is seen as a duplicate.
// It is a chained hash table; the directory of bucket heads and counts lives
// in memory, the records in the file comp_file of the data directory.
//
// A record at a file offset, native byte order:
//   next        8 bytes  offset of the next record of the bucket, 1 = none
//   rows        4 bytes  rows of the incidence matrix (the code's dimension)
//   columns     4 bytes  columns of the incidence matrix
//   invariants  columns x 4 bytes, only with column values: the low 32 bits
//               of each column's value, in canonical column order
//   rowBytes    rows x ceil(columns / 8) bytes: each canonical row packed one
//               bit per column, the first bytes of its words in memory order
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "records/matrix_records.h"

inline constexpr int kHashTableSize = 555;
inline constexpr int kMaxHashFiles = 1;
// A bucket head or next field with this value points nowhere.
inline constexpr std::uint64_t kNoRecord = 1;
inline constexpr const char* kStoreFileName = "comp_file";

// lookupOrInsert modes: let the hash pick the hash file, or use file 0.
inline constexpr int kHashChoosesFile = 1;
inline constexpr int kFirstHashFile = 3;

extern int hashTableSize;
// Plane a, row = hash file: bucket heads, 1 meaning an empty bucket.
extern PackedMatrix bucketHead;
// Row = hash file: the number of records in each bucket.
extern ByteMatrix bucketCount;

extern int hashFileCount;
extern std::string hashFilePaths[kMaxHashFiles];
extern std::FILE* hashFiles[kMaxHashFiles];
// Per hash file: the offset at which the next record is appended.
extern std::uint64_t fileEnd[kMaxHashFiles];

// The canonical form of one code as the canonical labelling delivers it.
struct CanonicalCode {
  const ByteMatrix* matrix;  // 0/1 incidence matrix, rows 1..rows, columns 1..n
  const int* rowOrder;       // [1..rows]: input row at canonical position r
  const int* columnOrder;    // [1..n]: input column at canonical position c
  std::uint32_t certificate;
  const std::int64_t* columnValues;  // [1..n] per input column; nullptr: no colours
};

// Where a canonical form goes: its hash, hash file and bucket.
struct StoreSlot {
  std::uint64_t hash;
  int file;
  int bucket;
};

// Once at start-up: one directory row of hashTableSize entries in each record.
void allocateStoreDirectory();

// Empties every hash file (created anew, reopened for update) and the
// directory. False when a file could not be made; the run is then stopped.
bool resetStore();

// 1 when the form was not in the store (it is inserted now), 0 when it was
// there already, or when the store file failed (the run is then stopped).
int lookupOrInsert(const CanonicalCode& code, int mode);

// The hash, file and bucket of a form (packs it into the store's scratch
// record as a side effect).
StoreSlot hashCanonicalCode(const CanonicalCode& code, int mode);

// The mixing step of the hash for packed word `word`, index l of canonical
// row r, in wrapping 64-bit arithmetic.
std::uint64_t mixHashWord(std::uint64_t h, std::uint64_t word, int r, int l,
                          std::uint32_t certificate);
