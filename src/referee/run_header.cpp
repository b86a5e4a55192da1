/*
 * Reads the run's parameters from a result file's header lines in one pass, from two sources: the
 * old parameter line with its "Possible weights" and "Proportional columns" follow-up lines, and
 * the "== Restrictions:" line. HeaderReader keeps each source in its own fields during the scan.
 * Only after the scan does combine() compare the sources, choose one and record each disagreement
 * as a problem. headerContradictions then checks the chosen restrictions against the records and
 * the RES line. Every number read here must be between 0 and 1,000,000.
 */
#include "referee/run_header.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tessera::referee {

namespace {

constexpr long kLargestHeaderValue = 1'000'000;
constexpr int kProvenanceValueLength = 200;

std::string text(long value) { return std::to_string(value); }

std::string_view withoutBlanks(std::string_view s) {
  // A carriage return is removed only at the end, while spaces and tabs are removed at both ends.
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::optional<long> number(std::string_view s) {
  s = withoutBlanks(s);
  long value = 0;
  // The whole trimmed text must be digits: an empty string, a '+' sign or trailing text gives
  // nothing, and a leading '-' is refused by the range test.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || value < 0 ||
      value > kLargestHeaderValue)
    return std::nullopt;
  return value;
}

// The number right after `key` (blanks allowed between), if any.
std::optional<long> valueAfter(std::string_view line, std::string_view key) {
  // Only the first occurrence of the key is used. For "divisible by 1  ;" the spaces are skipped
  // and "1" is read; a key followed by no digits gives nothing.
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t from = at + key.size();
  while (from < line.size() && line[from] == ' ') ++from;
  std::size_t to = from;
  while (to < line.size() && line[to] >= '0' && line[to] <= '9') ++to;
  return number(line.substr(from, to - from));
}

// Numbers separated by `separator` and blanks; nothing when anything else is there.
std::optional<std::vector<int>> numberList(std::string_view s, char separator) {
  // With ' ' as the separator, "3 4  5" gives {3,4,5}, because the trimming takes up the extra
  // blanks; with ',', "3,,5" fails on the empty item.
  std::vector<int> values;
  while (true) {
    s = withoutBlanks(s);
    if (s.empty()) return values;
    const std::size_t end = s.find(separator);
    const auto value = number(s.substr(0, end));
    if (!value) return std::nullopt;
    values.push_back(static_cast<int>(*value));
    if (end == std::string_view::npos) return values;
    s.remove_prefix(end + 1);
  }
}

// "2 -> 800 ;3 -> 800 ;" or "2:800,3:800": the limits in order of dimension.
std::optional<std::vector<int>> proportionalList(std::string_view s, std::string_view arrow,
                                                 char separator) {
  std::vector<int> limits;
  while (true) {
    s = withoutBlanks(s);
    // "none", or nothing left after a trailing separator, ends the list; for "2 -> 800 ;3 -> 800
    // ;" the final ';' leaves an empty rest.
    if (s.empty() || s == "none") return limits;
    const std::size_t end = s.find(separator);
    const std::string_view item = s.substr(0, end);
    const std::size_t mid = item.find(arrow);
    if (mid == std::string_view::npos) return std::nullopt;
    const auto dimension = number(item.substr(0, mid));
    const auto limit = number(item.substr(mid + arrow.size()));
    // Dimensions must count up from 2 in order: "2:800,3:800" gives {800,800}, but "3:800" alone
    // fails.
    if (!dimension || !limit || *dimension != static_cast<long>(limits.size()) + 2)
      return std::nullopt;
    limits.push_back(static_cast<int>(*limit));
    if (end == std::string_view::npos) return limits;
    s.remove_prefix(end + 1);
  }
}

// The run's line " n=7  k=4  d=3 q=2 ; divisible by 1  ; self orthogonal 0,dual distance 1".
std::optional<HeaderRestrictions> parameterLine(std::string_view line) {
  const auto n = valueAfter(line, "n=");
  const auto k = valueAfter(line, "k=");
  const auto d = valueAfter(line, "d=");
  const auto q = valueAfter(line, "q=");
  const auto dw = valueAfter(line, "divisible by");
  const auto selfOrthogonal = valueAfter(line, "self orthogonal");
  const auto dualDistance = valueAfter(line, "dual distance");
  // If any of the seven keys is missing, the whole line is rejected, and run() goes on to try
  // later lines that contain "n=".
  if (!n || !k || !d || !q || !dw || !selfOrthogonal || !dualDistance) return std::nullopt;
  HeaderRestrictions r;
  r.n = static_cast<int>(*n);
  r.k = static_cast<int>(*k);
  r.d = static_cast<int>(*d);
  r.q = static_cast<int>(*q);
  r.dw = static_cast<int>(*dw);
  r.selfOrthogonal = *selfOrthogonal != 0;
  r.dualDistance = static_cast<int>(*dualDistance);
  return r;
}

// "n=7 k=4 ... weights=3,4,5 proportional=2:800,3:800" of "== Restrictions:".
std::optional<HeaderRestrictions> restrictionsLine(std::string_view line) {
  std::map<std::string, std::string, std::less<>> fields;
  // Items are "name=value" separated by spaces. An item without '=' rejects the whole line, and a
  // repeated name keeps its last value.
  while (!(line = withoutBlanks(line)).empty()) {
    const std::size_t end = line.find(' ');
    const std::string_view item = line.substr(0, end);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    fields[std::string(item.substr(0, equals))] = std::string(item.substr(equals + 1));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  HeaderRestrictions r;
  // All seven of these names must be present with valid numbers, or the line is rejected.
  const std::pair<const char*, int*> numbers[] = {{"n", &r.n},
                                                  {"k", &r.k},
                                                  {"d", &r.d},
                                                  {"q", &r.q},
                                                  {"dw", &r.dw},
                                                  {"dual-distance", &r.dualDistance},
                                                  {"brute-from", &r.bruteFrom}};
  for (const auto& [name, value] : numbers) {
    const auto at = fields.find(name);
    if (at == fields.end()) return std::nullopt;
    const auto parsed = number(at->second);
    if (!parsed) return std::nullopt;
    *value = static_cast<int>(*parsed);
  }
  const auto selfOrthogonal = fields.find("self-orthogonal");
  const auto weights = fields.find("weights");
  const auto proportional = fields.find("proportional");
  if (selfOrthogonal == fields.end() || weights == fields.end() || proportional == fields.end())
    return std::nullopt;
  const auto so = number(selfOrthogonal->second);
  const auto weightList = weights->second == "none"
                              ? std::optional<std::vector<int>>(std::vector<int>{})
                              : numberList(weights->second, ',');
  const auto limits = proportionalList(proportional->second, ":", ',');
  if (!so || !weightList || !limits) return std::nullopt;
  r.selfOrthogonal = *so != 0;
  // A brute generation is recognised only by a brute-from above 0.
  r.brute = r.bruteFrom > 0;
  r.weights = *weightList;
  r.proportional = *limits;
  return r;
}

std::string weightText(const std::vector<int>& weights) {
  std::string s;
  for (int w : weights) s += (s.empty() ? "" : ",") + text(w);
  // An empty list prints as "none", the spelling the Restrictions line uses.
  return s.empty() ? "none" : s;
}

class HeaderReader {
 public:
  explicit HeaderReader(const ResultFile& file) : lines_(file.headerLines) {}

  // The "== " test comes first, so a provenance line that contains "n=" is never taken as the
  // parameter line. Only the first readable parameter line is kept.
  RunHeader run() {
    for (at_ = 0; at_ < lines_.size(); ++at_) {
      const std::string_view line = lines_[at_].text;
      if (line.starts_with("== ")) {
        provenance(line.substr(3));
      } else if (withoutBlanks(line) == "Brute gen:") {
        brute_ = true;
      } else if (withoutBlanks(line).starts_with("Possible weights:")) {
        // The numbers stand on the following line; nextLine moves at_ onto it, so that line is not
        // examined again by the loop.
        weights_ = nextLineNumbers();
      } else if (withoutBlanks(line).starts_with("Proportional columns:")) {
        proportional_ = nextLine([](std::string_view s) { return proportionalList(s, "->", ';'); });
      } else if (!old_ && line.find("n=") != std::string_view::npos) {
        old_ = parameterLine(line);
        if (old_) oldLine_ = lines_[at_].line;
      }
    }
    combine();
    return std::move(header_);
  }

 private:
  template <class Parse>
  auto nextLine(Parse parse) -> decltype(parse(std::string_view())) {
    // On the last line nothing is consumed and the result stays absent, as if the header had not
    // listed it.
    if (at_ + 1 >= lines_.size()) return std::nullopt;
    ++at_;
    return parse(lines_[at_].text);
  }
  std::optional<std::vector<int>> nextLineNumbers() {
    return nextLine([](std::string_view s) { return numberList(s, ' '); });
  }

  void provenance(std::string_view line) {
    header_.hasProvenance = true;
    // A line with no ": " still sets hasProvenance, and names not handled below are ignored.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string value(withoutBlanks(line.substr(colon + 2)));
    const int number = lines_[at_].line;
    if (name == "Restrictions") {
      provenanceRestrictions_ = restrictionsLine(value);
      provenanceLine_ = number;
      // The problem is recorded, and combine() then falls back on the old parameter line.
      if (!provenanceRestrictions_)
        header_.problems.push_back({number, "the Restrictions line cannot be read"});
    } else if (name == "Equivalence") {
      header_.equivalence = value.substr(0, kProvenanceValueLength);
      header_.equivalenceLine = number;
    } else if (name == "Program") {
      header_.program = value.substr(0, kProvenanceValueLength);
    } else if (name == "Command") {
      // The command is kept at full length; the other values are cut to kProvenanceValueLength
      // characters.
      header_.command = value;
    } else if (name == "Start") {
      header_.start = value.substr(0, kProvenanceValueLength);
    } else if (name == "End") {
      header_.end = value.substr(0, kProvenanceValueLength);
    } else if (name == "Wall time") {
      header_.wallTime = value.substr(0, kProvenanceValueLength);
    } else if (name == "Processor time") {
      header_.processorTime = value.substr(0, kProvenanceValueLength);
    }
  }

  void contradiction(const std::string& what, long old, long stated) {
    header_.problems.push_back({provenanceLine_, "the Restrictions line says " + what + " = " +
                                                     text(stated) + ", the header (line " +
                                                     text(oldLine_) + ") " + text(old)});
  }

  // The weights the old header lists go up to the run's length, which for
  // a brute generation is n + k; the Restrictions line has the same list.
  void compare(const HeaderRestrictions& old, const HeaderRestrictions& stated) {
    const std::pair<const char*, std::pair<long, long>> values[] = {
        {"n", {old.n, stated.n}},
        {"k", {old.k, stated.k}},
        {"d", {old.d, stated.d}},
        {"q", {old.q, stated.q}},
        {"dw", {old.dw, stated.dw}},
        {"self-orthogonal", {old.selfOrthogonal, stated.selfOrthogonal}},
        {"dual-distance", {old.dualDistance, stated.dualDistance}}};
    for (const auto& [name, pair] : values)
      if (pair.first != pair.second) contradiction(name, pair.first, pair.second);
    // Weights are compared only when a "Possible weights" line was read, and they are compared
    // with that raw list.
    if (weights_ && *weights_ != stated.weights)
      header_.problems.push_back({provenanceLine_, "the Restrictions line allows the weights " +
                                                       weightText(stated.weights) +
                                                       ", the header " + weightText(*weights_)});
    if (proportional_ && *proportional_ != stated.proportional)
      header_.problems.push_back(
          {provenanceLine_,
           "the Restrictions line's proportional limits differ from the header's"});
  }

  void combine() {
    // Lines that were not read leave brute false and the lists empty.
    if (old_) {
      old_->brute = brute_;
      old_->weights = weights_.value_or(std::vector<int>{});
      old_->proportional = proportional_.value_or(std::vector<int>{});
    }
    // The Restrictions line is preferred whenever it could be read; the old line is only compared
    // with it.
    if (provenanceRestrictions_) {
      if (old_) compare(*old_, *provenanceRestrictions_);
      header_.restrictions = provenanceRestrictions_;
      header_.restrictionsLine = provenanceLine_;
    } else if (old_ && weights_) {
      header_.restrictions = old_;
      header_.restrictionsLine = oldLine_;
    }
    // This runs last because its q check needs the chosen restrictions.
    checkEquivalence();
  }

  void checkEquivalence() {
    const std::string& e = header_.equivalence;
    if (e.empty()) return;
    if (e != "monomial" && e != "linear" && e != "semilinear") {
      header_.problems.push_back(
          {header_.equivalenceLine, "unknown equivalence \"" + e + "\" in the header"});
      // Clearing the value makes callers treat the equivalence as not stated.
      header_.equivalence.clear();
      return;
    }
    if (!header_.restrictions) return;
    const bool quaternary = header_.restrictions->q == 4;
    // Monomial is expected exactly when q is not 4. So q=2 with "linear" is reported, q=4 with
    // "monomial" is reported, and q=4 with "semilinear" passes.
    if (quaternary == (e == "monomial"))
      header_.problems.push_back(
          {header_.equivalenceLine,
           "the header says " + e + " equivalence for q = " + text(header_.restrictions->q)});
  }

  // This refers to the file's lines, so the reader must not outlive the file.
  const std::vector<HeaderLine>& lines_;
  // Both the loop in run() and nextLine advance this shared position.
  std::size_t at_ = 0;
  RunHeader header_;
  bool brute_ = false;
  std::optional<HeaderRestrictions> old_;
  int oldLine_ = 0;
  std::optional<std::vector<int>> weights_;
  std::optional<std::vector<int>> proportional_;
  std::optional<HeaderRestrictions> provenanceRestrictions_;
  int provenanceLine_ = 0;
};

// For example, n=7, k=4, q=2 gives "[7,4;2]".
std::string shapeText(int n, int k, int q) {
  return "[" + text(n) + "," + text(k) + ";" + text(q) + "]";
}

// The RES line's total counts every code of the h file, its other numbers
// those of the dimensions from the first one counted (2, or where a brute
// generation starts) to k: a total that is not their sum was changed, except
// that a brute generation from m > 2 also keeps codes of lower dimensions.
void checkSummaryTotal(const ResultFile& file, const HeaderRestrictions& r,
                       std::vector<FileProblem>& problems) {
  // counts[0] is the total; the entries after it are the counts per dimension.
  const std::vector<long>& counts = file.summaryCounts;
  if (!file.hasSummary || counts.size() < 2) return;
  long sum = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) sum += counts[i];
  // With counts {10,3,5} the sum is 8: a brute file fits because 10 ≥ 8, and any other file gets a
  // problem.
  const bool fits = r.brute ? counts[0] >= sum : counts[0] == sum;
  if (!fits)
    problems.push_back({file.summaryLine, "the RES line's total " + text(counts[0]) +
                                              " is not the sum " + text(sum) +
                                              " of its counts per dimension"});
}

}  // namespace

RunHeader readRunHeader(const ResultFile& file) { return HeaderReader(file).run(); }

// Each of the first two loops reports only the first record that does not fit.
std::vector<FileProblem> headerContradictions(const ResultFile& file, const RunHeader& header) {
  std::vector<FileProblem> problems;
  if (!header.restrictions) return problems;
  const HeaderRestrictions& r = *header.restrictions;
  const std::string says = "the header (line " + text(header.restrictionsLine) + ") says ";
  for (const CodeRecord& record : file.records) {
    if (record.q != r.q) {
      problems.push_back({record.line, says + "q = " + text(r.q) + ", record " +
                                           text(record.total) + " is over GF(" + text(record.q) +
                                           ")"});
      break;
    }
  }
  for (const CodeRecord& record : file.records) {
    // An H file may hold any dimension up to k; every other kind must match k and n exactly.
    const bool fits = file.kind == RecordKind::H ? record.dimension <= r.k
                                                 : record.dimension == r.k && record.length == r.n;
    if (!fits) {
      problems.push_back({record.line, says + shapeText(r.n, r.k, r.q) + ", record " +
                                           text(record.total) + " is " + recordShape(record)});
      break;
    }
  }
  checkSummaryTotal(file, r, problems);
  // An old brute file does not say from which dimension its RES line counts.
  if (file.hasSummary && !file.summaryCounts.empty() && (!r.brute || r.bruteFrom > 0)) {
    // With k=4 and no brute start, dimensions 2..4 call for 3 counts; brute-from 3 calls for 2;
    // the max gives 0 when k is below the first dimension.
    const int first = r.bruteFrom > 0 ? r.bruteFrom : 2;
    const long listed = static_cast<long>(file.summaryCounts.size()) - 1;
    const long due = std::max(0, r.k - first + 1);
    if (listed != due)
      problems.push_back({file.summaryLine, "the RES line lists " + text(listed) +
                                                " counts per dimension, the header's k = " +
                                                text(r.k) + " calls for " + text(due)});
  }
  return problems;
}

}  // namespace tessera::referee
