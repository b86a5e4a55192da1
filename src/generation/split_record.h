// Reading back the split-record files of the run (sol.<m>, real_sol.<m> and
// the seeds): every record starts with "?", then q, the class count, the
// record's number and its flag, then class count x q value counts.
//
// The reader cuts a file into the texts of its records; the parsing works on
// such a text alone, so that it can be tested and fuzzed without files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessera {

struct SplitRecordHeader {
  int cols = 0;  // q
  int rows = 0;  // classes
  std::int64_t number = 0;
  int flag = 0;
};

// Hands out, one after the other, the text of each record of `file`: what
// follows a "?" up to the next "?" or the end of the file. Anything before
// the first "?" is skipped. The buffer is reused from record to record.
class SplitRecordReader {
 public:
  explicit SplitRecordReader(std::FILE* file) : file_(file) {}
  // Moves to the next record; false at the end of the file.
  bool next();
  std::string_view text() const { return text_; }

 private:
  std::FILE* file_;
  bool pastMark_ = false;  // the last read stopped just after a "?"
  std::string text_;
};

// Appends the text of one record to `out`: "\n? q rows number flag\n", then
// the counts (rows x q of them), each followed by a space.
void appendRecordText(std::string& out, int q, int rows, std::int64_t number, int flag,
                      const std::uint16_t* counts, std::size_t countTotal);

// The numbers of one record's text, read the way they were written: decimal
// integers separated by white space. A record is malformed when a number is
// missing or out of its range, or the header does not fit the run.
class SplitRecordText {
 public:
  explicit SplitRecordText(std::string_view text) : text_(text) {}

  // The header; false unless it has q columns and 1..kMaxClasses rows.
  bool readHeader(int q, SplitRecordHeader& header);

  // The rows x cols counts that follow the header, each in 0..kMaxPositions-1;
  // store(c, v, x) receives entry [c][v].
  template <typename Store>
  bool readCounts(const SplitRecordHeader& header, Store store) {
    for (int c = 0; c < header.rows; ++c) {
      for (int v = 0; v < header.cols; ++v) {
        int x = 0;
        if (!readCount(x)) return false;
        store(c, v, x);
      }
    }
    return true;
  }

 private:
  bool readCount(int& value);
  bool readNumber(std::int64_t& value);
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace tessera
