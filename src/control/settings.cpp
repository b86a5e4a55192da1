#include "control/settings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr int kDefaultReserved2 = 4;
constexpr int kDefaultN = 24;
constexpr int kDefaultK = 12;
constexpr int kDefaultD = 8;
constexpr int kDefaultQ = 2;
constexpr int kDefaultFirstWeight = 8;

enum class ReadStatus { kValue, kEnd, kNotNumber };

// Whitespace-separated decimal integers, each one whole token.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  ReadStatus next(std::int32_t& value) {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return ReadStatus::kEnd;
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    std::string token(text_.substr(start, pos_ - start));
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != '\0' || errno == ERANGE ||
        parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
      return ReadStatus::kNotNumber;
    }
    value = static_cast<std::int32_t>(parsed);
    return ReadStatus::kValue;
  }

 private:
  static bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string outsideRange(const char* name, int value, int low, int high) {
  return std::string(name) + " = " + std::to_string(value) + " is outside " +
         std::to_string(low) + ".." + std::to_string(high);
}

std::string checkRange(const char* name, int value, int low, int high) {
  return (value < low || value > high) ? outsideRange(name, value, low, high) : std::string();
}

// The first eleven values, checked against the ranges the menu accepts.
// n and k are checked before anything is indexed by them.
std::string headerProblem(const RunParameters& p) {
  for (std::string problem :
       {checkRange("n", p.n, 1, kMaxLength), checkRange("k", p.k, 1, kMaxDimension),
        checkRange("d", p.d, 1, p.n), checkRange("q", p.q, 1, kMaxFieldOrder),
        checkRange("dw", p.dw, 1, p.n), checkRange("self orthogonal", p.selfOrthogonal, 0, 1),
        checkRange("dual distance", p.dualDistance, 1, kMaxLength)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

std::int32_t* headerField(RunParameters& p, int index) {
  std::int32_t* fields[] = {&p.bruteMode, &p.startDimension, &p.reserved1, &p.reserved2,
                            &p.n,         &p.k,              &p.d,         &p.q,
                            &p.dw,        &p.selfOrthogonal, &p.dualDistance};
  return fields[index];
}
constexpr int kHeaderValues = 11;

std::string notANumber(int valueIndex) {
  return "value " + std::to_string(valueIndex) + " is not an integer";
}

std::string readBody(NumberReader& reader, RunParameters& p, int& valueIndex) {
  std::int32_t value = 0;
  for (int w = 1; w <= p.n; ++w, ++valueIndex) {
    ReadStatus s = reader.next(value);
    if (s == ReadStatus::kEnd) return {};
    if (s == ReadStatus::kNotNumber) return notANumber(valueIndex);
    if (value != 0 && value != 1) {
      return "allowed weight " + std::to_string(w) + " = " + std::to_string(value) +
             " is neither 0 nor 1";
    }
    p.allowedWeight[w] = value;
  }
  for (int i = 2; i <= p.k; ++i, ++valueIndex) {
    ReadStatus s = reader.next(value);
    if (s == ReadStatus::kEnd) return {};
    if (s == ReadStatus::kNotNumber) return notANumber(valueIndex);
    std::string name = "proportional limit of dimension " + std::to_string(i);
    std::string problem = checkRange(name.c_str(), value, 1, kNoProportionalLimit);
    if (!problem.empty()) return problem;
    p.maxProportional[i] = value;
  }
  return {};
}

std::string parseInto(std::string_view text, RunParameters& p) {
  NumberReader reader(text);
  int valueIndex = 1;
  for (int f = 0; f < kHeaderValues; ++f, ++valueIndex) {
    ReadStatus s = reader.next(*headerField(p, f));
    if (s == ReadStatus::kNotNumber) return notANumber(valueIndex);
    if (s == ReadStatus::kEnd) break;
  }
  std::string problem = headerProblem(p);
  if (!problem.empty()) return problem;
  return readBody(reader, p, valueIndex);
}

}  // namespace

void setDefaultParameters(RunParameters& p) {
  p = RunParameters{};
  p.reserved2 = kDefaultReserved2;
  p.n = kDefaultN;
  p.k = kDefaultK;
  p.d = kDefaultD;
  p.q = kDefaultQ;
  for (int w = kDefaultFirstWeight; w <= kDefaultN; ++w) p.allowedWeight[w] = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
}

void resetParameters() {
  RunParameters& p = runParameters;
  p.n = p.k = p.d = p.q = 0;
  p.bruteMode = p.startDimension = p.reserved1 = p.reserved2 = 0;
  p.selfOrthogonal = 0;
  p.dw = 1;
  p.dualDistance = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
  for (int w = 1; w < kWeightTableSize; ++w) p.allowedWeight[w] = 0;
}

void writeSettings(std::FILE* file, const RunParameters& p) {
  std::fprintf(file, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", p.bruteMode,
               p.startDimension, p.reserved1, p.reserved2, p.n, p.k, p.d, p.q, p.dw,
               p.selfOrthogonal, p.dualDistance);
  for (int w = 1; w <= p.n; ++w) std::fprintf(file, "%d\n", p.allowedWeight[w]);
  for (int i = 2; i <= p.k; ++i) std::fprintf(file, "%d\n", p.maxProportional[i]);
}

std::string parseSettings(std::string_view text, RunParameters& p) {
  setDefaultParameters(p);
  RunParameters read = p;
  std::string problem = parseInto(text, read);
  if (problem.empty()) p = read;
  return problem;
}

void loadSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    setDefaultParameters(runParameters);
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
      writeSettings(file, runParameters);
      std::fclose(file);
    }
    return;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string problem = parseSettings(text, runParameters);
  if (!problem.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "tessera: %s: %s; the default parameters are used\n", path.c_str(),
                 problem.c_str());
  }
}

void rebuildAllowedWeightRow() {
  const RunParameters& p = runParameters;
  allowedWeightRow = ensureByteMatrix(allowedWeightRow, 0, p.n, 2);
  Byte* row = allowedWeightRow.a[0];
  row[0] = 0;
  for (int w = 1; w <= p.n; ++w) row[w] = static_cast<Byte>(p.allowedWeight[w]);
}

void saveSettings(const std::string& path) {
  // The run reads the row whether or not the file can be written.
  rebuildAllowedWeightRow();
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::fflush(stdout);
    std::perror("Error while opening settings file.\n");
    return;
  }
  writeSettings(file, runParameters);
  std::fclose(file);
}
