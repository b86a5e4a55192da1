/*
 * Converts the parameter block to and from the settings text. formatSettings writes the eleven
 * header fields in kHeaderFields order, then allowedWeight[1..n] and maxProportional[2..k], one
 * per line. parseSettings starts from the defaults and parses into a copy through NumberReader,
 * reading the header, then the weights, then the limits. It copies the result back only when every
 * step passed. Each step returns an empty string or a one-line reason, and the first reason ends
 * the parse.
 */
#include "control/settings_text.h"

#include <charconv>

namespace tessera {

namespace {

constexpr int kDefaultUnreadSlot2 = 4;
constexpr int kDefaultN = 24;
constexpr int kDefaultK = 12;
constexpr int kDefaultD = 8;
constexpr int kDefaultQ = 2;
// Weights below this stay 0 in the defaults; weights from here to n are allowed.
constexpr int kDefaultFirstWeight = 8;

constexpr int kHeaderValues = 11;

enum class ReadStatus { kValue, kEnd, kNotNumber };

// Whitespace-separated decimal integers, each one whole token.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  // Skips blanks while counting newlines for line(), then takes the token up to the next blank;
  // the whole token must parse as an int32, so "3x" and values that overflow both give kNotNumber.
  ReadStatus next(std::int32_t& value) {
    while (pos_ < text_.size() && isBlank(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ == text_.size()) return ReadStatus::kEnd;
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // from_chars takes no '+'; the format never writes one, but a hand-edited
    // file may.
    if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
    std::int32_t parsed = 0;
    std::from_chars_result result = std::from_chars(first, last, parsed);
    // ptr != last rejects trailing characters, and ec rejects values out of int32 range.
    if (result.ec != std::errc() || result.ptr != last) {
      // The whole token is kept, with any leading '+', for the message.
      token_ = text_.substr(start, pos_ - start);
      return ReadStatus::kNotNumber;
    }
    value = parsed;
    ++valuesRead_;
    return ReadStatus::kValue;
  }

  int valuesRead() const { return valuesRead_; }
  int line() const { return line_; }
  // The last token that was not a number.
  std::string_view token() const { return token_; }

 private:
  static bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  std::size_t pos_ = 0;
  int valuesRead_ = 0;
  int line_ = 1;
  std::string_view token_;
};

// The bounds are inclusive; checkRange("dw", 30, 1, 24) gives "dw = 30 is outside 1..24".
std::string checkRange(const char* name, int value, int low, int high) {
  if (value >= low && value <= high) return {};
  return std::string(name) + " = " + std::to_string(value) + " is outside " + std::to_string(low) +
         ".." + std::to_string(high);
}

// The first eleven values, checked against the ranges the menu accepts.
// n and k are checked before anything is indexed by them.
std::string headerProblem(const RunParameters& p) {
  // Every check in the list is evaluated, but only the first nonempty one in list order is
  // returned, so a bad n is reported before the d and dw checks that use it as a bound.
  for (std::string problem :
       {checkRange("n", p.n, 1, kMaxLength), checkRange("k", p.k, 1, kMaxDimension),
        checkRange("d", p.d, 1, p.n), checkRange("q", p.q, 1, kMaxFieldOrder),
        checkRange("dw", p.dw, 1, p.n), checkRange("self orthogonal", p.selfOrthogonal, 0, 1),
        checkRange("dual distance", p.dualDistance, 1, kMaxLength)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

// The first eleven values in file order.
constexpr std::int32_t RunParameters::*kHeaderFields[kHeaderValues] = {
    &RunParameters::bruteMode,   &RunParameters::startDimension,
    &RunParameters::unreadSlot1, &RunParameters::unreadSlot2,
    &RunParameters::n,           &RunParameters::k,
    &RunParameters::d,           &RunParameters::q,
    &RunParameters::dw,          &RunParameters::selfOrthogonal,
    &RunParameters::dualDistance};

// Every value the format has: the header, n weights and k - 1 limits.
int valuesCalledFor(const RunParameters& p) { return kHeaderValues + p.n + (p.k - 1); }

// Longer tokens are cut to this many bytes and followed by "...".
constexpr std::size_t kQuotedTokenLength = 24;

// The token as it may stand in a one-line message: control bytes and bytes
// outside ASCII as '?', cut to a readable length.
std::string quoted(std::string_view token) {
  std::string text = "\"";
  // char may be signed, so bytes of 0x80 and above compare below ' ' and show as '?' too.
  for (char c : token.substr(0, kQuotedTokenLength)) text += (c >= ' ' && c <= '~') ? c : '?';
  if (token.size() > kQuotedTokenLength) text += "...";
  return text + "\"";
}

std::string notANumber(const NumberReader& reader) {
  return "line " + std::to_string(reader.line()) + ": " + quoted(reader.token()) +
         " is not an integer (value " + std::to_string(reader.valuesRead() + 1) + ")";
}

// A file cut short (a full disk, an interrupted write) must not pass for
// parameters the operator never chose.
std::string endedEarly(const NumberReader& reader, const RunParameters* header) {
  // With n 24 and k 12 and only the header present: "the file ends after value 11; n = 24 and k =
  // 12 call for 46" (11 + 24 + 11).
  std::string text = reader.valuesRead() == 0
                         ? std::string("the file holds no value")
                         : "the file ends after value " + std::to_string(reader.valuesRead());
  // A null header means the file ended inside the first eleven values, where n and k are not yet
  // known.
  if (header == nullptr) return text + " of the first " + std::to_string(kHeaderValues);
  return text + "; n = " + std::to_string(header->n) + " and k = " + std::to_string(header->k) +
         " call for " + std::to_string(valuesCalledFor(*header));
}

std::string readHeader(NumberReader& reader, RunParameters& p) {
  for (int f = 0; f < kHeaderValues; ++f) {
    // Each value goes straight into its field through the member pointer; the caller passes a
    // copy, so a partial read never reaches the caller's block.
    ReadStatus s = reader.next(p.*kHeaderFields[f]);
    if (s == ReadStatus::kNotNumber) return notANumber(reader);
    if (s == ReadStatus::kEnd) return endedEarly(reader, nullptr);
  }
  // Ranges are checked only once all eleven values are read.
  return headerProblem(p);
}

std::string readWeights(NumberReader& reader, RunParameters& p) {
  std::int32_t value = 0;
  for (int w = 1; w <= p.n; ++w) {
    ReadStatus s = reader.next(value);
    if (s == ReadStatus::kEnd) return endedEarly(reader, &p);
    if (s == ReadStatus::kNotNumber) return notANumber(reader);
    if (value != 0 && value != 1) {
      return "allowed weight " + std::to_string(w) + " = " + std::to_string(value) +
             " is neither 0 nor 1";
    }
    // Reached only when the header passed, so n has already been checked against kMaxLength.
    p.allowedWeight[w] = value;
  }
  return {};
}

std::string readProportionalLimits(NumberReader& reader, RunParameters& p) {
  std::int32_t value = 0;
  // Limits for dimensions 2..k, each within 1..kNoProportionalLimit.
  for (int i = 2; i <= p.k; ++i) {
    ReadStatus s = reader.next(value);
    if (s == ReadStatus::kEnd) return endedEarly(reader, &p);
    if (s == ReadStatus::kNotNumber) return notANumber(reader);
    std::string name = "proportional limit of dimension " + std::to_string(i);
    std::string problem = checkRange(name.c_str(), value, 1, kNoProportionalLimit);
    if (!problem.empty()) return problem;
    p.maxProportional[i] = value;
  }
  return {};
}

std::string parseInto(std::string_view text, RunParameters& p) {
  NumberReader reader(text);
  std::string problem = readHeader(reader, p);
  if (problem.empty()) problem = readWeights(reader, p);
  if (problem.empty()) problem = readProportionalLimits(reader, p);
  return problem;
}

void appendLine(std::string& text, std::int32_t value) {
  text += std::to_string(value);
  text += '\n';
}

}  // namespace

void setDefaultParameters(RunParameters& p) {
  // Value-initialising first zeroes every field the lines below do not set.
  p = RunParameters{};
  p.unreadSlot2 = kDefaultUnreadSlot2;
  p.n = kDefaultN;
  p.k = kDefaultK;
  p.d = kDefaultD;
  p.q = kDefaultQ;
  for (int w = kDefaultFirstWeight; w <= kDefaultN; ++w) p.allowedWeight[w] = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
}

std::string formatSettings(const RunParameters& p) {
  std::string text;
  for (std::int32_t RunParameters::*field : kHeaderFields) appendLine(text, p.*field);
  // The table-size bounds keep formatting inside the arrays even for an n or k larger than the
  // tables.
  for (int w = 1; w <= p.n && w < kWeightTableSize; ++w) appendLine(text, p.allowedWeight[w]);
  for (int i = 2; i <= p.k && i < kDimensionTableSize; ++i) appendLine(text, p.maxProportional[i]);
  return text;
}

std::string parseSettings(std::string_view text, RunParameters& p) {
  setDefaultParameters(p);
  // Parsing into a copy leaves p at the defaults when any step fails.
  RunParameters read = p;
  std::string problem = parseInto(text, read);
  if (problem.empty()) p = read;
  return problem;
}

}  // namespace tessera
