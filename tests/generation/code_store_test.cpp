// The code store against its record layout, its hash, and a plain set of the
// forms seen so far.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <memory>

#include "generation/code_store.h"
#include "generation/data_directory.h"
#include "generation/run_failure.h"
#include "support/run_directory.h"

namespace tessera {

namespace {

// An input incidence matrix with the orders and values a canonical labelling
// would hand over; identity orders unless set.
struct Form {
  ByteMatrix matrix;
  std::vector<int> rowOrder;
  std::vector<int> columnOrder;
  std::vector<std::int64_t> values;  // empty: no column colours
  std::uint32_t certificate = 0;

  Form(int rows, int columns) {
    matrix = createByteMatrix(ByteMatrix{}, rows, columns, 2);
    for (int r = 0; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) matrix.a[r][c] = 0;
    }
    rowOrder.resize(rows + 1);
    columnOrder.resize(columns + 1);
    for (int r = 1; r <= rows; ++r) rowOrder[r] = r;
    for (int c = 1; c <= columns; ++c) columnOrder[c] = c;
  }
  Form(const Form& other) : Form(other.matrix.rows, other.matrix.n) {
    for (int r = 1; r <= matrix.rows; ++r) {
      for (int c = 1; c <= matrix.n; ++c) matrix.a[r][c] = other.matrix.a[r][c];
    }
    rowOrder = other.rowOrder;
    columnOrder = other.columnOrder;
    values = other.values;
    certificate = other.certificate;
  }
  Form& operator=(const Form&) = delete;
  ~Form() { releaseByteMatrix(matrix); }

  CanonicalCode code() const {
    return CanonicalCode{&matrix, rowOrder.data(), columnOrder.data(), certificate,
                         values.empty() ? nullptr : values.data()};
  }
  // The canonical matrix entry at canonical position (r, c).
  Byte canonical(int r, int c) const { return matrix.a[rowOrder[r]][columnOrder[c]]; }
};

Form randomForm(std::mt19937& rng, int rows, int columns) {
  Form f(rows, columns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) f.matrix.a[r][c] = static_cast<Byte>(rng() & 1);
  }
  f.certificate = static_cast<std::uint32_t>(rng() % 1111111);
  return f;
}

// The hash needs no store file: a store that never opens one will do.
StoreSlot slotOf(const Form& f, StoreFile mode) {
  RunFailure failure;
  CodeStore store("never-opened", failure);
  return store.hash(f.code(), mode);
}

int bucketOf(const Form& f) { return slotOf(f, kFirstHashFile).bucket; }

std::uint64_t readU64(const std::string& bytes, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

class CodeStoreTest : public RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    store_ = std::make_unique<CodeStore>(makeDataDirectory("") + kStoreFileName, failure_);
    ASSERT_TRUE(store_->reset());
  }
  void TearDown() override {
    store_.reset();
    RunDirectoryTest::TearDown();
  }

  CodeStore& store() { return *store_; }
  int lookupOrInsert(const CanonicalCode& code, StoreFile mode) {
    return store_->lookupOrInsert(code, mode);
  }
  std::string storeBytes() const {
    store_->flush();
    return dir_.read("RES_DIR/comp_file");
  }
  std::uintmax_t storeSize() const { return storeBytes().size(); }

  RunFailure failure_;
  std::unique_ptr<CodeStore> store_;
};

TEST_F(CodeStoreTest, StoreFileLivesInTheDataDirectory) {
  EXPECT_EQ(store().path(), "RES_DIR/comp_file");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "RES_DIR" / "comp_file"));
}

TEST_F(CodeStoreTest, FirstChildOfAParentFindsAnEmptyBucketAndIsNew) {
  std::mt19937 rng(7);
  Form first = randomForm(rng, 3, 11);
  const int bucket = bucketOf(first);
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 1);
  EXPECT_EQ(store().bucketHead(bucket), 0u);
  EXPECT_EQ(store().bucketCount(bucket), 1);
  EXPECT_EQ(store().fileEnd(), storeSize());
  // The next parent starts from an empty store: the same form is new again.
  ASSERT_TRUE(store().reset());
  EXPECT_EQ(storeSize(), 0u);
  EXPECT_EQ(store().bucketHead(bucket), kNoRecord);
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 1);
  EXPECT_EQ(store().bucketCount(bucket), 1);
}

// The second child with the same canonical form is a duplicate, also when it
// reaches the store from a permuted input matrix.
TEST_F(CodeStoreTest, SameCanonicalFormFromAPermutedInputIsADuplicate) {
  std::mt19937 rng(11);
  Form first = randomForm(rng, 4, 70);
  ASSERT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 1);
  const std::uintmax_t size = storeSize();

  // Input row i of the permuted matrix is row rowPerm[i] of the first; the
  // orders point back to the same canonical matrix.
  Form permuted(first);
  const std::vector<int> rowPerm = {0, 3, 1, 4, 2};
  std::vector<int> colPerm(71);
  for (int c = 1; c <= 70; ++c) colPerm[c] = (c * 37) % 71;  // a permutation of 1..70
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 70; ++j) permuted.matrix.a[i][j] = first.matrix.a[rowPerm[i]][colPerm[j]];
  }
  for (int i = 1; i <= 4; ++i) permuted.rowOrder[rowPerm[i]] = i;
  for (int j = 1; j <= 70; ++j) permuted.columnOrder[colPerm[j]] = j;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 70; ++c) ASSERT_EQ(permuted.canonical(r, c), first.canonical(r, c));
  }
  EXPECT_EQ(lookupOrInsert(permuted.code(), kFirstHashFile), 0);
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 0);
  EXPECT_EQ(storeSize(), size);
  EXPECT_EQ(store().fileEnd(), size);
}

// The canonical rows as a labeller hands them over, packed: bit (c - 1) % 64
// of word (c - 1) / 64 of row r, rows 1..rows after an unused row 0.
std::vector<unsigned long long> packedRows(const Form& f) {
  const int words = (f.matrix.n + 63) / 64;
  std::vector<unsigned long long> bits(static_cast<std::size_t>(f.matrix.rows + 1) * words, 0);
  for (int r = 1; r <= f.matrix.rows; ++r)
    for (int c = 1; c <= f.matrix.n; ++c)
      if (f.canonical(r, c) == 1)
        bits[static_cast<std::size_t>(r) * words + (c - 1) / 64] |= 1ULL << ((c - 1) % 64);
  return bits;
}

TEST_F(CodeStoreTest, RowsPackedByTheCallerAreTheSameForm) {
  std::mt19937 rng(17);
  Form first = randomForm(rng, 5, 70);
  first.columnOrder[1] = 70;  // an order that is not the identity
  first.columnOrder[70] = 1;
  const std::vector<unsigned long long> bits = packedRows(first);
  CanonicalCode packed = first.code();
  packed.rowBits = bits.data();
  packed.rowWords = 2;
  EXPECT_EQ(slotOf(first, kFirstHashFile).hash, store().hash(packed, kFirstHashFile).hash);
  ASSERT_EQ(lookupOrInsert(packed, kFirstHashFile), 1);
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 0);
  Form other = randomForm(rng, 5, 70);
  const std::vector<unsigned long long> otherBits = packedRows(other);
  CanonicalCode otherPacked = other.code();
  otherPacked.rowBits = otherBits.data();
  otherPacked.rowWords = 2;
  EXPECT_EQ(lookupOrInsert(otherPacked, kFirstHashFile), 1);
}

TEST_F(CodeStoreTest, ThreeFormsInOneBucketChainInInsertionOrder) {
  std::mt19937 rng(3);
  std::vector<std::vector<int>> byBucket(kHashTableSize);
  std::vector<Form> forms;
  forms.reserve(800);
  int bucket = -1;
  for (int i = 0; i < 800 && bucket < 0; ++i) {
    forms.push_back(randomForm(rng, 2, 12));
    const int b = bucketOf(forms.back());
    byBucket[b].push_back(i);
    if (byBucket[b].size() == 3) bucket = b;
  }
  ASSERT_GE(bucket, 0) << "no three random forms met in one bucket";
  const std::vector<int>& members = byBucket[bucket];
  for (int i : members) ASSERT_EQ(lookupOrInsert(forms[i].code(), kFirstHashFile), 1);
  EXPECT_EQ(store().bucketCount(bucket), 3);

  // Records of 16 + 2 * 2 bytes, appended one after the other, each linked
  // from the one before.
  const std::string bytes = storeBytes();
  ASSERT_EQ(bytes.size(), 3u * 20u);
  EXPECT_EQ(store().bucketHead(bucket), 0u);
  EXPECT_EQ(readU64(bytes, 0), 20u);
  EXPECT_EQ(readU64(bytes, 20), 40u);
  EXPECT_EQ(readU64(bytes, 40), kNoRecord);

  for (int i : members) EXPECT_EQ(lookupOrInsert(forms[i].code(), kFirstHashFile), 0);
  EXPECT_EQ(storeSize(), 60u);
  EXPECT_EQ(store().bucketCount(bucket), 3);
}

// Column values do not enter the hash, so two forms that differ only there
// meet in one bucket and must be told apart by the comparison.
TEST_F(CodeStoreTest, FormThatDiffersOnlyInItsColumnValuesIsNew) {
  std::mt19937 rng(5);
  Form first = randomForm(rng, 3, 9);
  first.values = {0, 4, 4, 4, 7, 7, 9, 9, 9, 9};
  Form second(first);
  second.values[9] = 10;
  ASSERT_EQ(bucketOf(first), bucketOf(second));
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 1);
  EXPECT_EQ(lookupOrInsert(second.code(), kFirstHashFile), 1);
  EXPECT_EQ(store().bucketCount(bucketOf(first)), 2);
  EXPECT_EQ(lookupOrInsert(second.code(), kFirstHashFile), 0);
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 0);
}

// Two forms that differ only in the last byte of the last row and still meet
// in one bucket (found by trying every value of that byte).
TEST_F(CodeStoreTest, FormThatDiffersOnlyInTheLastRowByteIsNew) {
  std::mt19937 rng(9);
  const Form base = randomForm(rng, 2, 16);
  std::vector<int> seen(kHashTableSize, -1);
  int a = -1;
  int b = -1;
  for (int v = 0; v < 256 && b < 0; ++v) {
    Form f(base);
    for (int bit = 0; bit < 8; ++bit) f.matrix.a[2][9 + bit] = static_cast<Byte>((v >> bit) & 1);
    const int bucket = bucketOf(f);
    if (seen[bucket] >= 0) {
      a = seen[bucket];
      b = v;
    } else {
      seen[bucket] = v;
    }
  }
  ASSERT_GE(b, 0) << "no two variants of the last byte met in one bucket";
  Form first(base);
  Form second(base);
  for (int bit = 0; bit < 8; ++bit) {
    first.matrix.a[2][9 + bit] = static_cast<Byte>((a >> bit) & 1);
    second.matrix.a[2][9 + bit] = static_cast<Byte>((b >> bit) & 1);
  }
  EXPECT_EQ(lookupOrInsert(first.code(), kFirstHashFile), 1);
  EXPECT_EQ(lookupOrInsert(second.code(), kFirstHashFile), 1);
  EXPECT_EQ(store().bucketCount(bucketOf(first)), 2);
  const std::string bytes = storeBytes();
  ASSERT_EQ(bytes.size(), 2u * (16 + 2 * 2));
  EXPECT_EQ(bytes.substr(8, 11), bytes.substr(28, 11));  // same but the last byte
  EXPECT_NE(bytes[19], bytes[39]);
}

// The store answers exactly as a set of the forms seen so far would, over
// many small forms with frequent repeats, with and without column values.
TEST_F(CodeStoreTest, AgreesWithASetOfTheFormsSeen) {
  for (bool withValues : {false, true}) {
    ASSERT_TRUE(store().reset());
    std::mt19937 rng(withValues ? 21 : 17);
    std::set<std::vector<int>> seen;
    for (int i = 0; i < 3000; ++i) {
      const int rows = 1 + static_cast<int>(rng() % 2);
      Form f = randomForm(rng, rows, 5);
      std::vector<int> key = {rows};
      for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= 5; ++c) key.push_back(f.canonical(r, c));
      }
      // The certificate is a property of the canonical form.
      f.certificate = static_cast<std::uint32_t>(key.size() * 1000 + key[1] * 7 + key.back());
      if (withValues) {
        f.values.assign(6, 0);
        for (int c = 1; c <= 5; ++c)
          f.values[c] = static_cast<std::int64_t>(rng() % 2) << 32 | (rng() % 2);
        for (int c = 1; c <= 5; ++c) key.push_back(static_cast<int>(f.values[c] & 1));
      }
      const int expected = seen.insert(key).second ? 1 : 0;
      ASSERT_EQ(lookupOrInsert(f.code(), kFirstHashFile), expected) << "form " << i;
    }
    int total = 0;
    for (int b = 0; b < kHashTableSize; ++b) total += store().bucketCount(b);
    EXPECT_EQ(total, static_cast<int>(seen.size()));
  }
}

// A record with column values: next, rows, columns, the low 32 bits of each
// column's value in canonical order, then the canonical rows.
TEST_F(CodeStoreTest, RecordLayoutWithColumnValues) {
  Form f(2, 10);
  const int rowsIn[3][11] = {
      {}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}};
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 10; ++c) f.matrix.a[r][c] = static_cast<Byte>(rowsIn[r][c]);
  }
  f.rowOrder = {0, 2, 1};                              // canonical row 1 is input row 2
  f.columnOrder = {0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // canonical column 1 is input 10
  f.values = {0, 11, 12, 13, 14, 15, 16, 17, 18, 19, (std::int64_t{1} << 32) | 5};
  f.certificate = 99;
  ASSERT_EQ(lookupOrInsert(f.code(), kFirstHashFile), 1);
  const std::string bytes = storeBytes();
  ASSERT_EQ(bytes.size(), 16u + 10 * 4 + 2 * 2);
  EXPECT_EQ(readU64(bytes, 0), kNoRecord);
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::memcpy(&rows, bytes.data() + 8, 4);
  std::memcpy(&columns, bytes.data() + 12, 4);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 10);
  const std::uint32_t expectedValues[10] = {5, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int c = 0; c < 10; ++c) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + 16 + 4 * c, 4);
    EXPECT_EQ(v, expectedValues[c]) << "column " << c + 1;
  }
  // Canonical row 1 (input row 2, columns 10,1..9) = 0 0 1 1 0 0 0 0 0 0;
  // canonical row 2 (input row 1) = 1 1 0 0 0 0 0 0 0 0.
  const auto byteAt = [&](int i) { return static_cast<unsigned char>(bytes[56 + i]); };
  EXPECT_EQ(byteAt(0), 0x0C);
  EXPECT_EQ(byteAt(1), 0x00);
  EXPECT_EQ(byteAt(2), 0x03);
  EXPECT_EQ(byteAt(3), 0x00);
}

struct MixCase {
  std::uint64_t h;
  std::uint64_t word;
  int r;
  int l;
  std::uint32_t certificate;
  std::uint64_t expected;
};

// Worked by hand: odd word index mixes the certificate into the high half,
// even into the low half; both branches wrap modulo 2^64.
TEST(CodeStoreHash, MixingStepByHand) {
  const MixCase cases[] = {
      {0, 0, 1, 1, 1, (std::uint64_t{1} << 32) + 8},  // t >= h: t + 7 + 1 - 0
      {0, 0, 1, 2, 1, 1 + 7 + 2},                     // low half
      {~std::uint64_t{0}, 0, 1, 2, 0, 10},            // t < h: h + 5 + 6 - 0 wraps
      {1, ~std::uint64_t{0}, 1, 2, 0, 7},             // t >= h: t + 7 + 2 - 1 wraps
      {100, 40, 3, 4, 2, 100 + 15 + 12 - 42},         // t = 40 ^ 2 = 42 < h
      {50, 0xF0, 2, 1, 0, 0xF0 + 14 + 1 - 50},
  };
  for (const MixCase& c : cases) {
    EXPECT_EQ(mixHashWord(c.h, c.word, c.r, c.l, c.certificate), c.expected)
        << "h=" << c.h << " word=" << c.word << " r=" << c.r << " l=" << c.l;
  }
}

// A one-row code: columns 1 and 65 set, so two words 1 and 1, certificate 3.
// Word 1: t = 1 ^ (3 << 32) >= 0, h = t + 8 = 0x300000009. Word 2: t = 1 ^ 3
// = 2 < h, h = h + 5 + 6 - 2 = 0x300000012. Bucket (3 ^ 0x12) mod 555 = 17.
// A three-column row 1 0 1 with certificate 7: h = 0x700000005 + 8, bucket
// 7 ^ 13 = 10.
TEST(CodeStoreHash, HashAndBucketOfTinyCodesByHand) {
  struct Tiny {
    int columns;
    std::vector<int> ones;
    std::uint32_t certificate;
    std::uint64_t hash;
    int bucket;
  };
  const Tiny cases[] = {{65, {1, 65}, 3, 0x300000012u, 17}, {3, {1, 3}, 7, 0x70000000Du, 10}};
  for (const Tiny& t : cases) {
    Form f(1, t.columns);
    for (int c : t.ones) f.matrix.a[1][c] = 1;
    f.certificate = t.certificate;
    for (StoreFile mode : {kHashChoosesFile, kFirstHashFile}) {
      const StoreSlot slot = slotOf(f, mode);
      EXPECT_EQ(slot.hash, t.hash);
      EXPECT_EQ(slot.bucket, t.bucket);
      EXPECT_EQ(slot.file, 0);
    }
  }
}

// Entries other than 1 count as 0 in the packed rows, whatever q the
// incidence matrix record carries.
TEST(CodeStoreHash, OnlyEntriesOneSetBits) {
  Form ones(2, 6);
  Form mixed(2, 6);
  ones.matrix.q = mixed.matrix.q = 3;
  for (int c = 1; c <= 6; ++c) {
    ones.matrix.a[1][c] = static_cast<Byte>(c % 2);
    mixed.matrix.a[1][c] = static_cast<Byte>(c % 2 == 1 ? 1 : 2);
  }
  EXPECT_EQ(slotOf(ones, kFirstHashFile).hash, slotOf(mixed, kFirstHashFile).hash);
}

// A store file that cannot be made or written stops the run with one line
// naming the file and the reason, and no form is taken as new.
// A run's store is made new and reset before the seeds are written: that
// first reset creates the file.
TEST_F(CodeStoreTest, StoreFileThatCannotBeCreatedStopsTheRun) {
  std::filesystem::remove_all(dir_.path() / "RES_DIR");
  { std::ofstream plain(dir_.path() / "RES_DIR"); }
  QuietObserver observer;
  RunFailure failure(&observer);
  CodeStore fresh(makeDataDirectory("") + kStoreFileName, failure);
  EXPECT_FALSE(fresh.reset());
  EXPECT_TRUE(failure.failed());
  EXPECT_EQ(observer.failures, std::vector<std::string>{"RES_DIR/comp_file: Not a directory"});
  std::mt19937 rng(1);
  Form f = randomForm(rng, 2, 5);
  EXPECT_EQ(fresh.lookupOrInsert(f.code(), kFirstHashFile), 0);
  EXPECT_EQ(observer.failures.size(), 1u);  // reported once only
}

// The records reach the file when the store is flushed (at the end of the
// run); a write that fails there stops the run.
TEST_F(CodeStoreTest, FullDeviceStopsTheRunWhenTheRecordsAreWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  QuietObserver observer;
  RunFailure failure(&observer);
  CodeStore full("/dev/full", failure);
  ASSERT_TRUE(full.reset());
  std::mt19937 rng(2);
  Form f = randomForm(rng, 2, 5);
  EXPECT_EQ(full.lookupOrInsert(f.code(), kFirstHashFile), 1);
  EXPECT_EQ(full.lookupOrInsert(f.code(), kFirstHashFile), 0);  // found in memory
  EXPECT_FALSE(full.flush());
  EXPECT_EQ(observer.failures, std::vector<std::string>{"/dev/full: No space left on device"});
  EXPECT_TRUE(failure.failed());
}

// A parent's reset empties a file that a flush has filled.
TEST_F(CodeStoreTest, ResetEmptiesAFlushedFile) {
  std::mt19937 rng(3);
  Form f = randomForm(rng, 3, 9);
  ASSERT_EQ(lookupOrInsert(f.code(), kFirstHashFile), 1);
  ASSERT_GT(storeSize(), 0u);
  ASSERT_TRUE(store().reset());
  EXPECT_EQ(dir_.read("RES_DIR/comp_file"), "");
  EXPECT_EQ(lookupOrInsert(f.code(), kFirstHashFile), 1);
}

}  // namespace

}  // namespace tessera
