// The code store: the canonical forms of the codes accepted for the current
// parent, so that a second child with the same form is seen as a duplicate.
// It is a chained hash table; the directory of bucket heads and counts lives
// in memory, the records in an image of the file comp_file of the data
// directory. The image is written to the file when the store is flushed (at
// the end of a run, or for a reader of the file), not for every record: a
// parent's records are forgotten at the next parent, and a write, seek and
// truncation per record and per parent made the runs wait on the disk.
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
#include <vector>

#include "records/matrix_records.h"

namespace tessera {

inline constexpr int kHashTableSize = 555;
// A bucket head or next field with this value points nowhere.
inline constexpr std::uint64_t kNoRecord = 1;
inline constexpr const char* kStoreFileName = "comp_file";

// Which hash file lookupOrInsert uses: the one the hash picks, or file 0 (the
// store has one file, so both land in it).
enum class StoreFile { chosenByHash, first };
inline constexpr StoreFile kHashChoosesFile = StoreFile::chosenByHash;
inline constexpr StoreFile kFirstHashFile = StoreFile::first;

class RunFailure;

// The canonical form of one code as the canonical labelling delivers it.
struct CanonicalCode {
  const ByteMatrix* matrix;  // 0/1 incidence matrix, rows 1..rows, columns 1..n
  const int* rowOrder;       // [1..rows]: input row at canonical position r
  const int* columnOrder;    // [1..n]: input column at canonical position c
  std::uint32_t certificate;
  const std::int64_t* columnValues;  // [1..n] per input column; nullptr: no colours
  // The canonical rows already packed, when the caller has them: row r
  // (1..rows) is rowWords words from rowBits + r * rowWords, bit (c - 1) % 64
  // of word (c - 1) / 64 for canonical column c. nullptr: packed here.
  const unsigned long long* rowBits = nullptr;
  int rowWords = 0;
};

// Where a canonical form goes: its hash, hash file and bucket.
struct StoreSlot {
  std::uint64_t hash;
  int file;
  int bucket;
};

// One run's store: the directory of bucket heads and counts, the store file
// and the scratch records a form is packed into. A file failure goes to the
// run's failure record and stops the run.
class CodeStore {
 public:
  CodeStore(std::string path, RunFailure& failure);
  ~CodeStore();
  CodeStore(const CodeStore&) = delete;
  CodeStore& operator=(const CodeStore&) = delete;

  // Empties the store and its directory; the first reset creates the store
  // file, a later one empties it when it holds flushed records. False when the
  // file could not be made or emptied; the run is then stopped.
  bool reset();

  // 1 when the form was not in the store (it is inserted now), 0 when it was
  // there already, or when the store file failed (the run is then stopped).
  int lookupOrInsert(const CanonicalCode& code, StoreFile file);

  // The hash, file and bucket of a form (packs it into the store's scratch
  // record as a side effect).
  StoreSlot hash(const CanonicalCode& code, StoreFile file);

  const std::string& path() const { return path_; }
  std::uint64_t bucketHead(int bucket) const { return bucketHead_[bucket]; }
  int bucketCount(int bucket) const { return bucketCount_[bucket]; }
  // The offset at which the next record is appended.
  std::uint64_t fileEnd() const { return fileEnd_; }
  // Writes the records into the file, which then holds exactly them. False
  // (the run stopped) when the file cannot be written.
  bool flush();

 private:
  void clearDirectory();
  bool recreateFile();
  void prepareScratch(const CanonicalCode& code);
  void copyCanonicalRow(const CanonicalCode& code, int r);
  bool failStore();
  bool settleFile(std::uint64_t size);
  void appendForm(std::uint64_t& offset);
  bool holdsForm(std::uint64_t offset) const;
  std::uint64_t nextOf(std::uint64_t offset) const;

  std::string path_;
  RunFailure& failure_;
  std::FILE* file_ = nullptr;
  std::uint64_t fileEnd_ = 0;
  // The bytes the file holds since the last flush.
  std::uint64_t flushedBytes_ = 0;
  // The records, bytes 0..fileEnd_ - 1 of the file's image; its capacity is
  // kept from parent to parent.
  std::vector<Byte> image_;
  std::uint64_t bucketHead_[kHashTableSize];
  int bucketCount_[kHashTableSize];
  // Scratch records, grown as needed and reused for every form: one canonical
  // row, its packed form, the record of the form, and a record read back.
  ByteMatrix canonicalRow_;
  PackedMatrix packedRow_;
  ByteMatrix formRecord_;
  int formBytes_ = 0;
};

// The mixing step of the hash for packed word `word`, index l of canonical
// row r, in wrapping 64-bit arithmetic.
std::uint64_t mixHashWord(std::uint64_t h, std::uint64_t word, int r, int l,
                          std::uint32_t certificate);

}  // namespace tessera
