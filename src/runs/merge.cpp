#include "runs/merge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "engine/directory_lock.h"
#include "engine/launch_rules.h"
#include "engine/provenance.h"
#include "engine/search_run.h"
#include "generation/run_failure.h"
#include "runs/part_files.h"

namespace tessera {

namespace {

namespace fs = std::filesystem;

// How far status looks: at the completion records only, or also at every
// file they promise (what a merge reads).
enum class FileCheck { records, files };

constexpr int kHHeaderNumbers = 5;     // "?m L q count(m) total"
constexpr int kMainHeaderNumbers = 4;  // "?k length q number"
constexpr int kNoDigit = -1;

std::string number(long long x) { return std::to_string(x); }

// ---- the state of the top and the units -------------------------------------------

std::string unitName(int unit) { return "unit " + number(unit); }

std::string nameOf(int part) { return part == kTopOfRun ? std::string("the top") : unitName(part); }

// Why a complete unit cannot be merged with the top, or "".
std::string disagreement(const PartRecord& top, const PartRecord& record, int unit) {
  const std::string difference = runDifference(top, record);
  if (!difference.empty()) return "made with other parameters than the top (" + difference + ")";
  if (record.unit != unit)
    return "its directory holds the completion record of " + nameOf(record.unit);
  if (record.splitDimension != top.splitDimension)
    return "split at dimension " + number(record.splitDimension) + ", the top at " +
           number(top.splitDimension);
  // Down to the split dimension every code is the top's.
  for (int m = 1; m <= std::min(record.splitDimension, record.parameters.k); ++m) {
    if (record.codesPerDimension[m] != 0)
      return "it holds " + number(record.codesPerDimension[m]) + " codes of dimension " +
             number(m) + ", which the top searched";
  }
  return "";
}

// Whether a task holds the lock of `directory` now. Looked at with a shared
// lock taken and dropped at once, never with the lock file created.
bool heldByATask(const fs::path& directory) {
  const fs::path path = directory / kLockFileName;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  const bool held = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(descriptor);
  return held;
}

PartState stateOf(const fs::path& directory, int part) {
  PartState state;
  state.part = part;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(directory, error))) {
    state.reason = "missing (no directory " + directory.string() + ")";
    return state;
  }
  std::string why;
  switch (readPartRecord(directory, state.record, why)) {
    case RecordRead::absent:
      if (heldByATask(directory)) {
        state.condition = PartCondition::running;
        state.reason = "running (a task holds " + directory.string() + ")";
      } else {
        state.condition = PartCondition::unfinished;
        state.reason = "started, not complete (no completion record in " + directory.string() + ")";
      }
      return state;
    case RecordRead::unreadable:
      state.condition = PartCondition::unusable;
      state.reason = why;
      return state;
    case RecordRead::read:
      break;
  }
  state.condition = PartCondition::done;
  return state;
}

// ---- reading the records of a part's result files ------------------------------

int entryValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNoDigit;
}

// Longer lines than a record row are no part of a record, and are skipped
// without being kept.
constexpr std::size_t kMaxLine = kMaxPositions + 64;

// The "?" records of a result file, one at a time: the numbers of the
// header line, then the rows of entries into generator rows.
class ResultRecordReader {
 public:
  // Empty, or why the file cannot be read (one line naming it).
  std::string open(const std::string& path) {
    switch (file_.open(path)) {
      case Opened::yes:
        return "";
      case Opened::absent:
        return path + " is missing";
      case Opened::refused:
        break;
    }
    return path + " " + file_.reason();
  }

  // False at the end of the file or at a malformed header (then malformed()).
  bool nextHeader(long long* numbers, int count) {
    for (;;) {
      const PartFile::Line got = file_.next(line_, kMaxLine);
      if (got == PartFile::Line::end) return false;
      if (got == PartFile::Line::failed) return malformed_ = true, false;
      if (line_.empty() || line_[0] != '?') continue;
      if (got == PartFile::Line::tooLong) return malformed_ = true, false;
      std::istringstream words(line_.substr(1));
      for (int i = 0; i < count; ++i) {
        if (!(words >> numbers[i])) return malformed_ = true, false;
      }
      std::string rest;
      if (words >> rest) return malformed_ = true, false;
      return true;
    }
  }

  // `rows` lines of `length` entries into rows 1..rows from column `first`.
  bool readRows(int rows, int length, int first, std::int32_t (*out)[kMaxPositions]) {
    for (int r = 1; r <= rows; ++r) {
      if (file_.next(line_, kMaxLine) != PartFile::Line::read ||
          static_cast<int>(line_.size()) != length)
        return malformed_ = true, false;
      for (int c = 0; c < length; ++c) {
        const int value = entryValue(line_[c]);
        if (value == kNoDigit) return malformed_ = true, false;
        out[r][first + c] = value;
      }
    }
    return true;
  }

  bool malformed() const { return malformed_; }

  // Whether the file read to its end is the one `promised`.
  bool isPromised(const PromisedFile& promised) {
    return file_.bytesRead() == promised.size && file_.digest() == promised.sha256;
  }

 private:
  PartFile file_;
  std::string line_;
  bool malformed_ = false;
};

// Where the records of a part go while it is checked; nowhere for status.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // False stops the reading (a write failed).
  virtual bool hRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) = 0;
  virtual bool mainRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) = 0;
};

// The one check of a complete part that status and merge share: its record
// is as written, and its result files are the ones it recorded, down to
// their digests, and hold the codes it counts. The records go to `sink`
// (when there is one) as they are read.
class PartCheck {
 public:
  PartCheck(const fs::path& partDirectory, const PartRecord& record)
      : directory_(partDirectory),
        record_(record),
        p_(record.parameters),
        names_(resultFileNames(p_, partDirectory.string() + "/")),
        rows_(std::make_unique<std::int32_t[][kMaxPositions]>(kMaxRows)) {}

  // Empty, or what is wrong (one line); a failed write of the sink stops it
  // with `written` false.
  std::string run(RecordSink* sink, bool& written) {
    written = true;
    std::string why = recordProblem();
    if (why.empty()) why = checkH(sink, written);
    if (why.empty() && written) why = checkMain(sink, written);
    if (why.empty() && written) why = checkTable();
    return why;
  }

 private:
  std::string recordProblem() const {
    const fs::path path = directory_ / kCompletionRecordName;
    if (record_.mainFile.size < 0 || record_.hFile.size < 0 || record_.tableFile.size < 0)
      return "its completion record " + path.string() +
             " holds no digests of the part's files (an earlier program wrote it); run the part "
             "again";
    if (!record_.intact)
      return "its completion record " + path.string() +
             " was changed after the part wrote it (it does not match its checksum)";
    std::int64_t sum = 0;
    for (int m = 1; m <= p_.k; ++m) sum += record_.codesPerDimension[m];
    if (sum != record_.codesPerDimension[0])
      return "its completion record counts " + number(record_.codesPerDimension[0]) +
             " codes in all but " + number(sum) + " dimension by dimension";
    return "";
  }

  static std::string changed(const char* which, const std::string& path) {
    return std::string("its ") + which + " " + path +
           " is not the file the part completed (its size or SHA-256 digest differs from the "
           "completion record)";
  }

  std::string checkH(RecordSink* sink, bool& written) {
    const std::string& path = names_.h;
    ResultRecordReader in;
    const std::string unread = in.open(path);
    if (!unread.empty()) return "its h file " + unread;
    std::vector<std::int64_t> found(p_.k + 1, 0);
    long long h[kHHeaderNumbers];
    RunState at;
    at.q = p_.q;
    at.k = p_.k;
    while (in.nextHeader(h, kHHeaderNumbers)) {
      const int m = static_cast<int>(h[0]);
      const int length = static_cast<int>(h[1]);
      if (m < 1 || m > p_.k || length < 1 || length >= kMaxPositions || h[2] != p_.q ||
          !in.readRows(m, length, 1, rows_.get()))
        return "its h file " + path + " holds a malformed record";
      ++found[m];
      at.currentDimension = m;
      at.currentLength = length;
      if (sink != nullptr && !sink->hRecord(rows_.get(), at)) return written = false, "";
    }
    if (in.malformed()) return "its h file " + path + " holds a malformed record";
    if (!in.isPromised(record_.hFile)) return changed("h file", path);
    for (int m = 1; m <= p_.k; ++m) {
      if (found[m] != record_.codesPerDimension[m])
        return "its h file " + path + " holds " + number(found[m]) + " codes of dimension " +
               number(m) + ", its completion record counts " + number(record_.codesPerDimension[m]);
    }
    return "";
  }

  std::string checkMain(RecordSink* sink, bool& written) {
    const std::string& path = names_.main;
    ResultRecordReader in;
    const std::string unread = in.open(path);
    if (!unread.empty()) return "its main file " + unread;
    // A brute generation writes the columns after the identity part.
    const int first = p_.bruteMode == 1 ? p_.k + 1 : 1;
    long long h[kMainHeaderNumbers];
    RunState at;
    at.q = p_.q;
    at.k = p_.k;
    at.currentDimension = p_.k;
    std::int64_t found = 0;
    while (in.nextHeader(h, kMainHeaderNumbers)) {
      const int length = static_cast<int>(h[1]);
      if (h[0] != p_.k || length < 1 || first + length > kMaxPositions || h[2] != p_.q ||
          !in.readRows(p_.k, length, first, rows_.get()))
        return "its main file " + path + " holds a malformed record";
      ++found;
      at.currentLength = first + length - 1;
      if (sink != nullptr && !sink->mainRecord(rows_.get(), at)) return written = false, "";
    }
    if (in.malformed()) return "its main file " + path + " holds a malformed record";
    if (!in.isPromised(record_.mainFile)) return changed("main file", path);
    if (found != record_.fullDimensionCodes)
      return "its main file " + path + " holds " + number(found) +
             " codes, its completion record counts " + number(record_.fullDimensionCodes);
    return "";
  }

  std::string checkTable() const {
    std::int64_t size = 0;
    std::string digest;
    const std::string unread = digestOfFile(names_.lengthTable, size, digest);
    if (!unread.empty()) return "its length table " + unread;
    if (size != record_.tableFile.size || digest != record_.tableFile.sha256)
      return changed("length table", names_.lengthTable);
    return "";
  }

  fs::path directory_;
  const PartRecord& record_;
  const RunParameters& p_;
  ResultFileNames names_;
  std::unique_ptr<std::int32_t[][kMaxPositions]> rows_;
};

// ---- the merge -------------------------------------------------------------------

// Copies the records of one top or unit into the merged files as the check
// reads them.
class RecordCopy : public RecordSink {
 public:
  RecordCopy(ResultFiles& files, const RunFailure& failure) : files_(files), failure_(failure) {}
  bool hRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) override {
    files_.writeHRecord(rows, at);
    return !failure_.failed();
  }
  bool mainRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) override {
    files_.writeMainRecord(rows, at);
    return !failure_.failed();
  }

 protected:
  ResultFiles& files_;
  const RunFailure& failure_;
};

class UnitMerger {
 public:
  UnitMerger(const std::string& directory, const SplitRunStatus& status)
      : directory_(directory.empty() ? fs::path(".") : fs::path(directory)),
        status_(status),
        p_(status.reference.parameters) {}

  MergeResult merge(ClassificationReporter& reporter, const std::string& command) {
    MergeResult merge;
    ClassificationResult& result = merge.result;
    ResultFiles files(p_, directory_.string() + "/", failure_);
    files_ = &files;
    problems_ = &merge.problems;
    written_ = files.open(provenanceOf(command));
    double seconds = status_.reference.seconds;
    for (const PartState& state : status_.states) seconds += state.record.seconds;
    if (written_) copyTop();
    bool ok = written_ && merge.problems.empty();
    if (ok) ok = checkTotals(files, merge);
    ok = ok && files.complete(seconds);
    files.abandon();
    if (!ok) {
      result.outcome = merge.problems.empty() ? RunOutcome::failed : RunOutcome::refused;
      result.reason =
          merge.problems.empty() ? "file error: " + failure_.reason() : merge.problems.front();
      return merge;
    }
    collectCounts(files, p_.k, result);
    result.outcome = RunOutcome::completed;
    result.seconds = seconds;
    result.files = files.names();
    result.splitDimension = status_.reference.splitDimension;
    reporter.summary(files.summaryItems() + elapsedText(seconds));
    return merge;
  }

 private:
  // The top's h records in their order; after the last record of each block
  // of the split dimension, the records of the block's units.
  class TopCopy : public RecordCopy {
   public:
    TopCopy(ResultFiles& files, const RunFailure& failure, UnitMerger& merger)
        : RecordCopy(files, failure), merger_(merger) {}
    bool hRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) override {
      if (!RecordCopy::hRecord(rows, at)) return false;
      merger_.copyBlocksUpTo(++records_);
      return merger_.written_;
    }

   private:
    UnitMerger& merger_;
    std::int64_t records_ = 0;
  };

  // The merged files name the merge as their command; their restrictions
  // are the run's (the doubly-even flag follows from them again).
  RunProvenance provenanceOf(const std::string& command) const {
    RunProvenance provenance;
    provenance.command = command;
    RunParameters launched = p_;
    applyLaunchRules(launched, provenance.doublyEven);
    return provenance;
  }

  bool writing() const { return written_ && problems_->empty(); }

  void copyTop() {
    copyBlocksUpTo(0);
    TopCopy copy(*files_, failure_, *this);
    bool written = true;
    const std::string why = PartCheck(directory_ / kTopDirectoryName, status_.reference)
                                .run(writing() ? &copy : nullptr, written);
    written_ = written_ && written;
    if (!why.empty()) problems_->push_back("the top: " + why);
    // A top cut short leaves blocks behind: their units are still checked.
    copyBlocksUpTo(INT64_MAX);
  }

  void copyBlocksUpTo(std::int64_t topRecords) {
    const std::vector<UnitBlock>& blocks = status_.table.blocks;
    for (; nextBlock_ < blocks.size() && blocks[nextBlock_].hRecordsBefore <= topRecords;
         ++nextBlock_) {
      const UnitBlock& block = blocks[nextBlock_];
      for (int unit = block.firstUnit; unit < block.firstUnit + status_.table.unitsOf(block);
           ++unit)
        copyUnit(unit);
    }
  }

  // After a refused unit the others are still checked (nothing more is
  // written) so that every problem is named.
  void copyUnit(int unit) {
    RecordCopy copy(*files_, failure_);
    bool written = true;
    const PartState& state = status_.states[static_cast<std::size_t>(unit)];
    const std::string why = PartCheck(unitDirectory(directory_, unit), state.record)
                                .run(writing() ? &copy : nullptr, written);
    written_ = written_ && written;
    if (!why.empty()) problems_->push_back(unitName(unit) + ": " + why);
  }

  // What the merged files hold must be what the completion records add up to.
  bool checkTotals(const ResultFiles& files, MergeResult& merge) {
    std::map<std::pair<int, int>, std::int64_t> table;
    std::vector<std::int64_t> perDimension(p_.k + 1, 0);
    std::int64_t fullDimension = 0;
    auto add = [&](const PartRecord& record) {
      for (const LengthCount& entry : record.lengthTable)
        table[{entry.length, entry.dimension}] += entry.count;
      for (int m = 1; m <= p_.k; ++m) perDimension[m] += record.codesPerDimension[m];
      fullDimension += record.fullDimensionCodes;
    };
    add(status_.reference);
    for (const PartState& state : status_.states) add(state.record);
    std::map<std::pair<int, int>, std::int64_t> merged;
    for (const LengthCount& entry : files.lengthTable())
      merged[{entry.length, entry.dimension}] = entry.count;
    bool same = merged == table && files.fullDimensionCodes() == fullDimension;
    for (int m = 1; m <= p_.k; ++m) same = same && files.acceptedCodes(m) == perDimension[m];
    if (same) return true;
    merge.problems.push_back(
        "the merged records do not add up to what the completion records count");
    return false;
  }

  fs::path directory_;
  const SplitRunStatus& status_;
  RunFailure failure_;
  RunParameters p_;
  ResultFiles* files_ = nullptr;
  std::vector<std::string>* problems_ = nullptr;
  bool written_ = true;
  std::size_t nextBlock_ = 0;
};

}  // namespace

bool SplitRunStatus::complete() const {
  return problem.empty() && strays.empty() && top.condition == PartCondition::done &&
         count(PartCondition::done) == units();
}

int SplitRunStatus::count(PartCondition condition) const {
  int n = 0;
  for (const PartState& state : states) n += state.condition == condition;
  return n;
}

namespace {

// Entries of DIR/units/ that name no unit of a table of `units` units.
std::vector<std::string> strayUnits(const fs::path& directory, int units) {
  std::vector<std::string> strays;
  std::error_code error;
  const fs::path all = directory / kUnitsDirectoryName;
  for (const auto& entry : fs::directory_iterator(all, error)) {
    const std::string name = entry.path().filename().string();
    int unit = -1;
    int used = 0;
    std::error_code kind;
    if (std::sscanf(name.c_str(), "%d%n", &unit, &used) == 1 &&
        used == static_cast<int>(name.size()) && std::to_string(unit) == name && unit >= 0 &&
        unit < units && entry.is_directory(kind))
      continue;
    strays.push_back(entry.path().string() + " is no unit of this run (they are numbered 0.." +
                     number(units - 1) + "); move it away");
  }
  std::sort(strays.begin(), strays.end());
  return strays;
}

// The top: done (its record read, its table loaded) or why not.
void readTop(const fs::path& path, SplitRunStatus& status) {
  const fs::path top = path / kTopDirectoryName;
  status.top = stateOf(top, kTopOfRun);
  if (status.top.condition != PartCondition::done) return;
  const PartRecord& record = status.top.record;
  std::string why;
  if (record.unit != kTopOfRun)
    why = top.string() + " holds the completion record of " + nameOf(record.unit);
  else
    why = loadUnitTable(top, record.unitsFile, status.table);
  if (why.empty() && status.table.splitDimension != record.splitDimension)
    why = "its table of units is of another split dimension than its record";
  if (!why.empty()) {
    status.top.condition = PartCondition::unusable;
    status.top.reason = why;
    return;
  }
  status.parts = record.parts;
  status.haveReference = true;
  status.reference = record;
}

SplitRunStatus statusOf(const std::string& directory, FileCheck check) {
  SplitRunStatus status;
  const fs::path path = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    status.problem = path.string() + " is not a directory";
    return status;
  }
  const std::vector<FoundPart> earlier = findPartDirectories(path);
  if (!earlier.empty()) {
    status.problem = path.string() + " holds " + earlier.front().path.filename().string() +
                     ", a part of an earlier program's split run (parts searched whole); "
                     "run it again in another directory";
    return status;
  }
  if (!fs::exists(fs::symlink_status(path / kTopDirectoryName, error))) {
    status.problem =
        path.string() + " holds no split run (no " + (path / kTopDirectoryName).string() + ")";
    return status;
  }
  readTop(path, status);
  if (!status.haveReference) return status;
  const int units = status.table.unitCount();
  status.strays = strayUnits(path, units);
  status.states.resize(static_cast<std::size_t>(units));
  for (int unit = 0; unit < units; ++unit) {
    PartState& state = status.states[static_cast<std::size_t>(unit)];
    state = stateOf(unitDirectory(path, unit), unit);
    if (state.condition != PartCondition::done) continue;
    state.reason = disagreement(status.reference, state.record, unit);
    if (!state.reason.empty()) state.condition = PartCondition::unusable;
  }
  if (check == FileCheck::records) return status;
  status.top.reason = partFilesProblem(path / kTopDirectoryName, status.reference);
  if (!status.top.reason.empty()) status.top.condition = PartCondition::unusable;
  for (PartState& state : status.states) {
    if (state.condition != PartCondition::done) continue;
    state.reason = partFilesProblem(unitDirectory(path, state.part), state.record);
    if (!state.reason.empty()) state.condition = PartCondition::unusable;
  }
  return status;
}

}  // namespace

SplitRunStatus splitRunStatus(const std::string& directory) {
  return statusOf(directory, FileCheck::files);
}

std::string partFilesProblem(const fs::path& partDirectory, const PartRecord& record) {
  bool written = true;
  return PartCheck(partDirectory, record).run(nullptr, written);
}

MergeResult mergeParts(const std::string& directory, ClassificationReporter& reporter,
                       const std::string& command) {
  MergeResult merge;
  std::error_code error;
  if (!fs::is_directory(directory.empty() ? fs::path(".") : fs::path(directory), error)) {
    merge.result.reason =
        (directory.empty() ? std::string(".") : directory) + " is not a directory";
    merge.problems.push_back(merge.result.reason);
    return merge;
  }
  // The merged files go where a whole run would write its own: one writer.
  const DirectoryLock lock(directory);
  if (!lock.held()) {
    merge.result.reason = lock.refusal();
    return merge;
  }
  // The files are checked as they are copied: the same check, one reading.
  const SplitRunStatus status = statusOf(directory, FileCheck::records);
  if (!status.problem.empty()) merge.problems.push_back(status.problem);
  if (status.problem.empty() && status.top.condition != PartCondition::done)
    merge.problems.push_back("the top: " + status.top.reason);
  for (const std::string& stray : status.strays) merge.problems.push_back(stray);
  for (const PartState& state : status.states) {
    if (state.condition != PartCondition::done)
      merge.problems.push_back(unitName(state.part) + ": " + state.reason);
  }
  if (!merge.problems.empty()) {
    merge.result.reason = merge.problems.size() == 1
                              ? merge.problems.front()
                              : number(static_cast<long long>(merge.problems.size())) +
                                    " problems: the top or units are not ready";
    return merge;
  }
  UnitMerger merger(directory, status);
  return merger.merge(reporter, command);
}

}  // namespace tessera
