// The distance engine allocates only while its records grow: a second call
// on a code of the same size allocates nothing. Allocations are counted by
// interposing the C allocator (forwarding to glibc's own), which the
// sanitizer builds cannot share, so there the test is skipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "code_fixtures.h"
#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the C allocator is left alone, the counter never moves and the test skips
// itself.
#define TESSERA_COUNTS_ALLOCATIONS 0
#else
#define TESSERA_COUNTS_ALLOCATIONS 1
namespace {
// Raised by each allocating entry point below; free does not touch it, since only allocations are
// counted.
unsigned long long allocationCount = 0;
}
extern "C" {
// glibc's own entry points, to which each replacement forwards so the memory still comes from the
// C library.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size) {
  ++allocationCount;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++allocationCount;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  ++allocationCount;
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace tessera {

using namespace fixtures;

namespace {

struct Operation {
  const char* name;
  std::function<void(ByteMatrix&)> run;
};

// Kept outside the lambdas so the same target receives every dualCode call of the test.
ByteMatrix dualTarget;

const Operation kOperations[] = {
    {"checkDistanceLarge",
     [](ByteMatrix& c) {
       // The check reads the distance to test from the code record, so it is set on each call.
       c.d = 5;
       checkDistanceLarge(engine, c);
     }},
    {"checkDistanceSmall",
     [](ByteMatrix& c) {
       c.d = 5;
       checkDistanceSmall(engine, c);
     }},
    {"computeMinimumDistance", [](ByteMatrix& c) { computeMinimumDistance(engine, c); }},
    {"weightDistribution", [](ByteMatrix& c) { weightDistribution(engine, c); }},
    {"sortByWeight and addToSpan",
     [](ByteMatrix& c) {
       sortByWeight(engine, c);
       addToSpan(engine, 1);
     }},
    {"dualCode and its check",
     [](ByteMatrix& c) {
       dualCode(engine, dualTarget, c);
       dualTarget.d = 3;
       checkDistanceLarge(engine, dualTarget);
     }},
};

// The probe comes first: one create and release must raise the count, or the replacement allocator
// is not linked in and a zero difference below would prove nothing.
TEST(DistanceAllocation, SecondCallOfTheSameSizeAllocatesNothing) {
  if (!TESSERA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocator is the sanitizer's";
#if TESSERA_COUNTS_ALLOCATIONS
  const unsigned long long probe = allocationCount;
  releaseByteMatrix(createByteMatrix(ByteMatrix{}, 1, 8, 2));
  ASSERT_GT(allocationCount, probe) << "the counting allocator is not in use";
  for (const int q : {2, 3, 4, 5, 7}) {
    useField(q, true);
    // For example q = 2 gives k = 12 and n = 37; q = 3 gives k = 6 and n = 19.
    const int k = q == 2 ? 12 : 6;
    const int n = 3 * k + 1;
    CodeRecord first(randomRows(k, n, q, 1), q);
    CodeRecord second(randomRows(k, n, q, 2), q);
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(op.name) + " q = " + std::to_string(q));
      // This first call lets the records grow to this size. Only the two calls after it are
      // measured: one on a different code of the same size, one back on the first.
      op.run(first.code);
      const unsigned long long before = allocationCount;
      op.run(second.code);
      op.run(first.code);
      EXPECT_EQ(allocationCount - before, 0u);
    }
  }
#endif
}

}  // namespace

}  // namespace tessera
