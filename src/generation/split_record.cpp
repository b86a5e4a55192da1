#include "generation/split_record.h"

#include <charconv>
#include <limits>

#include "generation/split_tables.h"
#include "records/limits.h"

namespace tessera {

namespace {

constexpr char kRecordMark = '?';

bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool fitsInt(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

bool SplitRecordReader::next() {
  int c = EOF;
  if (!pastMark_) {
    while ((c = std::getc(file_)) != EOF && c != kRecordMark) {
    }
    if (c == EOF) return false;
  }
  text_.clear();
  while ((c = std::getc(file_)) != EOF && c != kRecordMark) text_ += static_cast<char>(c);
  pastMark_ = c == kRecordMark;
  return true;
}

bool SplitRecordText::readNumber(std::int64_t& value) {
  while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  const char* first = text_.data() + pos_;
  const char* last = text_.data() + text_.size();
  // Written numbers carry no "+", but a sign is part of a decimal number.
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec != std::errc()) return false;
  pos_ = static_cast<std::size_t>(result.ptr - text_.data());
  return true;
}

bool SplitRecordText::readCount(int& value) {
  std::int64_t read = 0;
  if (!readNumber(read) || read < 0 || read >= kMaxPositions) return false;
  value = static_cast<int>(read);
  return true;
}

bool SplitRecordText::readHeader(int q, SplitRecordHeader& header) {
  std::int64_t cols = 0;
  std::int64_t rows = 0;
  std::int64_t flag = 0;
  if (!readNumber(cols) || !readNumber(rows) || !readNumber(header.number) || !readNumber(flag) ||
      !fitsInt(flag)) {
    return false;
  }
  if (cols != q || rows < 1 || rows > kMaxClasses) return false;
  header.cols = static_cast<int>(cols);
  header.rows = static_cast<int>(rows);
  header.flag = static_cast<int>(flag);
  return true;
}

namespace {

// Room for any 64-bit decimal number.
constexpr std::size_t kNumberRoom = 24;
// Room for a count below 2^16 and its space.
constexpr std::size_t kCountRoom = 6;
constexpr std::size_t kHeaderRoom = 4 * (kNumberRoom + 1) + 3;

// Writes `value` in decimal at `out` and returns the end. Counts are mostly
// a digit or two: the records are millions of them, written at the end of
// the run, and a character at a time through the string cost more than the
// search's own work on small codes.
char* writeNumber(char* out, std::int64_t value) {
  constexpr int kTen = 10;
  if (value >= 0 && value < kTen) {
    *out++ = static_cast<char>('0' + value);
    return out;
  }
  if (value >= kTen && value < kTen * kTen) {
    *out++ = static_cast<char>('0' + value / kTen);
    *out++ = static_cast<char>('0' + value % kTen);
    return out;
  }
  return std::to_chars(out, out + kNumberRoom, value).ptr;
}

}  // namespace

void appendRecordText(std::string& out, int q, int rows, std::int64_t number, int flag,
                      const std::uint16_t* counts, std::size_t countTotal) {
  const std::size_t start = out.size();
  out.resize(start + kHeaderRoom + countTotal * kCountRoom);
  char* end = out.data() + start;
  *end++ = '\n';
  *end++ = kRecordMark;
  for (const std::int64_t value :
       {std::int64_t{q}, std::int64_t{rows}, number, std::int64_t{flag}}) {
    *end++ = ' ';
    end = writeNumber(end, value);
  }
  *end++ = '\n';
  for (std::size_t i = 0; i < countTotal; ++i) {
    end = writeNumber(end, counts[i]);
    *end++ = ' ';
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace tessera
