// The record types that hold every matrix, codeword list and work array.
//
// Each record carries its sizes in use (n, rows), its capacities (nCap,
// rowsCap) and its storage state `mem` (StorageState).
// Rows 0..rows exist; byte and word rows are addressed from -1 so that
// entries -1 and 0 are spare per-row slots for their users. Integer rows hold
// entries 0..nCap. Records are plain values: create and ensure return the
// updated copy, and capacities only ever grow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera {

using Byte = unsigned char;
using Word = std::uint64_t;

// What a record's memory is.
enum class StorageState {
  none,         // no storage
  ownsRows,     // the record owns its pointer arrays and every row they point to
  borrowsRows,  // the record owns only its pointer arrays (the list types)
};
inline constexpr StorageState kNoStorage = StorageState::none;
inline constexpr StorageState kOwnsRows = StorageState::ownsRows;
inline constexpr StorageState kBorrowsRows = StorageState::borrowsRows;

// Whether the last ensure of an IntMatrix allocated its rows anew (their
// contents are to be built) or kept them.
enum class RowsAge { fresh, reused };
inline constexpr RowsAge kFreshStorage = RowsAge::fresh;
inline constexpr RowsAge kReusedStorage = RowsAge::reused;

struct ByteMatrix {
  int n = 0;        // columns in use
  int rows = 0;     // last row in use
  int nCap = 0;     // column capacity of every row
  int rowsCap = 0;  // last allocated row
  int dim = 0;      // dimension of the code the matrix describes
  int d = 0;        // minimum distance the distance check compares against
  int q = 0;        // field size
  StorageState mem = kNoStorage;
  Byte** a = nullptr;  // rows addressed -1..nCap
};

struct PackedMatrix {
  int n = 0;  // 64-bit words per row in use
  int rows = 0;
  int nCap = 0;
  int rowsCap = 0;
  int dim = 0;
  int q = 0;
  StorageState mem = kNoStorage;
  Word** b = nullptr;  // plane-b rows, words -1..nCap
  Word** a = nullptr;  // plane-a rows, words -1..nCap
};

struct IntMatrix {
  int n = 0;
  int rows = 0;
  int nCap = 0;
  int rowsCap = 0;
  RowsAge fresh = kReusedStorage;  // kFreshStorage after a new allocation
  int q = 0;
  StorageState mem = kNoStorage;
  int** a = nullptr;  // rows of entries 0..nCap
};

struct ByteRowList {
  int n = 0;
  int rows = 0;
  int nCap = 0;
  int rowsCap = 0;
  int q = 0;
  StorageState mem = kNoStorage;
  Byte** a = nullptr;
};

struct PackedRowList {
  int n = 0;
  int rows = 0;
  int nCap = 0;
  int rowsCap = 0;
  int q = 0;
  StorageState mem = kNoStorage;
  Word** b = nullptr;
  Word** a = nullptr;
};

// count + 1 records addressed -1..count-1: `slots` points at slot 0, and slot
// -1 is a header slot created and released like the others.
template <typename Record>
struct RecordArray {
  Record* slots = nullptr;
  int allocated = 0;  // 1 while the records exist
  int requested = 0;  // slots asked for by the last ensure
  int count = 0;      // slots allocated
  Record& operator[](int s) { return slots[s]; }
  const Record& operator[](int s) const { return slots[s]; }
};
using ByteMatrixArray = RecordArray<ByteMatrix>;
using PackedMatrixArray = RecordArray<PackedMatrix>;

// Zeroed storage for `count` items of `size` bytes, asked for `attempts`
// times before giving up with a null pointer.
void* allocateZeroed(std::size_t count, std::size_t size, int attempts = 2);

// Row storage. Each allocation is tried twice before the failure is reported.
Byte* allocateByteRow(int capacity);
void releaseByteRow(Byte*& row);
Word* allocateWordRow(int capacity);
void releaseWordRow(Word* row);
int* allocateIntRow(int capacity);
void releaseIntRow(int* row);
std::uint64_t* allocateCountArray(int capacity);

ByteMatrix createByteMatrix(ByteMatrix c, int rows, int n, int q);
ByteMatrix ensureByteMatrix(ByteMatrix c, int rows, int n, int q);
ByteMatrix releaseByteMatrix(ByteMatrix c);

PackedMatrix createPackedMatrix(PackedMatrix c, int rows, int n, int q);
PackedMatrix ensurePackedMatrix(PackedMatrix c, int rows, int n, int q);
PackedMatrix releasePackedMatrix(PackedMatrix c);

IntMatrix createIntMatrix(IntMatrix c, int rows, int n, int q);
IntMatrix ensureIntMatrix(IntMatrix c, int rows, int n, int q);
IntMatrix releaseIntMatrix(IntMatrix c);

ByteRowList createByteRowList(ByteRowList c, int rows, int n, int q);
ByteRowList ensureByteRowList(ByteRowList c, int rows, int n, int q);
ByteRowList releaseByteRowList(ByteRowList c);

PackedRowList createPackedRowList(PackedRowList c, int rows, int n, int q);
PackedRowList ensurePackedRowList(PackedRowList c, int rows, int n, int q);
PackedRowList releasePackedRowList(PackedRowList c);

// The record arrays: ensure keeps the records while they are large enough
// and count does not exceed the slots allocated (resetting n, rows, q and dim
// of slots -1..count-1), else creates them anew; release frees every slot.
void ensureRecordArray(ByteMatrixArray& array, int rows, int n, int q, int count);
void releaseRecordArray(ByteMatrixArray& array);
void ensureRecordArray(PackedMatrixArray& array, int rows, int words, int q, int count);
void releaseRecordArray(PackedMatrixArray& array);

// Row steps by which the two codeword stores grow.
inline constexpr int kByteStoreStep = 10000;
inline constexpr int kPackedStoreStep = 100;

// Grows a codeword store so that it has a row for each of `wordCount` words;
// old rows keep their addresses and contents.
ByteMatrix growByteStore(ByteMatrix store, std::uint64_t wordCount);
PackedMatrix growPackedStore(PackedMatrix store, std::uint64_t wordCount);

}  // namespace tessera
