#include "generation/split_record.h"

#include <charconv>
#include <limits>

#include "generation/split_tables.h"
#include "records/limits.h"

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

void SplitRecordWriter::appendNumber(std::int64_t value) {
  // Counts are mostly a digit or two.
  constexpr int kTen = 10;
  if (value >= 0 && value < kTen) {
    text_ += static_cast<char>('0' + value);
    return;
  }
  if (value >= kTen && value < kTen * kTen) {
    text_ += static_cast<char>('0' + value / kTen);
    text_ += static_cast<char>('0' + value % kTen);
    return;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
}

void SplitRecordWriter::startRecord(int q, int rows, std::int64_t number, int flag) {
  text_.clear();
  text_ += "\n? ";
  appendNumber(q);
  text_ += ' ';
  appendNumber(rows);
  text_ += ' ';
  appendNumber(number);
  text_ += ' ';
  appendNumber(flag);
  text_ += '\n';
}

void SplitRecordWriter::addCount(int count) {
  appendNumber(count);
  text_ += ' ';
}

bool SplitRecordWriter::writeTo(std::FILE* out) const {
  return std::fwrite(text_.data(), 1, text_.size(), out) == text_.size();
}
