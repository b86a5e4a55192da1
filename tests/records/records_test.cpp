/*
 * Tests the storage rules of the matrix records. The ensure functions keep rows while the
 * requested shape fits the capacities and allocate fresh storage when it grows. Release leaves a
 * record with no storage and may be repeated, and record arrays reuse or recreate their slots.
 * Rows include row 0 and columns start at -1, so the writes at column -1 and at the capacity row
 * check those bounds.
 */
#include "records/matrix_records.h"

#include <gtest/gtest.h>

#include "records/checks.h"
#include "support/halt.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

TEST(ByteMatrixRecord, EnsureKeepsStorageWhileItFitsAndReplacesItWhenItGrows) {
  ByteMatrix m = ensureByteMatrix(ByteMatrix{}, 3, 10, 2);
  ASSERT_EQ(m.mem, kOwnsRows);
  for (int i = 0; i <= 3; ++i)
    for (int c = -1; c <= 10; ++c) m.a[i][c] = static_cast<Byte>(i * 16 + c + 1);
  Byte* const row2 = m.a[2];

  // Two rows and seven columns fit the capacities, so the rows and their contents are kept while q
  // is simply replaced.
  m = ensureByteMatrix(m, 2, 7, 3);
  EXPECT_EQ(m.a[2], row2);
  EXPECT_EQ(m.a[2][10], 2 * 16 + 11);
  EXPECT_EQ(m.rows, 2);
  EXPECT_EQ(m.n, 7);
  EXPECT_EQ(m.q, 3);
  EXPECT_EQ(m.nCap, 10) << "capacities never shrink";
  EXPECT_EQ(m.rowsCap, 3);

  // Eleven columns exceed nCap 10, so storage is replaced even though the three rows still fit.
  m = ensureByteMatrix(m, 3, 11, 3);
  EXPECT_EQ(m.nCap, 11);
  EXPECT_EQ(m.rowsCap, 3);
  EXPECT_EQ(m.a[1][5], 0) << "grown storage starts afresh";
  m = releaseByteMatrix(m);
  EXPECT_EQ(m.mem, kNoStorage);
  m = releaseByteMatrix(m);  // releasing an empty record does nothing
  EXPECT_EQ(m.mem, kNoStorage);
}

TEST(ByteMatrixRecord, OneRowRecordHasRowZeroFromMinusOne) {
  ByteMatrix m = createByteMatrix(ByteMatrix{}, 0, 5, 2);
  for (int c = -1; c <= 5; ++c) m.a[0][c] = 1;  // the sanitizer build checks the bounds
  // A record of zero rows has row 0 alone, so its row capacity is 0.
  EXPECT_EQ(m.rowsCap, 0);
  m = releaseByteMatrix(m);
}

TEST(PackedMatrixRecord, EnsureKeepsQAndRowsOnReuse) {
  PackedMatrix p = ensurePackedMatrix(PackedMatrix{}, 2, 3, 4);
  p.a[1][3] = 42;
  p.b[2][-1] = 7;
  Word* const a1 = p.a[1];
  // Unlike ensureByteMatrix, which took the new q above, the packed ensure keeps the record's q of
  // 4.
  p = ensurePackedMatrix(p, 1, 2, 2);
  EXPECT_EQ(p.q, 4) << "ensure leaves q as it was";
  EXPECT_EQ(p.a[1], a1);
  EXPECT_EQ(p.a[1][3], 42u);
  EXPECT_EQ(p.b[2][-1], 7u);
  p = ensurePackedMatrix(p, 5, 2, 2);
  EXPECT_EQ(p.rowsCap, 5);
  p = releasePackedMatrix(p);
  EXPECT_EQ(p.mem, kNoStorage);
}

TEST(IntMatrixRecord, FreshMarksNewStorageOnly) {
  IntMatrix m = ensureIntMatrix(IntMatrix{}, 1, 20, 2);
  EXPECT_EQ(m.fresh, kFreshStorage);
  // The same shape, and then 12 columns under a capacity of 20, reuse the storage; 21 columns
  // exceed it and allocate afresh.
  m = ensureIntMatrix(m, 1, 20, 2);
  EXPECT_EQ(m.fresh, kReusedStorage);
  m = ensureIntMatrix(m, 1, 12, 2);
  EXPECT_EQ(m.fresh, kReusedStorage);
  m = ensureIntMatrix(m, 1, 21, 2);
  EXPECT_EQ(m.fresh, kFreshStorage);
  m = releaseIntMatrix(m);
}

class MatrixArrays : public testing::Test {
 protected:
  void TearDown() override {
    releaseRecordArray(matrices);
    releaseRecordArray(packedMatrices);
  }
  ByteMatrixArray matrices;
  PackedMatrixArray packedMatrices;
};

TEST_F(MatrixArrays, MoreSlotsRecreateFewerSlotsReuseAndResetDim) {
  // The arguments are rows, columns, q and slot count, as the checks below show. Slots run from
  // -1, the header slot, to count - 1.
  ensureRecordArray(matrices, 4, 20, 2, 5);
  EXPECT_EQ(matrices.allocated, 1);
  EXPECT_EQ(matrices.count, 5);
  for (int s = -1; s < 5; ++s) matrices[s].dim = 9;
  Byte* const slot3 = matrices[3].a[1];

  ByteMatrix* const handle = matrices.slots;
  // Fewer slots keep the same slots array and count 5. Only slots -1 to 2 are reshaped and have
  // dim reset to 0.
  ensureRecordArray(matrices, 3, 18, 3, 3);
  EXPECT_EQ(matrices.slots, handle);
  EXPECT_EQ(matrices.requested, 3);
  EXPECT_EQ(matrices.count, 5);
  for (int s = -1; s < 3; ++s) {
    EXPECT_EQ(matrices[s].dim, 0) << s;
    EXPECT_EQ(matrices[s].n, 18);
    EXPECT_EQ(matrices[s].rows, 3);
    EXPECT_EQ(matrices[s].q, 3);
  }
  EXPECT_EQ(matrices[3].dim, 9) << "slots beyond the request are left alone";
  EXPECT_EQ(matrices[3].a[1], slot3);

  // Six slots exceed count 5, so the array is recreated and the new slot 5 has capacity for 18
  // columns.
  ensureRecordArray(matrices, 3, 18, 3, 6);
  EXPECT_EQ(matrices.count, 6);
  EXPECT_EQ(matrices[5].nCap, 18);
  for (int c = -1; c <= 18; ++c) matrices[-1].a[3][c] = 1;  // header slot is a full record

  ensureRecordArray(packedMatrices, 3, 2, 2, 4);
  EXPECT_EQ(packedMatrices.allocated, 1);
  EXPECT_EQ(packedMatrices.count, 4);
  packedMatrices[-1].a[3][2] = 1;
}

TEST(WordStores, GrowKeepsOldRowsAndAddsAStep) {
  ByteMatrix bytes = createByteMatrix(ByteMatrix{}, 5, 9, 3);
  bytes.a[5][9] = 2;
  Byte* const row5 = bytes.a[5];
  // Five words fit rowsCap 5, so the same row array comes back.
  EXPECT_EQ(growByteStore(bytes, 5).a, bytes.a) << "capacity already covers the words";
  // Six words exceed the capacity, so it grows by one step past the old 5, not to exactly 6, and
  // the old rows are kept.
  bytes = growByteStore(bytes, 6);
  EXPECT_EQ(bytes.rowsCap, 5 + kByteStoreStep);
  EXPECT_EQ(bytes.rows, 5 + kByteStoreStep);
  EXPECT_EQ(bytes.a[5], row5);
  EXPECT_EQ(bytes.a[5][9], 2);
  bytes.a[bytes.rowsCap][-1] = 1;
  bytes.a[bytes.rowsCap][9] = 1;
  bytes = releaseByteMatrix(bytes);

  PackedMatrix packed = createPackedMatrix(PackedMatrix{}, 1, 2, 2);
  packed.a[1][2] = 77;
  packed.b[1][-1] = 66;
  // Growth adds one kPackedStoreStep to the old capacity of 1, as the check below expects for a
  // request of 150.
  packed = growPackedStore(packed, 150);
  EXPECT_EQ(packed.rowsCap, 1 + kPackedStoreStep);
  EXPECT_EQ(packed.a[1][2], 77u);
  EXPECT_EQ(packed.b[1][-1], 66u);
  packed.a[packed.rowsCap][2] = 1;
  packed.b[packed.rowsCap][-1] = 1;
  packed = releasePackedMatrix(packed);
}

// The state checks report through the common halt.
TEST(RecordStateDeathTest, ReportsTheConditionOfTheStateCheck) {
  struct Case {
    void (*trigger)();
    const char* line;
  };
  const Case cases[] = {
      {[] {
         // Ensuring a record marked as borrowing its rows fails the state check, and the report
         // carries the check's condition text.
         ByteMatrix m;
         m.mem = kBorrowsRows;
         ensureByteMatrix(m, 1, 1, 2);
       },
       "mivo file cons_str: line 964: assertion failed: (!((1==c.mem)||(0==c.mem)))\n"},
      {[] {
         // A row list marked kOwnsRows is refused in the same way by ensureByteRowList.
         ByteRowList l;
         l.mem = kOwnsRows;
         ensureByteRowList(l, 1, 1, 2);
       },
       "mivo file cons_str: line 1051: assertion failed: (!((3==c.mem)||(0==c.mem)))\n"},
  };
  for (const Case& k : cases) {
    // Each case gets its own directory, so the report read back is the one its own child wrote.
    TempDir dir;
    EXPECT_EXIT(
        {
          prepareHaltChild(dir.path());
          k.trigger();
        },
        testing::ExitedWithCode(kHaltExitStatus), "");
    EXPECT_EQ(dir.read("ERRORm.txt"), k.line);
  }
}

}  // namespace

}  // namespace tessera
