/*
 * Keeps one dimension's split records in grow-only flat stores. Each record holds an offset into a
 * store of rows x q counts or, when held as a row, into a byte store of its new row, whose counts
 * are rebuilt only when the list is written. read parses a record file into the count store; write
 * formats every record into a text block sent in pieces to each file. RecordLevels marks a level
 * unsaved on restart, and save writes only those levels to their two files.
 */
#include "generation/record_list.h"

#include <algorithm>
#include <cassert>

#include "generation/checked_files.h"
#include "generation/run_failure.h"
#include "generation/split_record.h"

namespace tessera {

namespace {

// `count` more entries at the end of store[0 .. used), not yet set: the
// store only grows (geometrically), so that no entry is set twice, once to
// zero by a resize and once to its value.
template <typename T>
T* takeRoom(std::vector<T>& store, std::size_t& used, std::size_t count) {
  // Example: used 10, size 16, count 8 gives used 18, so the store grows to max(18, 32) = 32; a
  // pointer handed out by an earlier call may not survive a later call that grows the store.
  const std::size_t first = used;
  used += count;
  if (used > store.size()) store.resize(std::max(used, 2 * store.size()));
  return store.data() + first;
}

}  // namespace

void SplitRecordList::clear(int q) {
  q_ = q;
  records_.clear();
  countsUsed_ = 0;
  rowClasses_.clear();
  rowLength_ = 0;
  rowValuesUsed_ = 0;
}

void SplitRecordList::holdRowClass(RowClass rowClass) {
  rowClasses_.push_back(rowClass);
  rowLength_ = std::max(rowLength_, rowClass.first + rowClass.length);
}

void SplitRecordList::appendRowRecord(std::int64_t number, int flag, const std::int32_t* row) {
  records_.push_back(
      Record{number, static_cast<int>(rowClasses_.size()), flag, rowValuesUsed_, true});
  // rowLength_ is fixed by the holdRowClass calls, so every class must be given before the first
  // row record; row is indexed from 1, hence row[p + 1].
  std::uint8_t* values = takeRoom(rowValues_, rowValuesUsed_, static_cast<std::size_t>(rowLength_));
  for (int p = 0; p < rowLength_; ++p) values[p] = static_cast<std::uint8_t>(row[p + 1]);
}

void SplitRecordList::countRow(const Record& record, std::vector<std::uint16_t>& counts) const {
  // Counts are laid out class-major: a class holding values 0, 2, 2 with q = 3 gets counts 1, 0, 2
  // at k * q + 0 .. k * q + 2.
  counts.assign(rowClasses_.size() * static_cast<std::size_t>(q_), 0);
  const std::uint8_t* values = rowValues_.data() + record.first;
  for (std::size_t k = 0; k < rowClasses_.size(); ++k) {
    const RowClass& c = rowClasses_[k];
    for (int p = c.first; p < c.first + c.length; ++p) {
      assert(values[p] < q_);
      ++counts[k * q_ + values[p]];
    }
  }
}

std::uint16_t* SplitRecordList::reserveCounts(std::size_t count) {
  return takeRoom(counts_, countsUsed_, count);
}

void SplitRecordList::startRecord(int rows, std::int64_t number, int flag) {
  records_.push_back(Record{number, rows, flag, countsUsed_});
}

std::uint16_t* SplitRecordList::appendRecord(int rows, std::int64_t number, int flag) {
  records_.push_back(Record{number, rows, flag, countsUsed_});
  return reserveCounts(static_cast<std::size_t>(rows) * static_cast<std::size_t>(q_));
}

bool SplitRecordList::read(std::FILE* file, int q) {
  clear(q);
  SplitRecordReader reader(file);
  while (reader.next()) {
    SplitRecordText text(reader.text());
    SplitRecordHeader header;
    if (!text.readHeader(q, header)) return false;
    const std::size_t first = countsUsed_;
    // A record with bad counts is dropped whole: countsUsed_ goes back to where it started and no
    // Record is pushed.
    if (!text.readCounts(header, [this](int, int, int x) { addCount(x); })) {
      countsUsed_ = first;
      return false;
    }
    records_.push_back(Record{header.number, header.rows, header.flag, first});
  }
  return true;
}

bool SplitRecordList::write(std::FILE* const* files, int fileCount) const {
  // The text goes out in blocks of about this size, to every file.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string block;
  const auto flush = [&]() {
    for (int f = 0; f < fileCount; ++f)
      if (std::fwrite(block.data(), 1, block.size(), files[f]) != block.size()) return false;
    block.clear();
    return true;
  };
  std::vector<std::uint16_t> rowCounts;
  for (const Record& record : records_) {
    const std::uint16_t* counts = counts_.data() + record.first;
    if (record.heldAsRow) {
      countRow(record, rowCounts);
      counts = rowCounts.data();
    }
    appendRecordText(block, q_, record.rows, record.number, record.flag, counts,
                     static_cast<std::size_t>(record.rows) * q_);
    // Flushes once the block reaches 1 MiB; the last, shorter block goes out in the flush after
    // the loop.
    if (block.size() >= kBlock && !flush()) return false;
  }
  return flush();
}

bool readRecordFile(RunFailure& failure, const std::string& path, int q, SplitRecordList& list) {
  std::FILE* file = openFileChecked(failure, path, "r");
  if (file == nullptr) return false;
  const bool wellFormed = list.read(file, q);
  // The file is closed even when it held a malformed record, so a close failure is reported as
  // well.
  bool ok = closeFileChecked(failure, file, path);
  if (!wellFormed) {
    failure.reportFileFailure(path, "holds a malformed record");
    ok = false;
  }
  return ok;
}

bool writeRecordFiles(RunFailure& failure, const std::string& first, const std::string& second,
                      const SplitRecordList& list) {
  const std::string paths[] = {first, second};
  std::FILE* files[] = {nullptr, nullptr};
  bool ok = true;
  // Creation stops at the first file that cannot be made, and nothing is written then.
  for (int f = 0; f < 2 && ok; ++f)
    ok = (files[f] = createFileChecked(failure, paths[f])) != nullptr;
  if (ok && !list.write(files, 2)) {
    // Which of the two refused is told by its stream.
    for (int f = 0; f < 2; ++f) checkStream(failure, files[f], paths[f]);
    failure.reportFileFailure(first, "cannot be written");
    ok = false;
  }
  // Putting ok after the && makes every file be closed, even after an earlier failure.
  for (int f = 0; f < 2; ++f) ok = closeFileChecked(failure, files[f], paths[f]) && ok;
  return ok;
}

SplitRecordList& RecordLevels::restart(int m, int q) {
  state_[static_cast<std::size_t>(m)] = State::unsaved;
  SplitRecordList& list = lists_[static_cast<std::size_t>(m)];
  list.clear(q);
  return list;
}

bool RecordLevels::save(RunFailure& failure, const std::string& directory) {
  bool ok = true;
  for (std::size_t m = 0; m < lists_.size(); ++m) {
    if (state_[m] != State::unsaved) continue;
    const std::string suffix = std::to_string(m);
    ok = writeRecordFiles(failure, directory + "sol." + suffix, directory + "real_sol." + suffix,
                          lists_[m]) &&
         ok;
    state_[m] = State::saved;
  }
  return ok;
}

}  // namespace tessera
