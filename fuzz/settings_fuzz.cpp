// The settings file is the one file a user edits by hand. Whatever its text,
// the parser must return either usable parameters or the defaults with a
// one-line reason; usable parameters must come back unchanged from the text
// the program writes for them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "control/settings_text.h"

namespace tessera {

namespace {

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

bool withinMenuRanges(const RunParameters& p) {
  if (!inRange(p.n, 1, kMaxLength) || !inRange(p.k, 1, kMaxDimension) || !inRange(p.d, 1, p.n) ||
      !inRange(p.q, 1, kMaxFieldOrder) || !inRange(p.dw, 1, p.n) ||
      !inRange(p.selfOrthogonal, 0, 1) || !inRange(p.dualDistance, 1, kMaxLength)) {
    return false;
  }
  for (int w = 1; w <= p.n; ++w) {
    if (!inRange(p.allowedWeight[w], 0, 1)) return false;
  }
  for (int i = 2; i <= p.k; ++i) {
    if (!inRange(p.maxProportional[i], 1, kNoProportionalLimit)) return false;
  }
  return true;
}

// RunParameters holds 32-bit integers only: no padding to compare.
bool same(const RunParameters& a, const RunParameters& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RunParameters read;
  const std::string problem = parseSettings(text, read);
  if (!problem.empty()) {
    RunParameters defaults;
    setDefaultParameters(defaults);
    if (problem.find('\n') != std::string::npos || !same(read, defaults)) __builtin_trap();
    return 0;
  }
  if (!withinMenuRanges(read)) __builtin_trap();
  RunParameters again;
  if (!parseSettings(formatSettings(read), again).empty() || !same(read, again)) __builtin_trap();
  return 0;
}

}  // namespace tessera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tessera::fuzzOneInput(data, size);
}
