#include "runs/parts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/launch_rules.h"
#include "engine/search_run.h"
#include "generation/run_clock.h"
#include "runs/part_records.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMillisecondsPerSecond = 1000.0;

std::string number(long long x) { return std::to_string(x); }

std::string partName(int part, int parts) {
  return "part " + number(part) + " of " + number(parts);
}

// Extends the codes of the split dimension whose position among them, in
// the search's order, falls to this part.
class DealtOutParents : public ParentFilter {
 public:
  DealtOutParents(int splitDimension, int parts, int part)
      : splitDimension_(splitDimension), parts_(parts), part_(part) {}

  bool takes(int dimension) override {
    if (dimension != splitDimension_) return true;
    return next_++ % parts_ == part_;
  }

 private:
  int splitDimension_;
  int parts_;
  int part_;
  long long next_ = 0;
};

std::string splitAsked(int requestedSplit) {
  return requestedSplit == 0 ? "the split dimension chosen automatically"
                             : "--split-dim " + number(requestedSplit);
}

// What the directory of a split run already holds for the run asked for.
class PartDirectorySurvey {
 public:
  PartDirectorySurvey(const fs::path& directory, const PartRecord& wanted) : wanted_(wanted) {
    for (const FoundPart& found : findPartDirectories(directory)) {
      if (found.parts != wanted.parts) {
        refuse(directory.string() + " holds " + found.path.filename().string() +
               " of a run split into " + number(found.parts) + " parts, not " +
               number(wanted.parts) + "; use another directory");
        continue;
      }
      PartRecord record;
      std::string why;
      const RecordRead read = readPartRecord(found.path, record, why);
      if (found.part == wanted.part) {
        ownState_ = read;
        ownReason_ = why;
      }
      if (read == RecordRead::read) examine(found, record);
    }
    if (ownState_ == RecordRead::unreadable)
      refuse("this part's " + ownReason_ + "; remove it to run the part again");
  }

  const std::string& refusal() const { return refusal_; }
  bool ownComplete() const { return ownState_ == RecordRead::read && refusal_.empty(); }
  const PartRecord& ownRecord() const { return own_; }

  // Why the split dimension chosen cannot go with the parts already complete.
  std::string splitConflict(int split) const {
    for (const PartRecord& record : complete_) {
      if (record.splitDimension != split)
        return partName(record.part, record.parts) + " was split at dimension " +
               number(record.splitDimension) + ", not " + number(split) + "; use another directory";
    }
    return "";
  }

 private:
  void examine(const FoundPart& found, const PartRecord& record) {
    const std::string difference = runDifference(wanted_, record);
    const bool own = found.part == wanted_.part;
    const std::string who = own ? "this part was completed earlier"
                                : partName(found.part, found.parts) + " in this directory was made";
    if (!difference.empty()) {
      refuse(who + " with other parameters (" + difference + "); use another directory");
    } else if (record.part != found.part) {
      refuse(found.path.string() + " holds the completion record of " +
             partName(record.part, record.parts));
    } else if (own &&
               (wanted_.requestedSplit == 0 ? record.requestedSplit != 0
                                            : record.splitDimension != wanted_.requestedSplit)) {
      refuse(who + " with " + splitAsked(record.requestedSplit) + ", not " +
             splitAsked(wanted_.requestedSplit));
    } else {
      complete_.push_back(record);
      if (own) own_ = record;
    }
  }

  void refuse(const std::string& reason) {
    if (refusal_.empty()) refusal_ = reason;
  }

  const PartRecord& wanted_;
  std::string refusal_;
  RecordRead ownState_ = RecordRead::absent;
  std::string ownReason_;
  PartRecord own_;
  std::vector<PartRecord> complete_;
};

ClassificationResult earlierResult(const PartRecord& record, const std::string& prefix) {
  ClassificationResult result;
  result.outcome = RunOutcome::completed;
  result.alreadyComplete = true;
  result.codesPerDimension = record.codesPerDimension;
  result.fullDimensionCodes = record.fullDimensionCodes;
  result.lengthTable = record.lengthTable;
  result.seconds = record.seconds;
  result.files = resultFileNames(record.parameters, prefix);
  result.summaryLine =
      summaryLineOf(summaryItemsOf(record.parameters, record.codesPerDimension.data()));
  result.splitDimension = record.splitDimension;
  return result;
}

ClassificationResult refused(const std::string& reason) {
  ClassificationResult result;
  result.reason = reason;
  return result;
}

ClassificationResult failedWith(const std::string& reason) {
  ClassificationResult result;
  result.outcome = RunOutcome::failed;
  result.reason = reason;
  return result;
}

}  // namespace

std::int64_t codesWantedAtSplit(int parts) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(kCodesPerPart) * parts, kMinCodesAtSplit);
}

std::string partRefusal(const ClassificationRequest& r) {
  if (r.parts == 0) {
    if (r.part != 0) return "a part number needs the number of parts";
    if (r.splitDimension != 0) return "a split dimension needs the number of parts";
    return "";
  }
  if (r.parts < 1 || r.parts > kMaxParts)
    return "the number of parts " + number(r.parts) + " is not in 1.." + number(kMaxParts);
  if (r.part < 0 || r.part >= r.parts)
    return "part " + number(r.part) + " is not in 0.." + number(r.parts - 1);
  if (r.splitDimension < 0 || r.splitDimension > kMaxDimension)
    return "the split dimension " + number(r.splitDimension) + " is not in 1.." +
           number(kMaxDimension);
  return "";
}

ClassificationResult classifyRequest(const ClassificationRequest& request,
                                     ClassificationReporter& reporter) {
  std::string refusal = requestRefusal(request);
  if (refusal.empty()) refusal = partRefusal(request);
  if (!refusal.empty()) return refused(refusal);
  if (request.parts >= 1) return classifyPart(request, reporter);
  return classify(request, reporter);
}

ClassificationResult classifyPart(const ClassificationRequest& request,
                                  ClassificationReporter& reporter) {
  const std::int64_t startMs = processorMilliseconds();
  const RunParameters asked = parametersOf(request);
  const std::string launch = launchRefusal(asked, request.bruteStart > 0);
  if (!launch.empty()) return refused(launch);
  const SearchPlan plan = searchPlanFor(asked, request.bruteStart,
                                        request.command.empty() ? "tessera" : request.command);

  PartRecord record;
  record.parameters = plan.parameters;
  record.parts = request.parts;
  record.part = request.part;
  record.requestedSplit = request.splitDimension;
  const fs::path directory =
      request.directory.empty() ? fs::path(".") : fs::path(request.directory);
  const fs::path own = directory / partDirectoryName(request.part, request.parts);
  const std::string prefix = own.string() + "/";

  const PartDirectorySurvey survey(directory, record);
  if (!survey.refusal().empty()) return refused(survey.refusal());
  if (survey.ownComplete()) return earlierResult(survey.ownRecord(), prefix);

  std::error_code error;
  fs::create_directories(own, error);
  if (error) return failedWith(own.string() + " cannot be made: " + error.message());

  int split = request.splitDimension;
  ClassificationResult stopped;
  if (split == 0) split = readSplitChoice(directory, record);
  if (split == 0) {
    // Every part would make the same choice: the search is the same in each.
    if (!findSplitDimension(plan, prefix, codesWantedAtSplit(request.parts), reporter, split,
                            stopped))
      return stopped;
    // Without it a later part only searches again.
    (void)writeSplitChoice(directory, record, split);
  }
  const std::string conflict = survey.splitConflict(split);
  if (!conflict.empty()) return refused(conflict);

  DealtOutParents filter(split, request.parts, request.part);
  ClassificationResult result = runSearch(plan, prefix, reporter, &filter);
  result.splitDimension = split;
  result.seconds = (processorMilliseconds() - startMs) / kMillisecondsPerSecond;
  if (result.outcome != RunOutcome::completed) return result;

  record.splitDimension = split;
  record.codesPerDimension = result.codesPerDimension;
  record.fullDimensionCodes = result.fullDimensionCodes;
  record.lengthTable = result.lengthTable;
  record.seconds = result.seconds;
  const std::string unwritten = writePartRecord(own, record);
  if (!unwritten.empty())
    return failedWith("the part's result files are complete, but " + unwritten);
  return result;
}
