/*
 * Writes, reads and checks the completion record of a part or unit of a split run. The record is a
 * text of "key words..." lines between a fixed first line and "end", with a SHA-256 checksum line
 * just before "end" that covers everything above it. formatPartRecord builds the text from
 * runLines and the record's counts, and writePartRecord stores it through writeWhole.
 * readPartRecord loads the file with a kMaxRecordBytes limit and passes it to parsePartRecord.
 * That function splits the text with splitLines, reads the fields through LineReader, which keeps
 * the first failure, and sets intact from checksumLineAt. runDifference compares the run lines of
 * two records, and findPartDirectories lists directories in the part-I-of-P layout.
 */
#include "runs/part_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "records/replaced_file.h"
#include "runs/part_files.h"

namespace tessera {

namespace {

constexpr const char* kFirstLine = "tessera completion record of one part of a split run";
constexpr const char* kLastLine = "end";
constexpr const char* kAutomaticSplit = "auto";
constexpr const char* kLengthKey = "length";
constexpr const char* kFormsKey = "canonical-forms";
// The trailing space sits between key and digest, because appendChecksumLine joins them directly;
// splitLines then reads the line as key "checksum" holding one word.
constexpr const char* kChecksumKey = "checksum ";
constexpr const char* kMainFileKey = "main-file";
constexpr const char* kHFileKey = "h-file";
constexpr const char* kTableFileKey = "table-file";
constexpr const char* kUnitsFileKey = "units-file";
constexpr const char* kUnitKey = "unit";
// A record holds at most a length table of 800 lengths by 20 dimensions.
constexpr std::size_t kMaxRecordBytes = 1 << 22;

// The lines that say which run a record belongs to, in the order written.
std::vector<std::string> runLines(const PartRecord& r) {
  // runDifference compares these lines by index, so every record yields the same lines in the same
  // order; a new line must be added here for both sides at once.
  const RunParameters& p = r.parameters;
  std::string weights = "weights";
  // Only weights whose flag is exactly 1 are listed, from 1 upward; with weights 2 and 4 allowed
  // the line is "weights 2 4".
  for (int w = 1; w < kWeightTableSize; ++w)
    if (p.allowedWeight[w] == 1) weights += " " + std::to_string(w);
  std::string limits = "max-proportional";
  // All kDimensionTableSize limits are written, and readParameters demands exactly that many back.
  for (int i = 0; i < kDimensionTableSize; ++i)
    limits += " " + std::to_string(p.maxProportional[i]);
  auto line = [](const char* key, long long value) {
    return std::string(key) + " " + std::to_string(value);
  };
  return {line("parts", r.parts),
          line("n", p.n),
          line("k", p.k),
          line("d", p.d),
          line("q", p.q),
          line("dw", p.dw),
          line("self-orthogonal", p.selfOrthogonal),
          line("dual-distance", p.dualDistance),
          line("brute", p.bruteMode),
          line("start-dimension", p.startDimension),
          line("linear-equivalence", p.linearEquivalence),
          weights,
          limits,
          line(kFormsKey, r.canonicalForms)};
}

// Each number is preceded by a space, so "codes" + joined({5, 3}) is "codes 5 3", and an empty
// vector leaves "codes" alone.
std::string joined(const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (std::int64_t x : numbers) text += " " + std::to_string(x);
  return text;
}

// key -> the rest of its line, split into words; "length" may repeat.
struct RecordLines {
  // Every key except "length" may appear once; the words after the key are kept unparsed.
  std::map<std::string, std::vector<std::string>> values;
  // The "length" rows, in the order they were written; duplicates are kept.
  std::vector<std::vector<std::string>> lengthRows;
};

std::string splitLines(const std::string& text, RecordLines& lines) {
  std::istringstream in(text);
  std::string line;
  // The first line must match exactly, so a line ending in '\r', which getline keeps, fails here.
  if (!std::getline(in, line) || line != kFirstLine)
    return "it does not start as a completion record";
  bool ended = false;
  while (std::getline(in, line)) {
    // Text ending in "end\n" gives no further line, but anything after it, even an empty line,
    // makes the record invalid.
    if (ended) return "it goes on after its last line";
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};
    if (key == kLengthKey) {
      lines.lengthRows.push_back(rest);
    } else if (!lines.values.emplace(key, rest).second) {
      return "it has two lines \"" + key + "\"";
    }
  }
  // Without an "end" line the file counts as truncated.
  return ended ? "" : "it is cut short";
}

bool toNumber(const std::string& word, long long& x) {
  std::size_t used = 0;
  try {
    // stoll throws on text with no number and on overflow; both are caught and reported as false.
    x = std::stoll(word, &used);
  } catch (const std::exception&) {
    return false;
  }
  // Requiring every character to be used rejects "12x", which stoll alone would read as 12.
  return used == word.size();
}

bool toSeconds(const std::string& word, double& seconds) {
  std::size_t used = 0;
  try {
    seconds = std::stod(word, &used);
  } catch (const std::exception&) {
    return false;
  }
  // Negative times are rejected along with partial parses.
  return used == word.size() && seconds >= 0;
}

// Reads the numbers of the line `key`; `count` < 0: any number of them.
class LineReader {
 public:
  // Holds a reference, so the RecordLines must outlive the reader.
  explicit LineReader(const RecordLines& lines) : lines_(lines) {}

  std::vector<long long> numbers(const std::string& key, int count) {
    std::vector<long long> result;
    auto found = lines_.values.find(key);
    if (found == lines_.values.end()) return fail("it has no line \"" + key + "\"");
    for (const std::string& word : found->second) {
      long long x = 0;
      if (!toNumber(word, x)) return fail("its line \"" + key + "\" holds \"" + word + "\"");
      result.push_back(x);
    }
    if (count >= 0 && static_cast<int>(result.size()) != count)
      return fail("its line \"" + key + "\" does not hold " + std::to_string(count) + " numbers");
    return result;
  }
  // On any failure it returns `low` so casts stay in range, and the failure waits in reason(); "k
  // 0" against low 1 records "its k 0 is out of range" and yields 1.
  long long number(const std::string& key, long long low, long long high) {
    const std::vector<long long> x = numbers(key, 1);
    // An empty result means numbers() has already recorded why.
    if (x.empty()) return low;
    if (x[0] < low || x[0] > high) {
      fail("its " + key + " " + std::to_string(x[0]) + " is out of range");
      return low;
    }
    return x[0];
  }
  std::string word(const std::string& key) {
    auto found = lines_.values.find(key);
    if (found == lines_.values.end() || found->second.size() != 1) {
      fail("its line \"" + key + "\" is missing or not one word");
      return "";
    }
    return found->second[0];
  }
  const std::string& reason() const { return reason_; }

 private:
  std::vector<long long> fail(const std::string& why) {
    // Only the first reason is kept, so the message names the earliest failing read in call order.
    if (reason_.empty()) reason_ = why;
    return {};
  }

  const RecordLines& lines_;
  std::string reason_;
};

// Each row is length, dimension, count: "length 12 3 40" is 40 codes of length 12 at dimension 3,
// with dimension bounded by the record's k.
std::string readLengthTable(const RecordLines& lines, int k, std::vector<LengthCount>& table) {
  for (const std::vector<std::string>& row : lines.lengthRows) {
    long long x[3] = {};
    if (row.size() != 3 || !toNumber(row[0], x[0]) || !toNumber(row[1], x[1]) ||
        !toNumber(row[2], x[2]) || x[0] < 1 || x[0] > kTableLengths || x[1] < 1 || x[1] > k ||
        x[2] < 1)
      return "it has a malformed length line";
    table.push_back({static_cast<int>(x[0]), static_cast<int>(x[1]), x[2]});
  }
  return "";
}

// Failures are only recorded in `in`; fields then hold the lower bounds, and the caller checks
// in.reason() afterwards.
void readParameters(LineReader& in, RunParameters& p) {
  p.n = static_cast<std::int32_t>(in.number("n", 1, kMaxLength + kMaxDimension));
  p.k = static_cast<std::int32_t>(in.number("k", 1, kMaxDimension));
  p.d = static_cast<std::int32_t>(in.number("d", 1, kMaxLength + kMaxDimension));
  p.q = static_cast<std::int32_t>(in.number("q", 2, kMaxFieldOrder));
  p.dw = static_cast<std::int32_t>(in.number("dw", 1, kMaxLength));
  p.selfOrthogonal = static_cast<std::int32_t>(in.number("self-orthogonal", 0, 1));
  p.dualDistance = static_cast<std::int32_t>(in.number("dual-distance", 1, kMaxLength));
  p.bruteMode = static_cast<std::int32_t>(in.number("brute", 0, 1));
  p.startDimension = static_cast<std::int32_t>(in.number("start-dimension", 0, kMaxDimension));
  p.linearEquivalence = static_cast<std::int32_t>(in.number("linear-equivalence", 0, 1));
  for (long long w : in.numbers("weights", -1)) {
    // Weights outside 1..kWeightTableSize-1 are skipped without an error.
    if (w >= 1 && w < kWeightTableSize) p.allowedWeight[w] = 1;
  }
  // On a wrong count numbers() returns nothing, so maxProportional stays unchanged and the reason
  // is recorded.
  const std::vector<long long> limits = in.numbers("max-proportional", kDimensionTableSize);
  for (std::size_t i = 0; i < limits.size(); ++i)
    p.maxProportional[i] = static_cast<std::int32_t>(limits[i]);
}

std::string promisedLine(const char* key, const PromisedFile& file) {
  // A size below zero means no file was promised, so no line is written, matching
  // readPromisedFile, which leaves the default when the key is absent.
  if (file.size < 0) return "";
  return std::string(key) + " " + std::to_string(file.size) + " " + file.sha256 + "\n";
}

bool isDigest(const std::string& word) {
  constexpr std::size_t kDigestDigits = 64;
  // Only lowercase hexadecimal is accepted.
  return word.size() == kDigestDigits &&
         word.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string readPromisedFile(const RecordLines& lines, const char* key, PromisedFile& file) {
  auto found = lines.values.find(key);
  // A missing line is not an error: the PromisedFile keeps size -1.
  if (found == lines.values.end()) return "";
  long long size = -1;
  if (found->second.size() != 2 || !toNumber(found->second[0], size) || size < 0 ||
      !isDigest(found->second[1]))
    return std::string("its line \"") + key + "\" is not a size and a SHA-256 digest";
  file.size = size;
  file.sha256 = found->second[1];
  return "";
}

}  // namespace

void appendChecksumLine(std::string& text, const std::string& key) {
  // The digest covers the whole text so far, including its final newline.
  text += key + sha256Of(text) + "\n";
}

std::size_t checksumLineAt(const std::string& text, const std::string& key) {
  // rfind finds the last "\n<key>", so a checksum key on the very first line is never found.
  const std::size_t newline = text.rfind("\n" + key);
  if (newline == std::string::npos) return std::string::npos;
  const std::size_t digestStart = newline + 1 + key.size();
  const std::size_t lineEnd = text.find('\n', digestStart);
  // For "A\nchecksum D\nend\n" the search finds index 1, the digest starts at 11, and D is
  // compared with sha256Of("A\n"); the return value is then 2.
  if (lineEnd == std::string::npos ||
      text.compare(digestStart, lineEnd - digestStart, sha256Of(text.substr(0, newline + 1))) != 0)
    return std::string::npos;
  return newline + 1;
}

std::string partDirectoryName(int part, int parts) {
  return "part-" + std::to_string(part) + "-of-" + std::to_string(parts);
}

std::filesystem::path topDirectory(const std::filesystem::path& directory) {
  return directory / kTopDirectoryName;
}

std::filesystem::path unitDirectory(const std::filesystem::path& directory, int unit) {
  return directory / kUnitsDirectoryName / std::to_string(unit);
}

std::string formatPartRecord(const PartRecord& r) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "part " + std::to_string(r.part) + "\n";
  // No unit line is written for the top, and the parser reads its absence as kTopOfRun.
  if (r.unit != kTopOfRun) text += std::string(kUnitKey) + " " + std::to_string(r.unit) + "\n";
  // The "part" line is written outside runLines, so runDifference never reports a different part.
  for (const std::string& line : runLines(r)) text += line + "\n";
  text +=
      "split-requested " +
      (r.requestedSplit == 0 ? std::string(kAutomaticSplit) : std::to_string(r.requestedSplit)) +
      "\n";
  text += "split-dimension " + std::to_string(r.splitDimension) + "\n";
  text += "codes" + joined(r.codesPerDimension) + "\n";
  text += "main-file-codes " + std::to_string(r.fullDimensionCodes) + "\n";
  char seconds[48];
  // Milliseconds: a unit may take a few, and the units' times are added up.
  std::snprintf(seconds, sizeof seconds, "seconds %.3f\n", r.seconds);
  text += seconds;
  for (const LengthCount& entry : r.lengthTable)
    text += std::string(kLengthKey) + " " + std::to_string(entry.length) + " " +
            std::to_string(entry.dimension) + " " + std::to_string(entry.count) + "\n";
  // Promised-file lines come before the checksum so their sizes and digests are covered by it.
  text += promisedLine(kMainFileKey, r.mainFile) + promisedLine(kHFileKey, r.hFile) +
          promisedLine(kTableFileKey, r.tableFile) + promisedLine(kUnitsFileKey, r.unitsFile);
  // Any later change of the record, a count or a digest, shows here.
  appendChecksumLine(text, kChecksumKey);
  // "end" follows the checksum and is the only line it does not cover, besides its own.
  return text + kLastLine + "\n";
}

std::string parsePartRecord(const std::string& text, PartRecord& record) {
  RecordLines lines;
  std::string reason = splitLines(text, lines);
  if (!reason.empty()) return reason;
  LineReader in(lines);
  // Fields are read into a local record, so `record` is left untouched on any failure.
  PartRecord r;
  // parts is read first because it bounds part; if parts fails it yields 1, so part must be 0.
  r.parts = static_cast<int>(in.number("parts", 1, INT32_MAX));
  r.part = static_cast<int>(in.number("part", 0, r.parts - 1));
  r.unit = lines.values.count(kUnitKey) == 0 ? kTopOfRun
                                             : static_cast<int>(in.number(kUnitKey, 0, INT32_MAX));
  readParameters(in, r.parameters);
  // Records of programs before the line existed have version 0.
  r.canonicalForms =
      lines.values.count(kFormsKey) == 0 ? 0 : static_cast<int>(in.number(kFormsKey, 0, INT32_MAX));
  // A missing or multi-word line yields "", which is neither "auto" nor a number, so the message
  // below is returned instead of the reader's reason.
  const std::string requested = in.word("split-requested");
  long long split = 0;
  if (requested != kAutomaticSplit &&
      (!toNumber(requested, split) || split < 1 || split > kMaxDimension))
    return "its requested split \"" + requested + "\" is neither auto nor a dimension";
  r.requestedSplit = static_cast<int>(split);
  r.splitDimension = static_cast<int>(in.number("split-dimension", 1, kMaxDimension));
  // Needs k + 1 numbers, with k as just read: the total first, then one per dimension.
  const std::vector<long long> codes = in.numbers("codes", r.parameters.k + 1);
  r.codesPerDimension.assign(codes.begin(), codes.end());
  r.fullDimensionCodes = in.number("main-file-codes", 0, INT64_MAX);
  // Every reader failure so far surfaces here; the first one is returned.
  if (!in.reason().empty()) return in.reason();
  if (!toSeconds(in.word("seconds"), r.seconds)) return "its line \"seconds\" holds no number";
  reason = readLengthTable(lines, r.parameters.k, r.lengthTable);
  if (reason.empty()) reason = readPromisedFile(lines, kMainFileKey, r.mainFile);
  if (reason.empty()) reason = readPromisedFile(lines, kHFileKey, r.hFile);
  if (reason.empty()) reason = readPromisedFile(lines, kTableFileKey, r.tableFile);
  if (reason.empty()) reason = readPromisedFile(lines, kUnitsFileKey, r.unitsFile);
  if (!reason.empty()) return reason;
  // A missing or mismatched checksum still parses; callers decide what a record with intact false
  // is worth.
  r.intact = checksumLineAt(text, kChecksumKey) != std::string::npos;
  record = r;
  return "";
}

std::string writeWhole(const std::filesystem::path& path, const std::string& text) {
  const ReplaceFailure failure = replaceFileWith(path.string(), text);
  if (!failure.failed()) return "";
  // Only the creating step gets its own wording; any other failing step is reported as not
  // writable.
  const char* step = failure.step == ReplaceFailure::Step::creating ? " cannot be created: "
                                                                    : " cannot be written: ";
  return path.string() + step + std::strerror(failure.error);
}

std::string writePartRecord(const std::filesystem::path& partDirectory, const PartRecord& record) {
  return writeWhole(partDirectory / kCompletionRecordName, formatPartRecord(record));
}

std::string recordResultFiles(const std::filesystem::path& partDirectory, PartRecord& record) {
  const ResultFileNames names = resultFileNames(record.parameters, partDirectory.string() + "/");
  const std::pair<const std::string*, PromisedFile*> files[] = {
      {&names.main, &record.mainFile},
      {&names.h, &record.hFile},
      {&names.lengthTable, &record.tableFile}};
  // digestOfFile fills size and digest in place; on a failure the files before it stay filled, and
  // unitsFile is left to the caller.
  for (const auto& [path, promised] : files) {
    const std::string why = digestOfFile(*path, promised->size, promised->sha256);
    if (!why.empty()) return why;
  }
  return "";
}

RecordRead readPartRecord(const std::filesystem::path& partDirectory, PartRecord& record,
                          std::string& reason) {
  const std::filesystem::path path = partDirectory / kCompletionRecordName;
  std::string text;
  std::string why;
  // reason is set only for an unreadable record; absent leaves it untouched.
  switch (readSmallFile(path, kMaxRecordBytes, text, why)) {
    case Opened::absent:
      return RecordRead::absent;
    case Opened::refused:
      reason = "its completion record " + why;
      return RecordRead::unreadable;
    case Opened::yes:
      break;
  }
  why = parsePartRecord(text, record);
  if (why.empty()) return RecordRead::read;
  reason = "its completion record " + path.string() + " is not valid: " + why;
  return RecordRead::unreadable;
}

std::string runDifference(const PartRecord& mine, const PartRecord& theirs) {
  const std::vector<std::string> a = runLines(mine);
  const std::vector<std::string> b = runLines(theirs);
  // Both vectors come from runLines and so have the same length.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const std::string key = a[i].substr(0, a[i].find(' '));
    // With mine "k 12" and theirs "k 13": key "k", then " 13", ", not", " 12", giving "k 13, not
    // 12".
    return key + b[i].substr(std::min(key.size(), b[i].size())) + ", not" + a[i].substr(key.size());
  }
  return "";
}

namespace {

// Whether `entry` is the directory of part `part` of `parts`.
bool isPartDirectory(const std::filesystem::directory_entry& entry, int& part, int& parts) {
  const std::string name = entry.path().filename().string();
  int used = 0;
  std::error_code error;
  // %n does not count towards sscanf's result and gives the characters consumed, so trailing text
  // is rejected; comparing with partDirectoryName also rejects spellings %d accepts, such as
  // "part-03-of-64" or "part-+3-of-64".
  return std::sscanf(name.c_str(), "part-%d-of-%d%n", &part, &parts, &used) == 2 &&
         used == static_cast<int>(name.size()) && name == partDirectoryName(part, parts) &&
         parts >= 1 && part >= 0 && part < parts && entry.is_directory(error);
}

}  // namespace

std::vector<FoundPart> findPartDirectories(const std::filesystem::path& directory) {
  std::vector<FoundPart> found;
  std::error_code error;
  // With the error_code form, a directory that cannot be opened gives no entries rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    int part = -1;
    int parts = -1;
    if (isPartDirectory(entry, part, parts)) found.push_back({part, parts, entry.path()});
  }
  // Sorted by number of parts, then by part, so directories of one split sit together in part
  // order.
  std::sort(found.begin(), found.end(), [](const FoundPart& x, const FoundPart& y) {
    return x.parts != y.parts ? x.parts < y.parts : x.part < y.part;
  });
  return found;
}

}  // namespace tessera
