/*
 * Allocates and frees matrix records made of zeroed rows behind pointer arrays, and keeps arrays
 * of such records in RecordArray values owned by the caller. Each record type has create, ensure
 * and release: ensure keeps storage that fits and otherwise releases and recreates it, and release
 * returns the record to the no-storage state. Row lists only borrow rows, which lets the store
 * growers move rows into a longer pointer array. A RecordArray's slots start at index -1, and its
 * count, requested and allocated fields decide what ensure reuses and what release frees. An
 * allocation that fails after all its attempts ends in failCheck.
 */
#include "records/matrix_records.h"

#include <cstdlib>
#include <utility>

#include "records/checks.h"

namespace tessera {

namespace {

constexpr const char* kModule = "cons_str";
constexpr const char* kOwnedStateText = "!((1==c.mem)||(0==c.mem))";
constexpr const char* kBorrowedStateText = "!((3==c.mem)||(0==c.mem))";

template <typename T>
T** allocatePointerArray(int rows, int line, const char* text) {
  auto** p = static_cast<T**>(allocateZeroed(static_cast<std::size_t>(rows) + 1, sizeof(T*)));
  if (p == nullptr) failCheck(kModule, line, text);
  return p;
}

// Both predicates accept the no-storage state, so a record that was never created passes either
// check.
bool isOwnedState(StorageState mem) { return mem == kNoStorage || mem == kOwnsRows; }
bool isBorrowedState(StorageState mem) { return mem == kNoStorage || mem == kBorrowsRows; }

}  // namespace

// A transient failure gets another chance.
void* allocateZeroed(std::size_t count, std::size_t size, int attempts) {
  void* p = nullptr;
  // Stops at the first success. With attempts 0 or less, calloc is never called and the result is
  // null.
  for (int i = 0; i < attempts && p == nullptr; ++i) p = std::calloc(count, size);
  return p;
}

// ---- row storage ---------------------------------------------------------

Byte* allocateByteRow(int capacity) {
  // capacity+2 bytes returned one past the start, so indices -1..capacity are usable, and release
  // frees row-1.
  auto* r = static_cast<Byte*>(allocateZeroed(static_cast<std::size_t>(capacity) + 2, 1));
  if (r == nullptr) failCheck(kModule, 922, "r==NULL");
  return r + 1;
}

// The caller's pointer is set to null after the free, so the record's slot does not keep a freed
// address.
void releaseByteRow(Byte*& row) {
  if (row == nullptr) failCheck(kModule, 930, "NULL==&(r[-1])");
  std::free(row - 1);
  row = nullptr;
}

Word* allocateWordRow(int capacity) {
  auto* r =
      static_cast<Word*>(allocateZeroed(static_cast<std::size_t>(capacity) + 2, sizeof(Word)));
  if (r == nullptr) failCheck(kModule, 310, "NULL==r");
  return r + 1;
}

void releaseWordRow(Word* row) {
  if (row == nullptr) failCheck(kModule, 316, "NULL==&(r[-1])");
  std::free(row - 1);
}

int* allocateIntRow(int capacity) {
  // Int rows are not shifted: indices 0..capacity, freed exactly as returned.
  auto* r = static_cast<int*>(allocateZeroed(static_cast<std::size_t>(capacity) + 1, sizeof(int)));
  if (r == nullptr) failCheck(kModule, 191, "NULL==r");
  return r;
}

void releaseIntRow(int* row) {
  if (row == nullptr) failCheck(kModule, 196, "NULL==r");
  std::free(row);
}

std::uint64_t* allocateCountArray(int capacity) {
  auto* r = static_cast<std::uint64_t*>(
      allocateZeroed(static_cast<std::size_t>(capacity) + 1, sizeof(std::uint64_t)));
  if (r == nullptr) failCheck(kModule, 509, "NULL==r");
  return r;
}

// ---- ByteMatrix ----------------------------------------------------------

ByteMatrix createByteMatrix(ByteMatrix c, int rows, int n, int q) {
  // c must hold no storage on entry, since its pointers are overwritten. The caps are set to
  // exactly the asked sizes.
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  c.a = allocatePointerArray<Byte>(rows, 953, "c.a==NULL");
  for (int i = 0; i <= rows; ++i) c.a[i] = allocateByteRow(n);
  c.mem = kOwnsRows;
  return c;
}

ByteMatrix ensureByteMatrix(ByteMatrix c, int rows, int n, int q) {
  // A record in any other state is fatal here; the packed and int ensures return such a record
  // unchanged.
  if (!isOwnedState(c.mem)) failCheck(kModule, 964, kOwnedStateText);
  c.rows = rows;
  c.q = q;
  c.n = n;
  if (c.mem == kOwnsRows) {
    // Reuse needs both sizes to fit. Example: caps 10 rows by 50, asking 12 by 40, recreates at 12
    // by 40, so nCap falls to 40.
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releaseByteMatrix(c);
  }
  return createByteMatrix(c, rows, n, q);
}

ByteMatrix releaseByteMatrix(ByteMatrix c) {
  if (!isOwnedState(c.mem)) failCheck(kModule, 986, kOwnedStateText);
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 998, "NULL==c.a");
  // The loop runs to rowsCap, because rows beyond the logical count were allocated too.
  for (int i = 0; i <= c.rowsCap; ++i) releaseByteRow(c.a[i]);
  std::free(c.a);
  c.a = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- PackedMatrix --------------------------------------------------------

PackedMatrix createPackedMatrix(PackedMatrix c, int rows, int n, int q) {
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  c.a = allocatePointerArray<Word>(rows, 339, "c.a==NULL");
  c.b = allocatePointerArray<Word>(rows, 347, "c.b==NULL");
  for (int i = 0; i <= rows; ++i) {
    c.a[i] = allocateWordRow(n);
    c.b[i] = allocateWordRow(n);
  }
  c.mem = kOwnsRows;
  return c;
}

PackedMatrix ensurePackedMatrix(PackedMatrix c, int rows, int n, int q) {
  // q is written only when the storage is recreated; kept storage keeps its earlier q.
  if (!isOwnedState(c.mem)) return c;
  c.rows = rows;
  c.n = n;
  if (c.mem == kOwnsRows) {
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releasePackedMatrix(c);
  }
  return createPackedMatrix(c, rows, n, q);
}

PackedMatrix releasePackedMatrix(PackedMatrix c) {
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 376, "NULL==c.a");
  if (c.b == nullptr) failCheck(kModule, 377, "NULL==c.b");
  for (int i = 0; i <= c.rowsCap; ++i) releaseWordRow(c.a[i]);
  for (int i = 0; i <= c.rowsCap; ++i) releaseWordRow(c.b[i]);
  std::free(c.a);
  std::free(c.b);
  c.a = c.b = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- IntMatrix -----------------------------------------------------------

IntMatrix createIntMatrix(IntMatrix c, int rows, int n, int q) {
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  c.a = allocatePointerArray<int>(rows, 221, "c.a==NULL");
  for (int i = 0; i <= rows; ++i) c.a[i] = allocateIntRow(n);
  c.mem = kOwnsRows;
  // Marks calloc-zeroed rows. Ensure marks kept storage as reused, since it may hold earlier
  // values.
  c.fresh = kFreshStorage;
  return c;
}

IntMatrix ensureIntMatrix(IntMatrix c, int rows, int n, int q) {
  if (!isOwnedState(c.mem)) return c;
  c.rows = rows;
  c.n = n;
  c.fresh = kReusedStorage;
  if (c.mem == kOwnsRows) {
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releaseIntMatrix(c);
  }
  return createIntMatrix(c, rows, n, q);
}

IntMatrix releaseIntMatrix(IntMatrix c) {
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 263, "NULL==c.a");
  for (int i = 0; i <= c.rowsCap; ++i) releaseIntRow(c.a[i]);
  std::free(c.a);
  c.a = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- ByteRowList ---------------------------------------------------------

ByteRowList createByteRowList(ByteRowList c, int rows, int n, int q) {
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  // Only the pointer array is made; the caller fills it with rows owned by another record.
  c.a = allocatePointerArray<Byte>(rows, 1023, "c.a==NULL");
  c.mem = kBorrowsRows;
  return c;
}

ByteRowList ensureByteRowList(ByteRowList c, int rows, int n, int q) {
  if (!isBorrowedState(c.mem)) failCheck(kModule, 1051, kBorrowedStateText);
  c.rows = rows;
  c.n = n;
  c.q = q;
  if (c.mem == kBorrowsRows) {
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releaseByteRowList(c);
  }
  return createByteRowList(c, rows, n, q);
}

ByteRowList releaseByteRowList(ByteRowList c) {
  if (!isBorrowedState(c.mem)) failCheck(kModule, 1032, kBorrowedStateText);
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 1039, "NULL==c.a");
  // Frees the pointer array alone; the borrowed rows stay with their owner.
  std::free(c.a);
  c.a = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- PackedRowList -------------------------------------------------------

PackedRowList createPackedRowList(PackedRowList c, int rows, int n, int q) {
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  c.a = allocatePointerArray<Word>(rows, 415, "c.a==NULL");
  c.b = allocatePointerArray<Word>(rows, 419, "c.b==NULL");
  c.mem = kBorrowsRows;
  return c;
}

PackedRowList ensurePackedRowList(PackedRowList c, int rows, int n, int q) {
  if (!isBorrowedState(c.mem)) failCheck(kModule, 450, kBorrowedStateText);
  c.rows = rows;
  c.n = n;
  if (c.mem == kBorrowsRows) {
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releasePackedRowList(c);
  }
  return createPackedRowList(c, rows, n, q);
}

PackedRowList releasePackedRowList(PackedRowList c) {
  if (!isBorrowedState(c.mem)) failCheck(kModule, 428, kBorrowedStateText);
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 435, "NULL==c.a");
  std::free(c.a);
  if (c.b == nullptr) failCheck(kModule, 439, "NULL==c.b");
  std::free(c.b);
  c.a = c.b = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- record arrays ---------------------------------------------------------

namespace {

// What differs between the two arrays: the record type's own operations and
// the lines and texts of their checks.
struct ByteArrayKind {
  // The two Kind types supply the record's create and release and the values passed to failCheck,
  // so one template serves both arrays.
  static constexpr int kCreateLine = 1081;
  static constexpr const char* kCreateText = "NULL==mata";
  static constexpr int kReleaseLine = 1147;
  static ByteMatrix create(int rows, int n, int q) {
    return createByteMatrix(ByteMatrix{}, rows, n, q);
  }
  static ByteMatrix release(const ByteMatrix& c) { return releaseByteMatrix(c); }
};

struct PackedArrayKind {
  static constexpr int kCreateLine = 1167;
  static constexpr const char* kCreateText = "NULL==mataw";
  static constexpr int kReleaseLine = 1231;
  static PackedMatrix create(int rows, int n, int q) {
    return createPackedMatrix(PackedMatrix{}, rows, n, q);
  }
  static PackedMatrix release(const PackedMatrix& c) { return releasePackedMatrix(c); }
};

template <typename Kind, typename Record>
void createArray(RecordArray<Record>& array, int rows, int n, int q, int count) {
  // count+1 records, each with its own storage of the same size. slots points one past the start,
  // so index -1 is a valid slot.
  auto* records =
      static_cast<Record*>(allocateZeroed(static_cast<std::size_t>(count) + 1, sizeof(Record)));
  if (records == nullptr) failCheck(kModule, Kind::kCreateLine, Kind::kCreateText);
  for (int s = 0; s <= count; ++s) records[s] = Kind::create(rows, n, q);
  array.slots = records + 1;
  // requested and count start equal. A later smaller ensure lowers only requested, so release
  // still walks every slot that was made.
  array.requested = array.count = count;
  array.allocated = 1;
}

template <typename Kind, typename Record>
void releaseArray(RecordArray<Record>& array) {
  // The allocated flag, not the slots pointer, decides whether anything is freed.
  if (array.allocated == 0) return;
  if (array.slots == nullptr) failCheck(kModule, Kind::kReleaseLine, "NULL==&(c[-1])");
  for (int s = -1; s < array.count; ++s) {
    // Records that already have no storage are skipped, so none is released twice.
    if (array[s].mem != kNoStorage) array[s] = Kind::release(array[s]);
  }
  std::free(array.slots - 1);
  array.slots = nullptr;
  array.allocated = 0;
}

template <typename Kind, typename Record>
void ensureArray(RecordArray<Record>& array, int rows, int n, int q, int count) {
  array.requested = count;
  if (array.allocated == 0) return createArray<Kind>(array, rows, n, q, count);
  const Record& any = array[-1];  // every slot has the same capacities
  // Larger sizes or a larger count recreate the whole array at the new sizes. Example: count 5
  // allocated, ask for 3 at the same sizes: storage is kept and only slots -1..1 are updated.
  if (any.nCap < n || any.rowsCap < rows || count > array.count) {
    releaseArray<Kind>(array);
    return createArray<Kind>(array, rows, n, q, count);
  }
  // Slots at count-1 and beyond keep their earlier sizes and storage until the array is released.
  for (int s = -1; s < count; ++s) {
    array[s].n = n;
    array[s].rows = rows;
    array[s].q = q;
    array[s].dim = 0;
  }
}

}  // namespace

// The overload for byte matrices; the one below does the same for packed matrices, whose n is a
// count of words.
void ensureRecordArray(ByteMatrixArray& array, int rows, int n, int q, int count) {
  ensureArray<ByteArrayKind>(array, rows, n, q, count);
}

void releaseRecordArray(ByteMatrixArray& array) { releaseArray<ByteArrayKind>(array); }

void ensureRecordArray(PackedMatrixArray& array, int rows, int words, int q, int count) {
  ensureArray<PackedArrayKind>(array, rows, words, q, count);
}

void releaseRecordArray(PackedMatrixArray& array) { releaseArray<PackedArrayKind>(array); }

// ---- growing the codeword stores ----------------------------------------

ByteMatrix growByteStore(ByteMatrix store, std::uint64_t wordCount) {
  // Grows by at most one step per call, whatever wordCount is. Nothing changes while rowsCap
  // already reaches wordCount.
  if (static_cast<std::uint64_t>(store.rowsCap) >= wordCount) return store;
  const int newCap = store.rowsCap + kByteStoreStep;
  // The new list has newCap+1 pointers. Old rows 0..rowsCap are moved in, and the new rows are
  // allocated at nCap.
  ByteRowList grown = ensureByteRowList(ByteRowList{}, newCap, store.nCap, store.q);
  for (int i = 0; i <= newCap; ++i)
    grown.a[i] = i <= store.rowsCap ? store.a[i] : allocateByteRow(store.nCap);
  // After the swap the store owns the longer array, and releasing grown frees the old array
  // without touching any row.
  std::swap(store.a, grown.a);
  releaseByteRowList(grown);  // frees only the old pointer array
  store.rows += kByteStoreStep;
  store.rowsCap += kByteStoreStep;
  return store;
}

PackedMatrix growPackedStore(PackedMatrix store, std::uint64_t wordCount) {
  // Same as the byte store, but planes a and b are lengthened together, so they always have the
  // same row count.
  if (static_cast<std::uint64_t>(store.rowsCap) >= wordCount) return store;
  const int newCap = store.rowsCap + kPackedStoreStep;
  PackedRowList grown = ensurePackedRowList(PackedRowList{}, newCap, store.nCap, store.q);
  for (int i = 0; i <= newCap; ++i) {
    const bool old = i <= store.rowsCap;
    grown.a[i] = old ? store.a[i] : allocateWordRow(store.nCap);
    grown.b[i] = old ? store.b[i] : allocateWordRow(store.nCap);
  }
  std::swap(store.a, grown.a);
  std::swap(store.b, grown.b);
  releasePackedRowList(grown);
  store.rows += kPackedStoreStep;
  store.rowsCap += kPackedStoreStep;
  return store;
}

}  // namespace tessera
