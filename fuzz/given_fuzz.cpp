// The files handed to `tessera classes` come from anywhere: other systems,
// hand edits, damaged copies. Whatever their bytes, every reader must end,
// give each problem a line inside the text, and hand on only codes the
// grouping can take: a supported field, rows of one length within the
// bounds, entries in the field, full rank.
//
// The first byte picks the format (and a default field), the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "referee/code_algebra.h"
#include "referee/given_codes.h"

namespace tessera {

namespace {

constexpr referee::InputFormat kFormats[] = {
    referee::InputFormat::Detect, referee::InputFormat::Tessera, referee::InputFormat::Gap,
    referee::InputFormat::Magma,  referee::InputFormat::Sage,    referee::InputFormat::Json,
    referee::InputFormat::Plain};
constexpr int kDefaultFields[] = {0, 2, 3, 4, 5, 7};

int linesOf(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  referee::ReadOptions options;
  options.format = kFormats[choice % std::size(kFormats)];
  options.defaultQ = kDefaultFields[(choice / std::size(kFormats)) % std::size(kDefaultFields)];
  referee::GivenCodes codes;
  referee::readGivenText(text, "fuzz", options, codes);
  const int lines = linesOf(text);
  for (const referee::GivenProblem& problem : codes.problems)
    check(problem.line >= 0 && problem.line <= lines && !problem.reason.empty());
  for (const referee::GivenCode& code : codes.codes) {
    const referee::CodeRecord& r = code.record;
    check(referee::FiniteField::isSupported(r.q));
    check(r.length >= 1 && r.length <= referee::kMaxRecordLength);
    check(r.dimension == static_cast<int>(r.rows.size()) && r.dimension >= 1);
    for (const referee::Row& row : r.rows) {
      check(static_cast<int>(row.size()) == r.length);
      for (referee::Element x : row) check(x < r.q);
    }
    check(referee::rankOf(referee::FiniteField(r.q), r.rows) == r.dimension);
  }
  return 0;
}

}  // namespace tessera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tessera::fuzzOneInput(data, size);
}
