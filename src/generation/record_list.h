// The split records of one dimension held in memory: the children of the
// current parent as the search writes them, or a record file read once.
//
// A run reads the children of a parent once as the list of parents and once
// more for every one of those parents as the list of siblings, and rewrote
// and copied the file for every parent. Kept here, the records are neither
// formatted nor parsed during the search; the files `sol.<m>` and
// `real_sol.<m>` are written once, at the end, with the text they would have
// had (the children of the last parent of the dimension below).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessera {

class RunFailure;

class SplitRecordList {
 public:
  struct Record {
    std::int64_t number = 0;
    int rows = 0;  // classes
    int flag = 0;
    // Its counts in the list's count store, or (heldAsRow, see holdRowClass)
    // its row in the row store; one word for both, so that a record takes
    // three.
    std::uint64_t first : 63 = 0;
    std::uint64_t heldAsRow : 1 = 0;
  };
  // A class of the parent as a child's new row holds it: `length` positions
  // from position first + 1 on.
  struct RowClass {
    int first = 0;
    int length = 0;
  };

  // Empties the list for records of `q` values per class.
  void clear(int q);
  int q() const { return q_; }
  std::size_t size() const { return records_.size(); }
  const Record& operator[](std::size_t i) const { return records_[i]; }
  // Entry [c][v] of `record`: its columns of class c that take value v. Not
  // for a record held as a row.
  int count(const Record& record, int c, int v) const {
    assert(!record.heldAsRow);
    return counts_[record.first + static_cast<std::size_t>(c) * q_ + v];
  }

  // Adds a record and hands out its rows x q counts, to be filled in.
  std::uint16_t* appendRecord(int rows, std::int64_t number, int flag);
  // Starts a record; its rows x q counts follow through addCount.
  void startRecord(int rows, std::int64_t number, int flag);
  void addCount(int count) { *reserveCounts(1) = static_cast<std::uint16_t>(count); }

  // Records of the last dimension are only ever written out (and only those
  // of the last parent are), never read back by the search: an enumerated
  // child's record is kept as its new row, 1 byte a position where its
  // counts take 2 a class and value, and counted into its classes when the
  // list is written. holdRowClass (after clear) gives the parent's classes
  // one by one, in the order of the record's rows; appendRowRecord then
  // takes the row, positions 1..length of `row`.
  void holdRowClass(RowClass rowClass);
  bool holdsRows() const { return !rowClasses_.empty(); }
  void appendRowRecord(std::int64_t number, int flag, const std::int32_t* row);

  // Reads every record of `file` (a record file of a run over q values):
  // false, with the list holding the records before it, at the first
  // malformed one.
  bool read(std::FILE* file, int q);
  // Writes the records in the text of a record file to each of the files;
  // false when a write failed.
  bool write(std::FILE* const* files, int fileCount) const;

 private:
  // `count` more counts at the end of the store, not yet set.
  std::uint16_t* reserveCounts(std::size_t count);

  // The counts of a record held as a row, into `counts` (rows x q).
  void countRow(const Record& record, std::vector<std::uint16_t>& counts) const;

  int q_ = 0;
  std::vector<Record> records_;
  // Rows held: the parent's classes, the positions of a row, and the rows,
  // rowValues_[0 .. rowValuesUsed_), which only grows as counts_ does.
  std::vector<RowClass> rowClasses_;
  int rowLength_ = 0;
  std::vector<std::uint8_t> rowValues_;
  std::size_t rowValuesUsed_ = 0;
  // The counts are counts_[0 .. countsUsed_); the vector only grows, so
  // that a record's counts are not set twice (once to zero by a resize).
  std::vector<std::uint16_t> counts_;
  std::size_t countsUsed_ = 0;
};

// The record lists of every dimension of a run. Level m holds the children
// of the last parent of dimension m - 1 that was extended, or what was read
// from the record files of dimension m.
class RecordLevels {
 public:
  explicit RecordLevels(int dimensions)
      : lists_(static_cast<std::size_t>(dimensions) + 1),
        state_(static_cast<std::size_t>(dimensions) + 1, State::absent) {}

  SplitRecordList& operator[](int m) { return lists_[static_cast<std::size_t>(m)]; }
  // The search wrote or read level m: it stands for both record files.
  bool present(int m) const { return state_[static_cast<std::size_t>(m)] != State::absent; }
  // Level m afresh, for the children of a new parent; its files are behind.
  SplitRecordList& restart(int m, int q);
  // Level m now stands for its files, which hold the same records.
  void markSaved(int m) { state_[static_cast<std::size_t>(m)] = State::saved; }
  // Writes every level that is ahead of its files to `sol.<m>` and
  // `real_sol.<m>` below `directory`; false when a file failed.
  bool save(RunFailure& failure, const std::string& directory);

 private:
  enum class State { absent, saved, unsaved };
  std::vector<SplitRecordList> lists_;
  std::vector<State> state_;
};

// Reads the record file at `path` into `list`; a file that cannot be read,
// or holds a malformed record, is reported and gives false.
bool readRecordFile(RunFailure& failure, const std::string& path, int q, SplitRecordList& list);
// Writes `list` into new files at `first` and `second`, the same text to
// both; failures are reported.
bool writeRecordFiles(RunFailure& failure, const std::string& first, const std::string& second,
                      const SplitRecordList& list);

}  // namespace tessera
