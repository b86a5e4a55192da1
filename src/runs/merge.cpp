#include "runs/merge.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "engine/directory_lock.h"
#include "engine/launch_rules.h"
#include "engine/provenance.h"
#include "engine/search_run.h"
#include "generation/run_failure.h"
#include "runs/part_files.h"

namespace {

namespace fs = std::filesystem;

// How far status looks: at the completion records only, or also at every
// file they promise (what a merge reads).
enum class FileCheck { records, files };

constexpr int kHHeaderNumbers = 5;     // "?m L q count(m) total"
constexpr int kMainHeaderNumbers = 4;  // "?k length q number"
constexpr int kNoDigit = -1;

std::string number(long long x) { return std::to_string(x); }

std::string partName(int part, int parts) {
  return "part " + number(part) + " of " + number(parts);
}

// ---- the state of the parts -------------------------------------------------------

std::map<std::pair<int, int>, std::int64_t> lengthEntriesDownTo(const PartRecord& record,
                                                                int dimension) {
  std::map<std::pair<int, int>, std::int64_t> entries;
  for (const LengthCount& entry : record.lengthTable)
    if (entry.dimension <= dimension) entries[{entry.length, entry.dimension}] = entry.count;
  return entries;
}

// Why a complete part cannot be merged with the reference part, or "".
std::string disagreement(const PartRecord& reference, const PartRecord& record) {
  const std::string who = partName(reference.part, reference.parts);
  const std::string difference = runDifference(reference, record);
  if (!difference.empty())
    return "made with other parameters than " + who + " (" + difference + ")";
  if (record.splitDimension != reference.splitDimension)
    return "split at dimension " + number(record.splitDimension) + ", " + who + " at " +
           number(reference.splitDimension);
  // Down to the split dimension every part searched the same codes.
  const int shared = std::min(record.splitDimension, record.parameters.k);
  for (int m = 1; m <= shared; ++m) {
    if (record.codesPerDimension[m] != reference.codesPerDimension[m])
      return "found " + number(record.codesPerDimension[m]) + " codes of dimension " + number(m) +
             " where " + who + " found " + number(reference.codesPerDimension[m]) +
             " (every part finds the same down to the split)";
  }
  if (lengthEntriesDownTo(record, shared) != lengthEntriesDownTo(reference, shared))
    return "its length table down to the split dimension differs from that of " + who;
  return "";
}

PartState stateOf(const FoundPart& found) {
  PartState state;
  state.part = found.part;
  std::string why;
  switch (readPartRecord(found.path, state.record, why)) {
    case RecordRead::absent:
      state.condition = PartCondition::unfinished;
      state.reason = "started, not complete (no completion record in " + found.path.string() + ")";
      return state;
    case RecordRead::unreadable:
      state.condition = PartCondition::unusable;
      state.reason = why;
      return state;
    case RecordRead::read:
      break;
  }
  if (state.record.part != found.part || state.record.parts != found.parts) {
    state.condition = PartCondition::unusable;
    state.reason = found.path.string() + " holds the completion record of " +
                   partName(state.record.part, state.record.parts);
    return state;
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

class PartMerger {
 public:
  PartMerger(const std::string& directory, const SplitRunStatus& status)
      : directory_(directory.empty() ? fs::path(".") : fs::path(directory)),
        status_(status),
        p_(status.reference.parameters),
        split_(status.reference.splitDimension) {}

  MergeResult merge(ClassificationReporter& reporter, const std::string& command) {
    MergeResult merge;
    ClassificationResult& result = merge.result;
    ResultFiles files(p_, directory_.string() + "/", failure_);
    double seconds = 0;
    bool ok = files.open(provenanceOf(command));
    for (const PartState& state : status_.states) {
      if (!ok) break;
      ok = copyPart(state, files, merge);
      seconds += state.record.seconds;
    }
    ok = ok && merge.problems.empty();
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
    result.splitDimension = split_;
    reporter.summary(files.summaryItems() + elapsedText(seconds));
    return merge;
  }

 private:
  // The codes down to the split dimension come from the first part only.
  bool taken(int part, int dimension) const { return part == 0 || dimension > split_; }

  // The merged files name the merge as their command; their restrictions
  // are the parts' (the doubly-even flag follows from them again).
  RunProvenance provenanceOf(const std::string& command) const {
    RunProvenance provenance;
    provenance.command = command;
    RunParameters launched = p_;
    applyLaunchRules(launched, provenance.doublyEven);
    return provenance;
  }

  // Copies the records of one part that the merged files take from it,
  // checking the part as status does. After a refused part the others are
  // still checked (nothing more is written) so that every problem is named.
  class PartCopy : public RecordSink {
   public:
    PartCopy(ResultFiles& files, const RunFailure& failure, int split, bool firstPart, int k)
        : files_(files), failure_(failure), split_(split), firstPart_(firstPart), k_(k) {}
    bool hRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) override {
      if (taken(at.currentDimension)) files_.writeHRecord(rows, at);
      return !failure_.failed();
    }
    bool mainRecord(const std::int32_t rows[][kMaxPositions], const RunState& at) override {
      if (taken(k_)) files_.writeMainRecord(rows, at);
      return !failure_.failed();
    }

   private:
    // The codes down to the split dimension come from the first part only.
    bool taken(int dimension) const { return firstPart_ || dimension > split_; }
    ResultFiles& files_;
    const RunFailure& failure_;
    int split_;
    bool firstPart_;
    int k_;
  };

  // False when a file could not be written (the merge then fails).
  bool copyPart(const PartState& state, ResultFiles& files, MergeResult& merge) {
    const fs::path partDirectory = directory_ / partDirectoryName(state.part, status_.parts);
    PartCopy copy(files, failure_, split_, state.part == 0, p_.k);
    bool written = true;
    const std::string why = PartCheck(partDirectory, state.record)
                                .run(merge.problems.empty() ? &copy : nullptr, written);
    if (!why.empty()) merge.problems.push_back(partName(state.part, status_.parts) + ": " + why);
    return written;
  }

  // What the merged files hold must be what the completion records add up to.
  bool checkTotals(const ResultFiles& files, MergeResult& merge) {
    std::map<std::pair<int, int>, std::int64_t> table;
    std::vector<std::int64_t> perDimension(p_.k + 1, 0);
    std::int64_t fullDimension = 0;
    for (const PartState& state : status_.states) {
      for (const LengthCount& entry : state.record.lengthTable)
        if (taken(state.part, entry.dimension))
          table[{entry.length, entry.dimension}] += entry.count;
      for (int m = 1; m <= p_.k; ++m)
        if (taken(state.part, m)) perDimension[m] += state.record.codesPerDimension[m];
      if (taken(state.part, p_.k)) fullDimension += state.record.fullDimensionCodes;
    }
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
  int split_;
};

}  // namespace

bool SplitRunStatus::complete() const {
  return problem.empty() && strays.empty() && parts > 0 && count(PartCondition::done) == parts;
}

int SplitRunStatus::count(PartCondition condition) const {
  int n = 0;
  for (const PartState& state : states) n += state.condition == condition;
  return n;
}

namespace {

std::string strayProblem(const fs::path& directory, const std::string& name, int parts) {
  int part = -1;
  int of = -1;
  int used = 0;
  const fs::path path = directory / name;
  if (std::sscanf(name.c_str(), "part-%d-of-%d%n", &part, &of, &used) == 2 &&
      used == static_cast<int>(name.size()) && of == parts && parts > 0 && part >= parts)
    return path.string() + " is no part of a run split into " + number(parts) +
           " parts (they are numbered 0.." + number(parts - 1) + "); move it away";
  return path.string() + " is named like a part of a split run but is none; move it away";
}

SplitRunStatus statusOf(const std::string& directory, FileCheck check) {
  SplitRunStatus status;
  const fs::path path = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    status.problem = path.string() + " is not a directory";
    return status;
  }
  const std::vector<FoundPart> found = findPartDirectories(path);
  const std::vector<std::string> strayNames = findStrayPartNames(path);
  std::set<int> splits;
  for (const FoundPart& part : found) splits.insert(part.parts);
  if (splits.empty()) {
    status.problem = path.string() + " holds no parts of a split run (directories part-I-of-P)";
    for (const std::string& name : strayNames) status.strays.push_back(strayProblem(path, name, 0));
    return status;
  }
  if (splits.size() > 1) {
    status.problem = path.string() + " holds parts of runs split into " + number(*splits.begin()) +
                     " and " + number(*splits.rbegin()) + " parts";
    return status;
  }
  status.parts = *splits.begin();
  for (const std::string& name : strayNames)
    status.strays.push_back(strayProblem(path, name, status.parts));
  status.states.resize(status.parts);
  for (int i = 0; i < status.parts; ++i) {
    status.states[i].part = i;
    status.states[i].reason = "missing (no directory " + partDirectoryName(i, status.parts) + ")";
  }
  for (const FoundPart& part : found) status.states[part.part] = stateOf(part);
  for (PartState& state : status.states) {
    if (state.condition != PartCondition::done) continue;
    if (!status.haveReference) {
      status.haveReference = true;
      status.reference = state.record;
      continue;
    }
    state.reason = disagreement(status.reference, state.record);
    if (!state.reason.empty()) state.condition = PartCondition::unusable;
  }
  if (check == FileCheck::records) return status;
  for (PartState& state : status.states) {
    if (state.condition != PartCondition::done) continue;
    state.reason =
        partFilesProblem(path / partDirectoryName(state.part, status.parts), state.record);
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
  for (const std::string& stray : status.strays) merge.problems.push_back(stray);
  for (const PartState& state : status.states) {
    if (state.condition != PartCondition::done)
      merge.problems.push_back(partName(state.part, status.parts) + ": " + state.reason);
  }
  if (!merge.problems.empty()) {
    merge.result.reason =
        merge.problems.size() == 1
            ? merge.problems.front()
            : number(static_cast<long long>(merge.problems.size())) + " parts are not ready";
    return merge;
  }
  PartMerger merger(directory, status);
  return merger.merge(reporter, command);
}
