// The split-record files (sol.<m>, real_sol.<m>) are read back by the run for
// every parent, and a user may leave damaged ones in the data directory.
// Whatever their bytes, the reader must cut them into records and either
// refuse a record or hand out a header that fits the run and counts that fit
// the tables; a record it accepts must read back the same once written again
// the way the run writes it.
//
// The first byte of the input picks q, the rest is the file; fmemopen keeps
// the reader's own FILE* path without touching the file system.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generation/split_record.h"
#include "generation/split_tables.h"
#include "records/limits.h"

namespace tessera {

namespace {

constexpr int kFields[] = {2, 3, 4, 5, 7};

struct ParsedRecord {
  SplitRecordHeader header;
  std::vector<int> counts;
};

// false: refused. Traps on anything a run could not live with.
bool parse(std::string_view text, int q, ParsedRecord& record) {
  SplitRecordText numbers(text);
  if (!numbers.readHeader(q, record.header)) return false;
  const SplitRecordHeader& h = record.header;
  if (h.cols != q || h.rows < 1 || h.rows > kMaxClasses) __builtin_trap();
  int expectedRow = 0;
  int expectedValue = 0;
  bool ok = numbers.readCounts(h, [&](int c, int v, int x) {
    if (c != expectedRow || v != expectedValue || x < 0 || x >= kMaxPositions) __builtin_trap();
    record.counts.push_back(x);
    if (++expectedValue == h.cols) {
      expectedValue = 0;
      ++expectedRow;
    }
  });
  if (ok && static_cast<int>(record.counts.size()) != h.rows * h.cols) __builtin_trap();
  return ok;
}

std::string writtenAgain(const ParsedRecord& record) {
  const SplitRecordHeader& h = record.header;
  std::string text = " " + std::to_string(h.cols) + " " + std::to_string(h.rows) + " " +
                     std::to_string(h.number) + " " + std::to_string(h.flag) + "\n";
  for (int x : record.counts) text += std::to_string(x) + " ";
  return text;
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;  // fmemopen wants a buffer of at least one byte
  const int q = kFields[data[0] % (sizeof kFields / sizeof kFields[0])];
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
  if (file == nullptr) return 0;
  SplitRecordReader reader(file);
  while (reader.next()) {
    if (reader.text().find('?') != std::string_view::npos) __builtin_trap();
    ParsedRecord record;
    if (!parse(reader.text(), q, record)) continue;
    ParsedRecord again;
    if (!parse(writtenAgain(record), q, again) || again.counts != record.counts ||
        again.header.number != record.header.number || again.header.flag != record.header.flag ||
        again.header.rows != record.header.rows) {
      __builtin_trap();
    }
  }
  std::fclose(file);
  return 0;
}

}  // namespace tessera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tessera::fuzzOneInput(data, size);
}
