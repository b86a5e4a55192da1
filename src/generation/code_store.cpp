#include "generation/code_store.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "field/packed.h"
#include "generation/checked_files.h"
#include "generation/run_failure.h"

// Offsets go through fseek, so its long must hold a 64-bit file offset.
static_assert(sizeof(long) >= sizeof(std::int64_t), "the store needs 64-bit file offsets");

namespace {
// The store has a single file; the hash still chooses among this many.
constexpr std::uint32_t kStoreFiles = 1;
constexpr int kBinary = 2;

constexpr int kNextBytes = 8;
constexpr int kCountBytes = 4;
constexpr int kHeaderBytes = kNextBytes + 2 * kCountBytes;
constexpr int kInvariantBytes = 4;
constexpr int kBucketSpread = 13;

Byte* recordBytes(ByteMatrix& record) { return record.a[0] + 1; }

int rowByteCount(int columns) { return (columns + 7) / 8; }

int recordSize(int rows, int columns, bool withInvariants) {
  return kHeaderBytes + (withInvariants ? columns * kInvariantBytes : 0) +
         rows * rowByteCount(columns);
}

void putNext(Byte* record, std::uint64_t next) { std::memcpy(record, &next, kNextBytes); }

void putCount(Byte* at, std::int32_t value) { std::memcpy(at, &value, kCountBytes); }

void writeInvariants(const CanonicalCode& code, Byte* at) {
  for (int c = 1; c <= code.matrix->n; ++c) {
    const auto low = static_cast<std::uint32_t>(code.columnValues[code.columnOrder[c]]);
    std::memcpy(at, &low, kInvariantBytes);
    at += kInvariantBytes;
  }
}
}  // namespace

CodeStore::CodeStore(std::string path, RunFailure& failure)
    : path_(std::move(path)), failure_(failure) {
  clearDirectory();
}

CodeStore::~CodeStore() {
  if (file_ != nullptr) std::fclose(file_);
  canonicalRow_ = releaseByteMatrix(canonicalRow_);
  packedRow_ = releasePackedMatrix(packedRow_);
  formRecord_ = releaseByteMatrix(formRecord_);
  storedRecord_ = releaseByteMatrix(storedRecord_);
}

// Copies canonical row r into the scratch row, columns in canonical order.
void CodeStore::copyCanonicalRow(const CanonicalCode& code, int r) {
  const Byte* source = code.matrix->a[code.rowOrder[r]];
  Byte* target = canonicalRow_.a[0];
  for (int c = 1; c <= code.matrix->n; ++c) target[c] = source[code.columnOrder[c]];
}

void CodeStore::prepareScratch(const CanonicalCode& code) {
  const int columns = code.matrix->n;
  const bool withInvariants = code.columnValues != nullptr;
  formBytes_ = recordSize(code.matrix->rows, columns, withInvariants);
  canonicalRow_ = ensureByteMatrix(canonicalRow_, 0, columns, code.matrix->q);
  packedRow_ = ensurePackedMatrix(packedRow_, 0, packedWords(columns), kBinary);
  formRecord_ = ensureByteMatrix(formRecord_, 0, formBytes_, kBinary);
  storedRecord_ = ensureByteMatrix(storedRecord_, 0, formBytes_, kBinary);
}

bool CodeStore::failStore() {
  failure_.reportFileFailure(path_, streamFailureReason(file_));
  return false;
}

bool CodeStore::seekStore(std::uint64_t offset) {
  errno = 0;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return failStore();
  return true;
}

bool CodeStore::readStore(std::uint64_t offset, Byte* into, int size) {
  if (!seekStore(offset)) return false;
  errno = 0;
  if (std::fread(into, 1, size, file_) != static_cast<std::size_t>(size)) return failStore();
  return true;
}

bool CodeStore::writeStore(std::uint64_t offset, const Byte* from, int size) {
  if (!seekStore(offset)) return false;
  errno = 0;
  if (std::fwrite(from, 1, size, file_) != static_cast<std::size_t>(size) ||
      std::fflush(file_) != 0) {
    return failStore();
  }
  return true;
}

// Appends the form as the last record of the file.
bool CodeStore::appendForm(std::uint64_t& offset) {
  offset = fileEnd_;
  putNext(recordBytes(formRecord_), kNoRecord);
  if (!writeStore(offset, recordBytes(formRecord_), formBytes_)) return false;
  fileEnd_ = offset + formBytes_;
  return true;
}

// Reads the record at `offset`: its next field, and whether it holds the form.
bool CodeStore::readAndCompare(std::uint64_t offset, std::uint64_t& next, bool& same) {
  Byte* stored = recordBytes(storedRecord_);
  const Byte* form = recordBytes(formRecord_);
  if (!readStore(offset, stored, kHeaderBytes)) return false;
  std::memcpy(&next, stored, kNextBytes);
  same = std::memcmp(stored + kNextBytes, form + kNextBytes, kHeaderBytes - kNextBytes) == 0;
  if (!same) return true;
  const int rest = formBytes_ - kHeaderBytes;
  if (!readStore(offset + kHeaderBytes, stored + kHeaderBytes, rest)) return false;
  same = std::memcmp(stored + kHeaderBytes, form + kHeaderBytes, rest) == 0;
  return true;
}

void CodeStore::clearDirectory() {
  for (int b = 0; b < kHashTableSize; ++b) {
    bucketHead_[b] = kNoRecord;
    bucketCount_[b] = 0;
  }
}

bool CodeStore::recreateFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  fileEnd_ = 0;
  std::FILE* created = openFileChecked(failure_, path_, "w");
  if (created == nullptr || !closeFileChecked(failure_, created, path_)) return false;
  file_ = openFileChecked(failure_, path_, "r+b");
  return file_ != nullptr;
}

bool CodeStore::reset() {
  clearDirectory();
  return recreateFile();
}

void CodeStore::flush() {
  if (file_ != nullptr) std::fflush(file_);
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

StoreSlot CodeStore::hash(const CanonicalCode& code, int mode) {
  prepareScratch(code);
  const int rows = code.matrix->rows;
  const int columns = code.matrix->n;
  const int words = packedWords(columns);
  const int bytesPerRow = rowByteCount(columns);
  Byte* record = recordBytes(formRecord_);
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
    packRowBinary(packedRow_, canonicalRow_, 0);
    const Word* packed = packedRow_.a[0];
    for (int l = 1; l <= words; ++l) h = mixHashWord(h, packed[l], r, l, code.certificate);
    std::memcpy(rowBytes, packed + 1, bytesPerRow);
    rowBytes += bytesPerRow;
  }
  const auto low = static_cast<std::uint32_t>(h);
  const auto high = static_cast<std::uint32_t>(h >> 32);
  const int file = (mode == kHashChoosesFile) ? static_cast<int>(low % kStoreFiles) : 0;
  const std::uint32_t spread = (high ^ low) + kBucketSpread * static_cast<std::uint32_t>(file);
  return StoreSlot{h, file, static_cast<int>(spread % static_cast<std::uint32_t>(kHashTableSize))};
}

int CodeStore::lookupOrInsert(const CanonicalCode& code, int mode) {
  const StoreSlot slot = hash(code, mode);
  if (file_ == nullptr) {
    failure_.reportFileFailure(path_, "the store file is not open");
    return 0;
  }
  std::uint64_t& head = bucketHead_[slot.bucket];
  std::uint64_t offset = head;
  if (offset == kNoRecord) {
    if (!appendForm(offset)) return 0;
    head = offset;
    ++bucketCount_[slot.bucket];
    return 1;
  }
  for (;;) {
    std::uint64_t next = kNoRecord;
    bool same = false;
    if (!readAndCompare(offset, next, same)) return 0;
    if (same) return 0;
    if (next == kNoRecord) break;
    offset = next;
  }
  std::uint64_t added = 0;
  if (!appendForm(added)) return 0;
  Byte link[kNextBytes];
  std::memcpy(link, &added, kNextBytes);
  if (!writeStore(offset, link, kNextBytes)) return 0;
  ++bucketCount_[slot.bucket];
  return 1;
}
