#include <gtest/gtest.h>

#include "generation/code_store.h"
#include "generation/run_failure.h"

namespace tessera {

namespace {

// A new store has all 555 buckets empty, before any file is made (the
// sanitizer build sees any read past the directory).
TEST(CodeStoreDirectory, StartsWithEveryBucketEmpty) {
  RunFailure failure;
  const CodeStore store("never-opened", failure);
  for (int b = 0; b < kHashTableSize; ++b) {
    EXPECT_EQ(store.bucketHead(b), kNoRecord) << "bucket " << b;
    EXPECT_EQ(store.bucketCount(b), 0) << "bucket " << b;
  }
  EXPECT_EQ(store.fileEnd(), 0u);
  EXPECT_FALSE(failure.failed());
}

}  // namespace

}  // namespace tessera
