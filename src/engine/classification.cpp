/*
 * Turns a classification request into a run. requestRefusal checks the request's ranges, and
 * parametersOf builds the parameter block. classifyParameters then applies the launch rules, makes
 * the result directory, takes its lock and builds the search plan. Unless told to replace it, it
 * refuses to overwrite another classification's complete result, and otherwise hands the plan to
 * runSearch. Each failing step returns a result carrying its one-line reason and the default
 * refused outcome. The lock lives until classifyParameters returns, so it covers the whole search.
 */
#include "engine/classification.h"

#include <algorithm>
#include <filesystem>

#include "engine/directory_lock.h"
#include "engine/launch_rules.h"
#include "engine/replacement_check.h"
#include "engine/search_run.h"

namespace tessera {

namespace {

std::string directoryPrefix(const std::string& directory) {
  // An empty directory stays empty, meaning the working directory; otherwise a missing slash is
  // added, so "out" becomes "out/".
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + "/";
}

}  // namespace

RunParameters parametersOf(const ClassificationRequest& request) {
  RunParameters p;
  p.n = request.n;
  p.k = request.k;
  p.d = request.d;
  p.q = request.q;
  p.dw = request.dw;
  p.selfOrthogonal = request.selfOrthogonal ? 1 : 0;
  p.dualDistance = request.dualDistance;
  p.linearEquivalence = request.linearEquivalence ? 1 : 0;
  const int lastWeight = std::min(request.n, kMaxLength);
  // Without a list, weight w is allowed when w >= d and dw divides it, and the dw >= 1 test guards
  // the modulo. For example, d = 3, dw = 2, n = 8 allows 4, 6 and 8. With a list, only its entries
  // in 1..min(n, kMaxLength) are set.
  if (request.allowedWeights.empty()) {
    for (int w = 1; w <= lastWeight; ++w)
      p.allowedWeight[w] = (w >= request.d && request.dw >= 1 && w % request.dw == 0) ? 1 : 0;
  } else {
    for (int w : request.allowedWeights)
      if (w >= 1 && w <= lastWeight) p.allowedWeight[w] = 1;
  }
  // Every dimension first gets no limit; request entry i then applies to dimension i + 2, since
  // the list starts at dimension 2.
  for (int i = 0; i < kDimensionTableSize; ++i) p.maxProportional[i] = kNoProportionalLimit;
  for (std::size_t i = 0; i < request.maxProportional.size() && i + 2 < kDimensionTableSize; ++i)
    p.maxProportional[i + 2] = request.maxProportional[i];
  return p;
}

std::string requestRefusal(const ClassificationRequest& r) {
  auto number = [](int x) { return std::to_string(x); };
  // The checks run in a fixed order, and the first failure is returned; an empty string accepts
  // the request. A bruteStart of 0 passes, as an ordinary run.
  if (r.n < 1 || r.n > kMaxLength)
    return "n = " + number(r.n) + " is not in 1.." + number(kMaxLength);
  if (r.k < 1 || r.k > kMaxDimension)
    return "k = " + number(r.k) + " is not in 1.." + number(kMaxDimension);
  if (r.d < 1 || r.d > r.n) return "d = " + number(r.d) + " is not in 1..n = " + number(r.n);
  if (r.dw < 1 || r.dw > r.n) return "dw = " + number(r.dw) + " is not in 1..n = " + number(r.n);
  if (r.dualDistance < 1 || r.dualDistance > kMaxLength)
    return "the dual distance " + number(r.dualDistance) + " is not in 1.." + number(kMaxLength);
  for (int w : r.allowedWeights)
    if (w < r.d || w > r.n)
      return "the allowed weight " + number(w) + " is not in d..n = " + number(r.d) + ".." +
             number(r.n);
  // The search tests the weights themselves only for dw >= 2; with dw = 1 it
  // tests the minimum distance alone, and a list would be silently ignored.
  if (!r.allowedWeights.empty() && r.dw < 2)
    return "a list of allowed weights needs a divisor dw of at least 2 (with dw = 1 only the "
           "minimum distance is tested)";
  // At most k - 1 limits, one per dimension 2..k; for k = 1 none are allowed.
  if (static_cast<int>(r.maxProportional.size()) > std::max(r.k - 1, 0))
    return "more proportional limits than dimensions 2..k";
  for (int limit : r.maxProportional)
    if (limit < 1 || limit > kNoProportionalLimit)
      return "the proportional limit " + number(limit) + " is not in 1.." +
             number(kNoProportionalLimit);
  if (r.bruteStart < 0 || r.bruteStart > r.k)
    return "the brute starting dimension " + number(r.bruteStart) +
           " is not in 1..k = " + number(r.k);
  return "";
}

ClassificationResult classify(const ClassificationRequest& request,
                              ClassificationReporter& reporter) {
  const std::string refusal = requestRefusal(request);
  if (!refusal.empty()) {
    ClassificationResult result;
    result.reason = refusal;
    return result;
  }
  LaunchOrigin origin;
  origin.command = request.command.empty() ? "tessera" : request.command;
  // Without replaceOtherResults, an existing complete result of another classification under the
  // same names refuses the run.
  origin.keepOtherResults = !request.replaceOtherResults;
  origin.recordFiles = request.recordFiles;
  return classifyParameters(parametersOf(request), request.bruteStart,
                            directoryPrefix(request.directory), reporter, origin);
}

ClassificationResult classifyParameters(const RunParameters& parameters, int bruteStart,
                                        const std::string& resultPrefix,
                                        ClassificationReporter& reporter,
                                        const LaunchOrigin& origin) {
  ClassificationResult result;
  result.reason = launchRefusal(parameters, bruteStart > 0);
  if (!result.reason.empty()) return result;
  const std::string directory = directoryOfPrefix(resultPrefix);
  if (!directory.empty()) {
    std::error_code error;
    // The error-code form reports a failure in the result instead of throwing.
    std::filesystem::create_directories(directory, error);
    if (error) {
      result.reason = "the directory " + directory + " cannot be made: " + error.message();
      return result;
    }
  }
  // Held until the files are renamed into place: a second run here would
  // write the same names and share the working files under RES_DIR.
  const DirectoryLock lock(directory);
  if (!lock.held()) {
    result.reason = lock.refusal();
    return result;
  }
  SearchPlan plan = searchPlanFor(parameters, bruteStart, origin.command);
  plan.recordFiles = origin.recordFiles;
  // The conflict is checked with the plan's parameters and doubly-even flag, as the search will
  // use them.
  if (origin.keepOtherResults) {
    result.reason = replacementConflict(resultFileNames(plan.parameters, resultPrefix).main,
                                        plan.parameters, plan.doublyEven);
    if (!result.reason.empty()) return result;
  }
  return runSearch(plan, resultPrefix, reporter, nullptr);
}

}  // namespace tessera
