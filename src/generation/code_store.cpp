#include "generation/code_store.h"

int hashTableSize = 0;
PackedMatrix bucketHead;
ByteMatrix bucketCount;

namespace {
constexpr int kDirectoryRows = 0;  // row 0 only: a single hash file
constexpr int kDirectoryField = 2;
}  // namespace

void allocateStoreDirectory() {
  hashTableSize = kHashTableSize;
  bucketHead = createPackedMatrix(PackedMatrix{}, kDirectoryRows, hashTableSize, kDirectoryField);
  bucketCount = createByteMatrix(ByteMatrix{}, kDirectoryRows, hashTableSize, kDirectoryField);
}
