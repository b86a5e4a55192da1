// What a run may be asked for, and the rules that couple self-orthogonality
// with the allowed weights.
#pragma once

#include <cstdint>
#include <string>

#include "generation/run_parameters.h"

namespace tessera {

// The invariant tables of the generation hold this many binary columns; a
// column class needs 2(q-1) of them, and a code of length L has at most L
// classes.
inline constexpr int kInvariantColumns = 8000;

// Most seed records of dimension 1 a run may write: a launch above it would
// fill the disk long before it found anything.
inline constexpr std::int64_t kMaxSeedRecords = 20'000'000;

// Why a run with `p` cannot be launched (brute: built over n + k), or an
// empty string when it can.
std::string launchRefusal(const RunParameters& p, bool brute);

// Seed records the first dimension of `p` needs: for every allowed weight w,
// one record per way of spreading w - 1 nonzero entries over q - 1 values.
// Saturates at kMaxSeedRecords + 1.
std::int64_t seedRecordCount(const RunParameters& p);

// The weight rules of q = 2, 3, 4 that couple self-orthogonality and the
// allowed weights; sets `doublyEvenFlag` for q = 2. For q = 5 and 7 a
// self-orthogonal run loses the weights no self-orthogonal word has.
void applyLaunchRules(RunParameters& p, std::int32_t& doublyEvenFlag);

}  // namespace tessera
