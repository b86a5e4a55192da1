// Minimum distance and the distance check by information sets, against the
// plain enumeration of every codeword (one per scalar class, the same packed
// arithmetic), on four codes:
//   binary [48,24,12]  extended quadratic-residue code of length 48
//   binary [80,40]     random
//   ternary [24,12,9]  extended quadratic-residue code of length 24
//   GF(4) [30,15]      random
// The plain enumeration of the two random codes is too long to run; it is
// timed on the first rows only (2^24 and 4^12 words) and scaled by q^(k - k').
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/distance/code_fixtures.h"
#include "distance/minimum_distance.h"

namespace tessera {

using namespace fixtures;

namespace {

struct BenchCode {
  std::string name;
  int q;
  Rows rows;
  int plainRows;  // rows enumerated by the plain enumeration
};

std::vector<BenchCode> benchCodes() {
  useField(2, true);
  std::vector<BenchCode> codes;
  codes.push_back({"binary_QR48_24", 2, extendByParity(binaryQuadraticResidue(47)), 24});
  codes.push_back({"binary_random80_40", 2, randomRows(40, 80, 2, 4242), 24});
  useField(3, true);
  codes.push_back({"ternary_QR24_12", 3, extendByParity(quadraticResidueBySearch(23, 3)), 12});
  useField(4, true);
  codes.push_back({"gf4_random30_15", 4, randomRows(15, 30, 4, 4343), 12});
  return codes;
}

int minimumDistanceOf(const BenchCode& code) {
  useField(code.q, true);
  CodeRecord record(code.rows, code.q);
  computeMinimumDistance(engine, record.code);
  return engine.infoSets.minWeightFound;
}

void minimumDistance(benchmark::State& state, const BenchCode& code) {
  useField(code.q, true);
  CodeRecord record(code.rows, code.q);
  for (auto _ : state) {
    computeMinimumDistance(engine, record.code);
    benchmark::DoNotOptimize(engine.infoSets.minWeightFound);
  }
  state.counters["d"] = engine.infoSets.minWeightFound;
}

// The check at the true distance: no word is lighter, so the plan runs to
// its end (the slowest answer).
void checkLarge(benchmark::State& state, const BenchCode& code, int d) {
  useField(code.q, true);
  CodeRecord record(code.rows, code.q);
  record.code.d = d;
  int answer = 0;
  for (auto _ : state) answer = checkDistanceLarge(engine, record.code);
  state.counters["answer"] = answer;
}

// Every word of the first plainRows rows, once per scalar class.
void plainEnumeration(benchmark::State& state, const BenchCode& code, int d) {
  useField(code.q, true);
  Rows rows(code.rows.begin(), code.rows.begin() + code.plainRows);
  CodeRecord record(rows, code.q);
  record.code.d = d;
  for (auto _ : state) benchmark::DoNotOptimize(checkDistanceSmall(engine, record.code));
  const double scale = std::pow(code.q, static_cast<int>(code.rows.size()) - code.plainRows);
  state.counters["scale_to_full_code"] = scale;
}

}  // namespace

int runProgram(int argc, char** argv) {
  static const std::vector<BenchCode> codes = benchCodes();
  for (const BenchCode& code : codes) {
    const int d = minimumDistanceOf(code);
    std::printf("%s: n = %zu, k = %zu, d = %d\n", code.name.c_str(), code.rows[0].size(),
                code.rows.size(), d);
    benchmark::RegisterBenchmark(("computeMinimumDistance/" + code.name).c_str(),
                                 [&code](benchmark::State& s) { minimumDistance(s, code); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("checkDistanceLarge/" + code.name).c_str(),
                                 [&code, d](benchmark::State& s) { checkLarge(s, code, d); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("plainEnumeration/" + code.name).c_str(),
                                 [&code, d](benchmark::State& s) { plainEnumeration(s, code, d); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tessera

int main(int argc, char** argv) { return tessera::runProgram(argc, argv); }
