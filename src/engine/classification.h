// The entry of the engine: a request says what to classify, the result says
// what was found. The command line reaches it through runs/ (which adds split
// runs); the menu calls classifyParameters with the block it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/provenance.h"
#include "engine/result_files.h"
#include "generation/candidate.h"
#include "generation/run_parameters.h"

namespace tessera {

struct ClassificationRequest {
  int n = 0;
  int k = 0;
  int d = 0;
  int q = 0;
  int dw = 1;  // every allowed weight a multiple of dw
  bool selfOrthogonal = false;
  int dualDistance = 1;  // required minimum distance of the dual code
  // Allowed nonzero weights; empty: every multiple of dw from d to n.
  std::vector<int> allowedWeights;
  // Most equal columns per class when dimension i is extended, for
  // i = 2, 3, ...; missing entries: no limit.
  std::vector<int> maxProportional;
  // GF(4): classify under monomial equivalence instead of the default
  // semilinear one (the prime fields have no field automorphism to add).
  bool linearEquivalence = false;
  // 0: an ordinary run; m >= 1: brute generation from dimension m.
  int bruteStart = 0;
  // Where the result files go, and where the working directory RES_DIR is
  // made; empty: the working directory.
  std::string directory;
  // A run split over several processes (read by runs/, ignored here):
  // parts >= 1 runs task `part` (0 <= part < parts) of a run in `directory`
  // whose top is searched once and whose units the tasks share (runs/parts.h);
  // `mergeParts` joins them into the single run's result files. 0: the whole
  // run.
  int parts = 0;
  int part = 0;
  // The dimension each of whose codes is a unit; 0: the first dimension with
  // codesWantedAtSplit codes (runs/parts.h), else k - 1, found by searching
  // the top one dimension deeper in turn.
  int splitDimension = 0;
  // The command line that asked for the run, for the result files'
  // provenance lines (see commandText); empty: "tessera".
  std::string command;
  // A complete result of another classification under the same names is
  // replaced (--force); otherwise the run is refused (replacement_check.h).
  bool replaceOtherResults = false;
  // --no-h writes no h file, --count-only no record file at all.
  RecordFiles recordFiles = RecordFiles::mainAndH;
};

// Who launched a run, as its result files and its checks need to know.
struct LaunchOrigin {
  std::string command = kMenuCommand;  // for the provenance lines
  // The command line keeps a complete result of another classification under
  // the same names unless told to replace it; the menu replaces it, as it
  // always has.
  bool keepOtherResults = false;
  RecordFiles recordFiles = RecordFiles::mainAndH;
};

// The system's own console lines and the progress of a run go to a reporter;
// the engine itself never writes to the console.
class ClassificationReporter {
 public:
  virtual ~ClassificationReporter() = default;
  // " File error: <path>: <what>" and " Run stopped: ..." lines, as text.
  virtual void failure(const std::string& text) = 0;
  // The closing summary "\n RES ...==  Elapsed time: ...".
  virtual void summary(const std::string& text) = 0;
  // The periodic progress report; `text` is the system's own format.
  struct Progress {
    const std::string& text;
    int dimension;
    const std::vector<std::int64_t>& acceptedPerDimension;  // [m], m = 1..k
    double seconds;
    // A split run's top searched while its depth is chosen: its counts
    // cover the dimensions above it only.
    bool choosingSplit = false;
    // The share of the search tree walked, supposing that the subtrees of
    // the parents of one dimension are alike; 0 until one subtree is done.
    double shareWalked = 0;
  };
  virtual void progress(const Progress& report) = 0;
  virtual std::int64_t progressIntervalMs() const { return kDefaultProgressIntervalMs; }
  // Polled between candidates: true stops the run as interrupted.
  virtual bool stopRequested() const { return false; }

  static constexpr std::int64_t kDefaultProgressIntervalMs = 3000;
};

// A reporter that says nothing.
class SilentReporter : public ClassificationReporter {
 public:
  void failure(const std::string&) override {}
  void summary(const std::string&) override {}
  void progress(const Progress&) override {}
};

enum class RunOutcome { completed, refused, failed, interrupted };

struct ClassificationResult {
  RunOutcome outcome = RunOutcome::refused;
  std::string reason;  // one line, for every outcome but completed
  // [m], m = 0..k: codes of dimension m accepted (the h file); [0] is the
  // total, as the summary's first number.
  std::vector<std::int64_t> codesPerDimension;
  std::int64_t fullDimensionCodes = 0;  // codes in the main file
  std::vector<LengthCount> lengthTable;
  double seconds = 0;
  ResultFileNames files;    // final names; complete only when outcome is completed
  std::string summaryLine;  // "RES total  count(first) ... count(k)"
  // The work the search did, for measurements: children tested, labelled and
  // accepted, and what the canonical labelling cost.
  CandidateCounts candidates;
  LabellerCounts labelling;
  // A task of a split run: the split dimension, and whether the whole run
  // was complete already (then nothing ran).
  int splitDimension = 0;
  bool alreadyComplete = false;
};

// The parameter block a request stands for, before the launch rules.
RunParameters parametersOf(const ClassificationRequest& request);

// Why the request cannot run, or an empty string (the part fields are
// checked by runs/).
std::string requestRefusal(const ClassificationRequest& request);

// Runs the whole classification the request describes.
ClassificationResult classify(const ClassificationRequest& request,
                              ClassificationReporter& reporter);

// The same for a parameter block as the menu keeps it (launch rules already
// applied or not: they are applied again, which changes nothing the second
// time). `resultPrefix` ends with a separator or is empty; the run holds
// the lock of that directory (directory_lock.h) and is refused when another
// process holds it.
ClassificationResult classifyParameters(const RunParameters& parameters, int bruteStart,
                                        const std::string& resultPrefix,
                                        ClassificationReporter& reporter,
                                        const LaunchOrigin& origin = LaunchOrigin());

}  // namespace tessera
