/*
 * Keeps each parent's canonical code forms in a chained hash table so that a repeated form is
 * reported as a duplicate. hash packs a form into the formRecord_ scratch record and derives its
 * bucket. lookupOrInsert walks that bucket's chain in the in-memory image_ and appends the form
 * when no record matches. Records reach the file only through flush, and reset must run before the
 * first lookupOrInsert, since it is what opens the file.
 */
#include "generation/code_store.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "field/packed.h"
#include "generation/checked_files.h"
#include "generation/run_failure.h"

namespace tessera {

namespace {
// The store has a single file; the hash still chooses among this many.
constexpr std::uint32_t kStoreFiles = 1;
// Passed where prepareScratch passes code.matrix->q for the canonical row, when it sizes the
// packed-row and record scratch matrices.
constexpr int kBinary = 2;

constexpr int kNextBytes = 8;
constexpr int kCountBytes = 4;
// Next field plus the rows and columns counts: 8 + 2 * 4 = 16 bytes.
constexpr int kHeaderBytes = kNextBytes + 2 * kCountBytes;
constexpr int kInvariantBytes = 4;
// Shifts the bucket by this much per hash file; with kStoreFiles = 1 the file is always 0, so
// nothing is added.
constexpr int kBucketSpread = 13;

// The record's bytes start after element 0 of row 0, so formBytes_ bytes follow that address.
Byte* recordBytes(const ByteMatrix& record) { return record.a[0] + 1; }

// Whole bytes for one bit per column, e.g. 9 columns take 2 bytes.
int rowByteCount(int columns) { return (columns + 7) / 8; }

// E.g. 3 rows and 9 columns with invariants: 16 + 9 * 4 + 3 * 2 = 58 bytes.
int recordSize(int rows, int columns, bool withInvariants) {
  return kHeaderBytes + (withInvariants ? columns * kInvariantBytes : 0) +
         rows * rowByteCount(columns);
}

void putNext(Byte* record, std::uint64_t next) { std::memcpy(record, &next, kNextBytes); }

void putCount(Byte* at, std::int32_t value) { std::memcpy(at, &value, kCountBytes); }

void writeInvariants(const CanonicalCode& code, Byte* at) {
  for (int c = 1; c <= code.matrix->n; ++c) {
    // columnValues is indexed by input column, so columnOrder maps canonical position c back to
    // it; only the low 32 bits are kept.
    const auto low = static_cast<std::uint32_t>(code.columnValues[code.columnOrder[c]]);
    std::memcpy(at, &low, kInvariantBytes);
    at += kInvariantBytes;
  }
}
}  // namespace

// Only clears the directory; the file stays closed until reset.
CodeStore::CodeStore(std::string path, RunFailure& failure)
    : path_(std::move(path)), failure_(failure) {
  clearDirectory();
}

CodeStore::~CodeStore() {
  if (file_ != nullptr) std::fclose(file_);
  // The release calls return the emptied matrix, which is stored back.
  canonicalRow_ = releaseByteMatrix(canonicalRow_);
  packedRow_ = releasePackedMatrix(packedRow_);
  formRecord_ = releaseByteMatrix(formRecord_);
}

// Copies canonical row r into the scratch row, columns in canonical order.
void CodeStore::copyCanonicalRow(const CanonicalCode& code, int r) {
  const Byte* source = code.matrix->a[code.rowOrder[r]];
  Byte* target = canonicalRow_.a[0];
  // Both indexings start at 1; position 0 of the scratch row is left untouched.
  for (int c = 1; c <= code.matrix->n; ++c) target[c] = source[code.columnOrder[c]];
}

void CodeStore::prepareScratch(const CanonicalCode& code) {
  const int columns = code.matrix->n;
  const bool withInvariants = code.columnValues != nullptr;
  formBytes_ = recordSize(code.matrix->rows, columns, withInvariants);
  // Each ensure call keeps or grows the scratch matrix, so repeated forms of the same size do not
  // reallocate.
  canonicalRow_ = ensureByteMatrix(canonicalRow_, 0, columns, code.matrix->q);
  packedRow_ = ensurePackedMatrix(packedRow_, 0, packedWords(columns), kBinary);
  formRecord_ = ensureByteMatrix(formRecord_, 0, formBytes_, kBinary);
}

bool CodeStore::failStore() {
  failure_.reportFileFailure(path_, streamFailureReason(file_));
  return false;
}

// Pushes out what is buffered and cuts the file to `size` bytes when it is
// longer.
bool CodeStore::settleFile(std::uint64_t size) {
  // errno is cleared first, so any value there after a failing call comes from that call.
  errno = 0;
  if (std::fflush(file_) != 0) return failStore();
  // Truncation is needed only when an earlier flush left more bytes than the image now holds; a
  // shorter file is simply overwritten.
  if (flushedBytes_ > size && ftruncate(fileno(file_), static_cast<off_t>(size)) != 0)
    return failStore();
  flushedBytes_ = size;
  return true;
}

// Appends the form as the last record.
void CodeStore::appendForm(std::uint64_t& offset) {
  // The record goes only into image_; the file sees it at the next flush.
  offset = fileEnd_;
  putNext(recordBytes(formRecord_), kNoRecord);
  image_.resize(offset + formBytes_);
  std::memcpy(image_.data() + offset, recordBytes(formRecord_), formBytes_);
  fileEnd_ = offset + formBytes_;
}

std::uint64_t CodeStore::nextOf(std::uint64_t offset) const {
  std::uint64_t next = 0;
  std::memcpy(&next, image_.data() + offset, kNextBytes);
  return next;
}

// The record at `offset` holds the form: the header after its next field
// first, the invariants and rows only when that agrees.
bool CodeStore::holdsForm(std::uint64_t offset) const {
  const Byte* stored = image_.data() + offset;
  const Byte* form = recordBytes(formRecord_);
  // The next field differs between records even when the forms are equal, so the compare starts
  // after it; the rows and columns counts are checked before the longer body.
  if (std::memcmp(stored + kNextBytes, form + kNextBytes, kHeaderBytes - kNextBytes) != 0)
    return false;
  return std::memcmp(stored + kHeaderBytes, form + kHeaderBytes, formBytes_ - kHeaderBytes) == 0;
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
  flushedBytes_ = 0;
  // Mode "w" creates the file or empties it; it is then reopened as "r+b" so that later writes and
  // truncations work on it without emptying it again.
  std::FILE* created = openFileChecked(failure_, path_, "w");
  if (created == nullptr || !closeFileChecked(failure_, created, path_)) return false;
  file_ = openFileChecked(failure_, path_, "r+b");
  return file_ != nullptr;
}

bool CodeStore::reset() {
  clearDirectory();
  fileEnd_ = 0;
  image_.clear();
  if (file_ == nullptr) return recreateFile();
  // The directory and image are already empty, so the file is cut to zero bytes when it holds
  // flushed records.
  return settleFile(0);
}

bool CodeStore::flush() {
  if (file_ == nullptr) return true;
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) return failStore();
  // The whole image is rewritten from offset 0 on every flush, and settleFile then drops any
  // longer tail left by an earlier flush.
  if (fileEnd_ > 0 && std::fwrite(image_.data(), 1, fileEnd_, file_) != fileEnd_)
    return failStore();
  return settleFile(fileEnd_);
}

std::uint64_t mixHashWord(std::uint64_t h, std::uint64_t word, int r, int l,
                          std::uint32_t certificate) {
  const int halfShift = (l % 2 == 1) ? 32 : 0;
  const std::uint64_t t = word ^ (std::uint64_t{certificate} << halfShift);
  const auto row = static_cast<std::uint64_t>(r);
  const auto index = static_cast<std::uint64_t>(l);
  // E.g. h = 13, word 2, r = 1, l = 2, certificate 0: t = 2 < 13 gives 13 + 5 + 6 - 2 = 22; from h
  // = 0 with word 5, r = l = 1, the other branch gives 5 + 7 + 1 = 13.
  if (t < h) return h + 5 * row + 3 * index - t;
  return t + 7 * row + index - h;
}

StoreSlot CodeStore::hash(const CanonicalCode& code, StoreFile chosen) {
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
  // Row r packed, words[0 .. words - 1], into the hash and the record.
  const auto addRow = [&](int r, const auto* packed) {
    for (int l = 1; l <= words; ++l) h = mixHashWord(h, packed[l - 1], r, l, code.certificate);
    std::memcpy(rowBytes, packed, bytesPerRow);
    rowBytes += bytesPerRow;
  };
  for (int r = 1; r <= rows; ++r) {
    if (code.rowBits != nullptr) {
      addRow(r, code.rowBits + static_cast<std::size_t>(r) * code.rowWords);
    } else {
      copyCanonicalRow(code, r);
      packRowBinary(packedRow_, canonicalRow_, 0);
      addRow(r, packedRow_.a[0] + 1);
    }
  }
  const auto low = static_cast<std::uint32_t>(h);
  const auto high = static_cast<std::uint32_t>(h >> 32);
  const int file = (chosen == StoreFile::chosenByHash) ? static_cast<int>(low % kStoreFiles) : 0;
  // E.g. h = 22: low 22, high 0, file 0, so the bucket is 22 % 555 = 22.
  const std::uint32_t spread = (high ^ low) + kBucketSpread * static_cast<std::uint32_t>(file);
  return StoreSlot{h, file, static_cast<int>(spread % static_cast<std::uint32_t>(kHashTableSize))};
}

int CodeStore::lookupOrInsert(const CanonicalCode& code, StoreFile file) {
  // The form is packed before the file check, so formRecord_ always holds this code's record.
  const StoreSlot slot = hash(code, file);
  if (file_ == nullptr) {
    failure_.reportFileFailure(path_, "the store file is not open");
    return 0;
  }
  std::uint64_t& head = bucketHead_[slot.bucket];
  std::uint64_t offset = head;
  if (offset == kNoRecord) {
    appendForm(offset);
    head = offset;
    ++bucketCount_[slot.bucket];
    return 1;
  }
  for (;;) {
    // A matching record means the form is a duplicate, and nothing is added.
    if (holdsForm(offset)) return 0;
    const std::uint64_t next = nextOf(offset);
    if (next == kNoRecord) break;
    offset = next;
  }
  std::uint64_t added = 0;
  appendForm(added);
  // The tail is linked only after appendForm, whose resize may move the image's buffer.
  putNext(image_.data() + offset, added);
  ++bucketCount_[slot.bucket];
  return 1;
}

}  // namespace tessera
