/*
 * Allocates and frees the program's matrix records, each a set of zeroed rows reached through a
 * pointer array. It also keeps the global arrays mata and mataw, with their bookkeeping in dinvar.
 * Each record type has create, ensure and release: ensure keeps storage that is large enough and
 * otherwise releases and recreates it, and release frees everything and leaves the record with no
 * storage. Row lists only borrow rows, and the store growers use one to move existing rows into a
 * longer pointer array. An allocation that fails on its second try ends in failCheck.
 */
#include "records/cons_str.h"

#include <cstdlib>
#include <utility>

#include "records/checks.h"

// Points one past the first record, so mata[-1] is a usable slot. It is null until created and is
// set back to null by resetMatrixArrays.
ByteMatrix* mata = nullptr;
PackedMatrix* mataw = nullptr;
// Shared book for both arrays: the count asked for last, the count actually allocated, and a flag
// telling whether each array exists. The release functions go by the flag, not by the pointer.
MatrixArrayBook dinvar;

namespace {

constexpr const char* kModule = "cons_str";
// The condition texts reported when a record is found in a state its functions do not accept.
constexpr const char* kOwnedStateText = "!((1==c.mem)||(0==c.mem))";
constexpr const char* kBorrowedStateText = "!((3==c.mem)||(0==c.mem))";

// Zeroed storage, tried twice: a transient failure gets one more chance.
void* allocateTwice(std::size_t count, std::size_t size) {
  void* p = std::calloc(count, size);
  if (p == nullptr) p = std::calloc(count, size);
  return p;
}

template <typename T>
T** allocatePointerArray(int rows, int line, const char* text) {
  // rows+1 pointers, so indices 0..rows are valid: asking for 5 rows gives 6 entries.
  auto** p = static_cast<T**>(allocateTwice(static_cast<std::size_t>(rows) + 1, sizeof(T*)));
  if (p == nullptr) failCheck(kModule, line, text);
  return p;
}

// Both predicates accept the no-storage state, so a record that was never created passes either
// check.
bool isOwnedState(int mem) { return mem == kNoStorage || mem == kOwnsRows; }
bool isBorrowedState(int mem) { return mem == kNoStorage || mem == kBorrowsRows; }

}  // namespace

// ---- row storage ---------------------------------------------------------

Byte* allocateByteRow(int capacity) {
  // Allocates capacity+2 bytes and returns a pointer one past the start, so indices -1..capacity
  // are usable. Example: capacity 10 gives 12 bytes at indices -1..10. Release must get this
  // shifted pointer, because it frees row-1.
  auto* r = static_cast<Byte*>(allocateTwice(static_cast<std::size_t>(capacity) + 2, 1));
  if (r == nullptr) failCheck(kModule, 922, "r==NULL");
  return r + 1;
}

// The pointer is taken by reference and set to null, so the record's slot no longer points at
// freed memory.
void releaseByteRow(Byte*& row) {
  if (row == nullptr) failCheck(kModule, 930, "NULL==&(r[-1])");
  std::free(row - 1);
  row = nullptr;
}

Word* allocateWordRow(int capacity) {
  // Same layout as a byte row: indices -1..capacity. Unlike the byte release, releaseWordRow
  // leaves the caller's pointer as it was.
  auto* r = static_cast<Word*>(allocateTwice(static_cast<std::size_t>(capacity) + 2, sizeof(Word)));
  if (r == nullptr) failCheck(kModule, 310, "NULL==r");
  return r + 1;
}

void releaseWordRow(Word* row) {
  if (row == nullptr) failCheck(kModule, 316, "NULL==&(r[-1])");
  std::free(row - 1);
}

int* allocateIntRow(int capacity) {
  // No shift here: capacity+1 entries at indices 0..capacity, freed exactly as returned.
  auto* r = static_cast<int*>(allocateTwice(static_cast<std::size_t>(capacity) + 1, sizeof(int)));
  if (r == nullptr) failCheck(kModule, 191, "NULL==r");
  return r;
}

void releaseIntRow(int* row) {
  if (row == nullptr) failCheck(kModule, 196, "NULL==r");
  std::free(row);
}

// capacity+1 zeroed 64-bit counters, at indices 0..capacity.
std::uint64_t* allocateCountArray(int capacity) {
  auto* r = static_cast<std::uint64_t*>(
      allocateTwice(static_cast<std::size_t>(capacity) + 1, sizeof(std::uint64_t)));
  if (r == nullptr) failCheck(kModule, 509, "NULL==r");
  return r;
}

// ---- ByteMatrix ----------------------------------------------------------

ByteMatrix createByteMatrix(ByteMatrix c, int rows, int n, int q) {
  // c must hold no storage on entry, since its pointers are overwritten; ensure releases first
  // when it recreates. The caps become exactly the asked sizes.
  c.n = c.nCap = n;
  c.rows = c.rowsCap = rows;
  c.q = q;
  c.a = allocatePointerArray<Byte>(rows, 953, "c.a==NULL");
  for (int i = 0; i <= rows; ++i) c.a[i] = allocateByteRow(n);
  c.mem = kOwnsRows;
  return c;
}

ByteMatrix ensureByteMatrix(ByteMatrix c, int rows, int n, int q) {
  // A record in any other state is fatal here, whereas the packed and int versions below hand such
  // a record back untouched.
  if (!isOwnedState(c.mem)) failCheck(kModule, 964, kOwnedStateText);
  // The logical sizes change even when storage is kept, so rows and n may end up below the caps.
  c.rows = rows;
  c.q = q;
  c.n = n;
  if (c.mem == kOwnsRows) {
    // Reuse needs both sizes to fit. Otherwise create sets the caps to the new sizes, which can
    // lower one of them. Example: caps 10 rows by 50, asking 12 by 40, recreates at 12 by 40, so
    // nCap drops to 40.
    if (n <= c.nCap && rows <= c.rowsCap) return c;
    c = releaseByteMatrix(c);
  }
  return createByteMatrix(c, rows, n, q);
}

ByteMatrix releaseByteMatrix(ByteMatrix c) {
  if (!isOwnedState(c.mem)) failCheck(kModule, 986, kOwnedStateText);
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 998, "NULL==c.a");
  // The loop runs to rowsCap, not rows, because every row up to the cap was allocated.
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
  // Any other state comes back unchanged with no check. q is written only when the storage is
  // recreated.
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
  // fresh tells callers whether the rows were just zeroed by calloc. Ensure marks kept storage as
  // reused, since it still holds earlier values, and create marks it fresh again if it recreates.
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
  c.a = allocatePointerArray<Byte>(rows, 1023, "c.a==NULL");
  // Only the pointer array is allocated. Its entries start null and are filled by the caller with
  // rows owned by some other record.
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
  // Frees only the pointer array; the rows it pointed to stay with their owner.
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

// ---- InfoSetState --------------------------------------------------------

namespace {

int matricesWantedFor(int dim, int n, int mode) {
  // Example: n 24 and dim 8 outside single mode give 24/8 + 4 = 7. dim must be nonzero in that
  // case, since n is divided by it.
  return mode == kSingleMatrixMode ? 3 : n / dim + 4;
}

}  // namespace

InfoSetState createInfoSetState(InfoSetState c, int dim, int n, int mode) {
  c.n = n;
  c.dim = dim;
  c.matricesWanted = matricesWantedFor(dim, n, mode);
  c.nCap = n;
  c.dimCap = dim;
  c.rowsCap = c.matricesWanted;
  // The slot array is asked for once only.
  c.a = static_cast<int**>(std::calloc(static_cast<std::size_t>(c.rowsCap) + 1, sizeof(int*)));
  if (c.a == nullptr) failCheck(kModule, 649, "c.a==NULL");
  // rowsCap+1 slots, each an int row of dimCap+1 entries. Aspec and Bspec hold nCap+1 counters, k
  // and lcv hold rowsCap+1 ints, and vecrank holds nCap+1 ints.
  for (int s = 0; s <= c.rowsCap; ++s) c.a[s] = allocateIntRow(c.dimCap);
  c.Aspec = allocateCountArray(c.nCap);
  c.Bspec = allocateCountArray(c.nCap);
  c.k = allocateIntRow(c.rowsCap);
  c.lcv = allocateIntRow(c.rowsCap);
  c.vecrank = allocateIntRow(c.nCap);
  c.mem = kOwnsRows;
  return c;
}

InfoSetState ensureInfoSetState(InfoSetState c, int dim, int n, int mode) {
  if (!isOwnedState(c.mem)) return c;
  c.n = n;
  c.dim = dim;
  c.matricesWanted = matricesWantedFor(dim, n, mode);
  if (c.mem == kOwnsRows) {
    // matricesWanted is recomputed before this test, so a change of mode alone can force the state
    // to be recreated.
    if (n <= c.nCap && dim <= c.dimCap && c.matricesWanted <= c.rowsCap) return c;
    c = releaseInfoSetState(c);
  }
  return createInfoSetState(c, dim, n, mode);
}

InfoSetState releaseInfoSetState(InfoSetState c) {
  if (c.mem == kNoStorage) return c;
  if (c.a == nullptr) failCheck(kModule, 697, "NULL==c.a");
  for (int s = 0; s <= c.rowsCap; ++s) releaseIntRow(c.a[s]);
  std::free(c.a);
  if (c.Aspec == nullptr) failCheck(kModule, 711, "NULL==c.Aspec");
  std::free(c.Aspec);
  if (c.Bspec == nullptr) failCheck(kModule, 714, "NULL==c.Bspec");
  std::free(c.Bspec);
  if (c.k == nullptr) failCheck(kModule, 722, "NULL==c.k");
  std::free(c.k);
  if (c.lcv == nullptr) failCheck(kModule, 724, "NULL==c.lcv");
  std::free(c.lcv);
  if (c.vecrank == nullptr) failCheck(kModule, 730, "NULL==c.vecrank");
  std::free(c.vecrank);
  c.a = nullptr;
  c.k = c.lcv = c.vecrank = nullptr;
  c.Aspec = c.Bspec = nullptr;
  c.mem = kNoStorage;
  return c;
}

// ---- mata and mataw ------------------------------------------------------

ByteMatrix* createMata(int rows, int n, int q, int count) {
  // Allocates count+1 records, each with its own storage of the same size. The handle is
  // records+1, so slots -1..count-1 are the ones used.
  auto* records = static_cast<ByteMatrix*>(
      allocateTwice(static_cast<std::size_t>(count) + 1, sizeof(ByteMatrix)));
  if (records == nullptr) failCheck(kModule, 1081, "NULL==mata");
  for (int s = 0; s <= count; ++s) records[s] = createByteMatrix(ByteMatrix{}, rows, n, q);
  // Both counts start at the asked count. A later ensure may lower mataRequested while mataCount
  // stays, so release still frees every slot that was made.
  dinvar.mataRequested = dinvar.mataCount = count;
  dinvar.matamem = 1;
  return records + 1;
}

void releaseMata(ByteMatrix* handle) {
  // Does nothing while the book says no array exists, whatever handle is passed.
  if (dinvar.matamem == 0) return;
  if (handle == nullptr) failCheck(kModule, 1147, "NULL==&(c[-1])");
  for (int s = -1; s < dinvar.mataCount; ++s) handle[s] = releaseByteMatrix(handle[s]);
  std::free(handle - 1);
  dinvar.matamem = 0;
}

ByteMatrix* ensureMata(ByteMatrix* handle, int rows, int n, int q, int count) {
  dinvar.mataRequested = count;
  if (dinvar.matamem == 0) return createMata(rows, n, q, count);
  const ByteMatrix& any = handle[-1];
  // Slot -1 stands for all slots, since every one was created with the same caps. Larger sizes or
  // a larger count recreate the whole array.
  if (any.nCap < n || any.rowsCap < rows || count > dinvar.mataCount) {
    releaseMata(handle);
    return createMata(rows, n, q, count);
  }
  // Only slots -1..count-2 get the new sizes. Slots beyond keep their earlier sizes and storage
  // until release.
  for (int s = -1; s < count; ++s) {
    handle[s].n = n;
    handle[s].rows = rows;
    handle[s].q = q;
    handle[s].dim = 0;
  }
  return handle;
}

PackedMatrix* createMataw(int rows, int words, int q, int count) {
  auto* records = static_cast<PackedMatrix*>(
      allocateTwice(static_cast<std::size_t>(count) + 1, sizeof(PackedMatrix)));
  if (records == nullptr) failCheck(kModule, 1167, "NULL==mataw");
  for (int s = 0; s <= count; ++s) records[s] = createPackedMatrix(PackedMatrix{}, rows, words, q);
  dinvar.matawRequested = dinvar.matawCount = count;
  dinvar.matawmem = 1;
  return records + 1;
}

void releaseMataw(PackedMatrix* handle) {
  if (dinvar.matawmem == 0) return;
  if (handle == nullptr) failCheck(kModule, 1231, "NULL==&(c[-1])");
  for (int s = -1; s < dinvar.matawCount; ++s) {
    // Records that already have no storage are skipped, so none is released twice.
    if (handle[s].mem != kNoStorage) handle[s] = releasePackedMatrix(handle[s]);
  }
  std::free(handle - 1);
  dinvar.matawmem = 0;
}

PackedMatrix* ensureMataw(PackedMatrix* handle, int rows, int words, int q, int count) {
  dinvar.matawRequested = count;
  if (dinvar.matawmem == 0) return createMataw(rows, words, q, count);
  const PackedMatrix& any = handle[-1];
  if (any.nCap < words || any.rowsCap < rows || count > dinvar.matawCount) {
    releaseMataw(handle);
    return createMataw(rows, words, q, count);
  }
  for (int s = -1; s < count; ++s) {
    handle[s].n = words;
    handle[s].rows = rows;
    handle[s].q = q;
    handle[s].dim = 0;
  }
  return handle;
}

// Release comes first and then the globals are nulled and the book cleared, so the next ensure
// builds both arrays from scratch.
void resetMatrixArrays() {
  releaseMata(mata);
  releaseMataw(mataw);
  mata = nullptr;
  mataw = nullptr;
  dinvar = MatrixArrayBook{};
}

// ---- growing the codeword stores ----------------------------------------

ByteMatrix growByteStore(ByteMatrix store, std::uint64_t wordCount) {
  // Grows by at most one step per call, whatever wordCount is, so a count that jumps by more than
  // kByteStoreStep needs another call. While rowsCap already reaches wordCount, nothing changes.
  if (static_cast<std::uint64_t>(store.rowsCap) >= wordCount) return store;
  const int newCap = store.rowsCap + kByteStoreStep;
  // The new list gives a pointer array of newCap+1 entries. Rows 0..rowsCap are moved into it
  // unchanged, and the new rows are allocated at nCap.
  ByteRowList grown = ensureByteRowList(ByteRowList{}, newCap, store.nCap, store.q);
  for (int i = 0; i <= newCap; ++i)
    grown.a[i] = i <= store.rowsCap ? store.a[i] : allocateByteRow(store.nCap);
  // After the swap the store owns the longer array and grown holds the old one.
  std::swap(store.a, grown.a);
  releaseByteRowList(grown);  // frees only the old pointer array
  // rows moves by the same step; it is not set to wordCount.
  store.rows += kByteStoreStep;
  store.rowsCap += kByteStoreStep;
  return store;
}

PackedMatrix growPackedStore(PackedMatrix store, std::uint64_t wordCount) {
  if (static_cast<std::uint64_t>(store.rowsCap) >= wordCount) return store;
  // As for the byte store, but both planes a and b are lengthened and moved together, so they keep
  // the same row count.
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
