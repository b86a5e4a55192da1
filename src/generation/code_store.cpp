#include "generation/code_store.h"

#include <cerrno>
#include <cstring>

#include "generation/checked_files.h"
#include "generation/run_failure.h"
#include "field/packed.h"

int hashTableSize = 0;
PackedMatrix bucketHead;
ByteMatrix bucketCount;

int hashFileCount = 1;
std::string hashFilePaths[kMaxHashFiles];
std::FILE* hashFiles[kMaxHashFiles] = {};
std::uint64_t fileEnd[kMaxHashFiles] = {};

// Offsets go through fseek, so its long must hold a 64-bit file offset.
static_assert(sizeof(long) >= sizeof(std::int64_t), "the store needs 64-bit file offsets");

namespace {
constexpr int kDirectoryRows = kMaxHashFiles - 1;
constexpr int kDirectoryField = 2;
constexpr int kBinary = 2;

constexpr int kNextBytes = 8;
constexpr int kCountBytes = 4;
constexpr int kHeaderBytes = kNextBytes + 2 * kCountBytes;
constexpr int kInvariantBytes = 4;
constexpr int kBucketSpread = 13;

// Scratch records, grown as needed and reused for every form: one canonical
// row, its packed form, the record of the form, and a record read back.
ByteMatrix canonicalRow;
PackedMatrix packedRow;
ByteMatrix formRecord;
ByteMatrix storedRecord;
int formBytes = 0;

Byte* recordBytes(ByteMatrix& record) { return record.a[0] + 1; }

int rowByteCount(int columns) { return (columns + 7) / 8; }

int recordSize(int rows, int columns, bool withInvariants) {
  return kHeaderBytes + (withInvariants ? columns * kInvariantBytes : 0) +
         rows * rowByteCount(columns);
}

void putNext(Byte* record, std::uint64_t next) { std::memcpy(record, &next, kNextBytes); }

void putCount(Byte* at, std::int32_t value) { std::memcpy(at, &value, kCountBytes); }

// Copies canonical row r into the scratch row, columns in canonical order.
void copyCanonicalRow(const CanonicalCode& code, int r) {
  const Byte* source = code.matrix->a[code.rowOrder[r]];
  Byte* target = canonicalRow.a[0];
  for (int c = 1; c <= code.matrix->n; ++c) target[c] = source[code.columnOrder[c]];
}

void writeInvariants(const CanonicalCode& code, Byte* at) {
  for (int c = 1; c <= code.matrix->n; ++c) {
    const auto low = static_cast<std::uint32_t>(code.columnValues[code.columnOrder[c]]);
    std::memcpy(at, &low, kInvariantBytes);
    at += kInvariantBytes;
  }
}

void prepareScratch(const CanonicalCode& code) {
  const int columns = code.matrix->n;
  const bool withInvariants = code.columnValues != nullptr;
  formBytes = recordSize(code.matrix->rows, columns, withInvariants);
  canonicalRow = ensureByteMatrix(canonicalRow, 0, columns, code.matrix->q);
  packedRow = ensurePackedMatrix(packedRow, 0, packedWords(columns), kBinary);
  formRecord = ensureByteMatrix(formRecord, 0, formBytes, kBinary);
  storedRecord = ensureByteMatrix(storedRecord, 0, formBytes, kBinary);
}

bool failStore(int file) {
  reportFileFailure(hashFilePaths[file], streamFailureReason(hashFiles[file]));
  return false;
}

bool seekStore(int file, std::uint64_t offset) {
  errno = 0;
  if (std::fseek(hashFiles[file], static_cast<long>(offset), SEEK_SET) != 0) return failStore(file);
  return true;
}

bool readStore(int file, std::uint64_t offset, Byte* into, int size) {
  if (!seekStore(file, offset)) return false;
  errno = 0;
  if (std::fread(into, 1, size, hashFiles[file]) != static_cast<std::size_t>(size)) {
    return failStore(file);
  }
  return true;
}

bool writeStore(int file, std::uint64_t offset, const Byte* from, int size) {
  if (!seekStore(file, offset)) return false;
  errno = 0;
  if (std::fwrite(from, 1, size, hashFiles[file]) != static_cast<std::size_t>(size) ||
      std::fflush(hashFiles[file]) != 0) {
    return failStore(file);
  }
  return true;
}

// Appends the form as the last record of its file.
bool appendForm(int file, std::uint64_t& offset) {
  offset = fileEnd[file];
  putNext(recordBytes(formRecord), kNoRecord);
  if (!writeStore(file, offset, recordBytes(formRecord), formBytes)) return false;
  fileEnd[file] = offset + formBytes;
  return true;
}

// Reads the record at `offset`: its next field, and whether it holds the form.
bool readAndCompare(int file, std::uint64_t offset, std::uint64_t& next, bool& same) {
  Byte* stored = recordBytes(storedRecord);
  const Byte* form = recordBytes(formRecord);
  if (!readStore(file, offset, stored, kHeaderBytes)) return false;
  std::memcpy(&next, stored, kNextBytes);
  same = std::memcmp(stored + kNextBytes, form + kNextBytes, kHeaderBytes - kNextBytes) == 0;
  if (!same) return true;
  const int rest = formBytes - kHeaderBytes;
  if (!readStore(file, offset + kHeaderBytes, stored + kHeaderBytes, rest)) return false;
  same = std::memcmp(stored + kHeaderBytes, form + kHeaderBytes, rest) == 0;
  return true;
}

void clearDirectory() {
  for (int f = 0; f < kMaxHashFiles; ++f) {
    for (int b = 0; b < hashTableSize; ++b) {
      bucketHead.a[f][b] = kNoRecord;
      bucketCount.a[f][b] = 0;
    }
  }
}

bool recreateStoreFile(int f) {
  if (hashFiles[f] != nullptr) {
    std::fclose(hashFiles[f]);
    hashFiles[f] = nullptr;
  }
  fileEnd[f] = 0;
  std::FILE* created = openFileChecked(hashFilePaths[f], "w");
  if (created == nullptr || !closeFileChecked(created, hashFilePaths[f])) return false;
  hashFiles[f] = openFileChecked(hashFilePaths[f], "r+b");
  return hashFiles[f] != nullptr;
}
}  // namespace

void allocateStoreDirectory() {
  hashTableSize = kHashTableSize;
  bucketHead = createPackedMatrix(PackedMatrix{}, kDirectoryRows, hashTableSize, kDirectoryField);
  bucketCount = createByteMatrix(ByteMatrix{}, kDirectoryRows, hashTableSize, kDirectoryField);
}

bool resetStore() {
  clearDirectory();
  for (int f = 0; f < hashFileCount && f < kMaxHashFiles; ++f) {
    if (!recreateStoreFile(f)) return false;
  }
  return true;
}

std::uint64_t mixHashWord(std::uint64_t h, std::uint64_t word, int r, int l,
                          std::uint32_t certificate) {
  const int halfShift = (l % 2 == 1) ? 32 : 0;
  const std::uint64_t t = word ^ (std::uint64_t{certificate} << halfShift);
  const auto row = static_cast<std::uint64_t>(r);
  const auto index = static_cast<std::uint64_t>(l);
  if (t < h) return h + 5 * row + 3 * index - t;
  return t + 7 * row + index - h;
}

StoreSlot hashCanonicalCode(const CanonicalCode& code, int mode) {
  prepareScratch(code);
  const int rows = code.matrix->rows;
  const int columns = code.matrix->n;
  const int words = packedWords(columns);
  const int bytesPerRow = rowByteCount(columns);
  Byte* record = recordBytes(formRecord);
  putNext(record, kNoRecord);
  putCount(record + kNextBytes, rows);
  putCount(record + kNextBytes + kCountBytes, columns);
  Byte* rowBytes = record + kHeaderBytes;
  if (code.columnValues != nullptr) {
    writeInvariants(code, rowBytes);
    rowBytes += columns * kInvariantBytes;
  }
  std::uint64_t h = 0;
  for (int r = 1; r <= rows; ++r) {
    copyCanonicalRow(code, r);
    packRowBinary(packedRow, canonicalRow, 0);
    const Word* packed = packedRow.a[0];
    for (int l = 1; l <= words; ++l) h = mixHashWord(h, packed[l], r, l, code.certificate);
    std::memcpy(rowBytes, packed + 1, bytesPerRow);
    rowBytes += bytesPerRow;
  }
  const auto low = static_cast<std::uint32_t>(h);
  const auto high = static_cast<std::uint32_t>(h >> 32);
  const int file = (mode == kHashChoosesFile) ? static_cast<int>(low % hashFileCount) : 0;
  const std::uint32_t spread = (high ^ low) + kBucketSpread * static_cast<std::uint32_t>(file);
  return StoreSlot{h, file, static_cast<int>(spread % static_cast<std::uint32_t>(hashTableSize))};
}

int lookupOrInsert(const CanonicalCode& code, int mode) {
  const StoreSlot slot = hashCanonicalCode(code, mode);
  const int f = slot.file;
  if (hashFiles[f] == nullptr) {
    reportFileFailure(hashFilePaths[f], "the store file is not open");
    return 0;
  }
  Word& head = bucketHead.a[f][slot.bucket];
  std::uint64_t offset = head;
  if (offset == kNoRecord) {
    if (!appendForm(f, offset)) return 0;
    head = offset;
    ++bucketCount.a[f][slot.bucket];
    return 1;
  }
  for (;;) {
    std::uint64_t next = kNoRecord;
    bool same = false;
    if (!readAndCompare(f, offset, next, same)) return 0;
    if (same) return 0;
    if (next == kNoRecord) break;
    offset = next;
  }
  std::uint64_t added = 0;
  if (!appendForm(f, added)) return 0;
  Byte link[kNextBytes];
  std::memcpy(link, &added, kNextBytes);
  if (!writeStore(f, offset, link, kNextBytes)) return 0;
  ++bucketCount.a[f][slot.bucket];
  return 1;
}
