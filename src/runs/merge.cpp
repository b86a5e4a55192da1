#include "runs/merge.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "engine/search_run.h"
#include "generation/run_failure.h"

namespace {

namespace fs = std::filesystem;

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

// The "?" records of a result file, one at a time: the numbers of the
// header line, then the rows of entries into generator rows.
class ResultRecordReader {
 public:
  explicit ResultRecordReader(const fs::path& path) : in_(path, std::ios::binary) {}

  bool opened() const { return static_cast<bool>(in_); }
  bool bad() const { return in_.bad(); }

  // False at the end of the file or at a malformed header (then malformed()).
  bool nextHeader(long long* numbers, int count) {
    std::string line;
    while (std::getline(in_, line)) {
      if (line.empty() || line[0] != '?') continue;
      std::istringstream words(line.substr(1));
      for (int i = 0; i < count; ++i) {
        if (!(words >> numbers[i])) return malformed_ = true, false;
      }
      std::string rest;
      if (words >> rest) return malformed_ = true, false;
      return true;
    }
    return false;
  }

  // `rows` lines of `length` entries into rows 1..rows from column `first`.
  bool readRows(int rows, int length, int first, std::int32_t (*out)[kMaxPositions]) {
    std::string line;
    for (int r = 1; r <= rows; ++r) {
      if (!std::getline(in_, line) || static_cast<int>(line.size()) != length)
        return malformed_ = true, false;
      for (int c = 0; c < length; ++c) {
        const int value = entryValue(line[c]);
        if (value == kNoDigit) return malformed_ = true, false;
        out[r][first + c] = value;
      }
    }
    return true;
  }

  bool malformed() const { return malformed_; }

 private:
  std::ifstream in_;
  bool malformed_ = false;
};

// ---- the merge -------------------------------------------------------------------

class PartMerger {
 public:
  PartMerger(const std::string& directory, const SplitRunStatus& status)
      : directory_(directory.empty() ? fs::path(".") : fs::path(directory)),
        status_(status),
        p_(status.reference.parameters),
        split_(status.reference.splitDimension),
        rows_(std::make_unique<std::int32_t[][kMaxPositions]>(kMaxRows)) {}

  MergeResult merge(ClassificationReporter& reporter) {
    MergeResult merge;
    ClassificationResult& result = merge.result;
    ResultFiles files(p_, directory_.string() + "/", failure_);
    double seconds = 0;
    bool ok = files.open();
    for (const PartState& state : status_.states) {
      if (!ok) break;
      ok = copyPart(state, files, merge);
      seconds += state.record.seconds;
    }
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

  bool refuse(MergeResult& merge, int part, const std::string& why) {
    merge.problems.push_back(partName(part, status_.parts) + ": " + why);
    return false;
  }

  bool copyPart(const PartState& state, ResultFiles& files, MergeResult& merge) {
    const fs::path partDirectory = directory_ / partDirectoryName(state.part, status_.parts);
    const ResultFileNames names = resultFileNames(p_, partDirectory.string() + "/");
    return copyHRecords(state, names.h, files, merge) &&
           copyMainRecords(state, names.main, files, merge);
  }

  bool copyHRecords(const PartState& state, const std::string& path, ResultFiles& files,
                    MergeResult& merge) {
    ResultRecordReader in(path);
    if (!in.opened()) return refuse(merge, state.part, "its h file " + path + " cannot be read");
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
        return refuse(merge, state.part, "its h file " + path + " holds a malformed record");
      ++found[m];
      if (!taken(state.part, m)) continue;
      at.currentDimension = m;
      at.currentLength = length;
      files.writeHRecord(rows_.get(), at);
      if (failure_.failed()) return false;
    }
    if (in.malformed() || in.bad())
      return refuse(merge, state.part, "its h file " + path + " holds a malformed record");
    for (int m = 1; m <= p_.k; ++m) {
      if (found[m] != state.record.codesPerDimension[m])
        return refuse(merge, state.part,
                      "its h file " + path + " holds " + number(found[m]) + " codes of dimension " +
                          number(m) + ", its completion record counts " +
                          number(state.record.codesPerDimension[m]));
    }
    return true;
  }

  bool copyMainRecords(const PartState& state, const std::string& path, ResultFiles& files,
                       MergeResult& merge) {
    ResultRecordReader in(path);
    if (!in.opened()) return refuse(merge, state.part, "its main file " + path + " cannot be read");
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
        return refuse(merge, state.part, "its main file " + path + " holds a malformed record");
      ++found;
      if (!taken(state.part, p_.k)) continue;
      at.currentLength = first + length - 1;
      files.writeMainRecord(rows_.get(), at);
      if (failure_.failed()) return false;
    }
    if (in.malformed() || in.bad())
      return refuse(merge, state.part, "its main file " + path + " holds a malformed record");
    if (found != state.record.fullDimensionCodes)
      return refuse(merge, state.part,
                    "its main file " + path + " holds " + number(found) +
                        " codes, its completion record counts " +
                        number(state.record.fullDimensionCodes));
    return true;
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
  std::unique_ptr<std::int32_t[][kMaxPositions]> rows_;
};

}  // namespace

bool SplitRunStatus::complete() const {
  return problem.empty() && parts > 0 && count(PartCondition::done) == parts;
}

int SplitRunStatus::count(PartCondition condition) const {
  int n = 0;
  for (const PartState& state : states) n += state.condition == condition;
  return n;
}

SplitRunStatus splitRunStatus(const std::string& directory) {
  SplitRunStatus status;
  const fs::path path = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    status.problem = path.string() + " is not a directory";
    return status;
  }
  const std::vector<FoundPart> found = findPartDirectories(path);
  std::set<int> splits;
  for (const FoundPart& part : found) splits.insert(part.parts);
  if (splits.empty()) {
    status.problem = path.string() + " holds no parts of a split run (directories part-I-of-P)";
    return status;
  }
  if (splits.size() > 1) {
    status.problem = path.string() + " holds parts of runs split into " + number(*splits.begin()) +
                     " and " + number(*splits.rbegin()) + " parts";
    return status;
  }
  status.parts = *splits.begin();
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
  return status;
}

MergeResult mergeParts(const std::string& directory, ClassificationReporter& reporter) {
  MergeResult merge;
  const SplitRunStatus status = splitRunStatus(directory);
  if (!status.problem.empty()) merge.problems.push_back(status.problem);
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
  return merger.merge(reporter);
}
