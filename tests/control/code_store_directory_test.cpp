#include <gtest/gtest.h>

#include "generation/code_store.h"

namespace {

// Every one of the 555 buckets has a head and a count that can be written
// and read back on its own (the sanitizer build sees any overrun).
TEST(CodeStoreDirectory, HoldsOneHeadAndOneCountPerBucket) {
  allocateStoreDirectory();
  ASSERT_EQ(hashTableSize, 555);
  ASSERT_EQ(bucketHead.mem, kOwnsRows);
  ASSERT_EQ(bucketCount.mem, kOwnsRows);
  EXPECT_EQ(bucketHead.q, 2);
  EXPECT_EQ(bucketCount.q, 2);
  for (int b = 0; b < hashTableSize; ++b) {
    bucketHead.a[0][b] = 1000u + static_cast<Word>(b);
    bucketCount.a[0][b] = static_cast<Byte>(b % 251);
  }
  for (int b = 0; b < hashTableSize; ++b) {
    EXPECT_EQ(bucketHead.a[0][b], 1000u + static_cast<Word>(b));
    EXPECT_EQ(bucketCount.a[0][b], b % 251);
  }
  bucketHead = releasePackedMatrix(bucketHead);
  bucketCount = releaseByteMatrix(bucketCount);
}

}  // namespace
