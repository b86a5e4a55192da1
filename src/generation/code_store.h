// The in-memory directory of the code store: per hash file, 555 bucket heads
// (file offsets) and 555 bucket counts. The store file itself and its
// operations live with the generation code.
#pragma once

#include "records/cons_str.h"

inline constexpr int kHashTableSize = 555;

extern int hashTableSize;
// Plane a, row = hash file: bucket heads, 1 meaning an empty bucket.
extern PackedMatrix bucketHead;
// Row = hash file: the number of records in each bucket.
extern ByteMatrix bucketCount;

// Once at start-up: one directory row of hashTableSize entries in each record.
void allocateStoreDirectory();
