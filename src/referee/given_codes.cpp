/*
 * Reads one file or text of user-given codes into a GivenCodes. readGivenFile checks the path and
 * reads the bytes in pieces up to kMaxInputBytes. readGivenText takes the named format, or guesses
 * one with detectFormat, and hands the text to the matching parser. A Collector then turns the
 * parser's output into codes and problems: matrices from other systems first pass matrixRefusal
 * and recordOf, while tessera's own records go straight to the rank check in Collector::add. Every
 * code read, refused or not, takes the next position, so accepted codes keep their places in the
 * file.
 */
#include "referee/given_codes.h"

#include <fstream>

#include "referee/code_algebra.h"
#include "referee/given_matrices.h"
#include "referee/json_matrices.h"
#include "referee/plain_matrices.h"
#include "referee/system_matrices.h"

namespace tessera::referee {

namespace {

std::string text(long value) { return std::to_string(value); }

// A line "?k n q number": tessera's own records.
bool hasRecordHeader(std::string_view text) {
  // Only the starts of lines are tested, so a line like "?3 7 2 1" counts and a '?' later in a
  // line does not; the walk jumps from each newline to the next.
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == '?' && start + 1 < text.size() && text[start + 1] >= '0' &&
        text[start + 1] <= '9')
      return true;
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// Gives '\0' for empty or all-blank text, which detectFormat then treats like any start that is
// not JSON.
char firstVisible(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
  return '\0';
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// Why a matrix is no code the checker takes, or empty.
std::string matrixRefusal(const GivenMatrix& matrix) {
  // The field is checked first so that the entry range test below can rely on q; the first row's
  // length is the one every other row must match.
  if (matrix.q == kFieldUnknown)
    return "the matrix names no field: give it with --q Q (in plain text also a line q=Q)";
  if (!FiniteField::isSupported(matrix.q))
    return "GF(" + text(matrix.q) + ") is not one of GF(2), GF(3), GF(4), GF(5), GF(7)";
  // Catching the empty matrix here is what lets the next line and recordOf read rows.front().
  if (matrix.rows.empty() || matrix.rows.front().empty()) return "an empty matrix";
  const std::size_t length = matrix.rows.front().size();
  if (length > static_cast<std::size_t>(kMaxGivenLength))
    return "length " + text(static_cast<long>(length)) + ", more than " + text(kMaxGivenLength);
  for (std::size_t r = 0; r < matrix.rows.size(); ++r) {
    const auto& row = matrix.rows[r];
    if (row.size() != length)
      return "row " + text(static_cast<long>(r) + 1) + " has " +
             text(static_cast<long>(row.size())) + " entries, row 1 has " +
             text(static_cast<long>(length));
    // Readers pass entries outside the field as values >= q, and JSON clamps them to -1..1000, so
    // both sides are tested; e.g. 4 in GF(4) is refused as "not an element 0..3 of GF(4)".
    for (std::size_t c = 0; c < row.size(); ++c)
      if (row[c] < 0 || row[c] >= matrix.q)
        return "row " + text(static_cast<long>(r) + 1) + ", position " +
               text(static_cast<long>(c) + 1) + ": " + text(row[c]) + " is not an element 0.." +
               text(matrix.q - 1) + " of GF(" + text(matrix.q) + ")";
  }
  return "";
}

// Only called after matrixRefusal came back empty, so there is at least one row and every row has
// the first row's length; entries are converted from int into the record's rows.
CodeRecord recordOf(const GivenMatrix& matrix) {
  CodeRecord record;
  record.line = matrix.line;
  record.q = matrix.q;
  record.dimension = static_cast<int>(matrix.rows.size());
  record.length = static_cast<int>(matrix.rows.front().size());
  for (const auto& row : matrix.rows) record.rows.emplace_back(row.begin(), row.end());
  return record;
}

// Gathers the codes and problems of one file under one name. name_ is a reference, so the name
// passed in must outlive the collector. position_ counts every code seen, refused or not, and
// problems_ counts every problem, so both feed foundNothing.
class Collector {
 public:
  Collector(const std::string& name, GivenCodes& into) : name_(name), into_(into) {}

  void problem(int line, const std::string& reason) {
    into_.problems.push_back({name_, line, reason});
    ++problems_;
  }

  // Every code of the file counts for the positions, also one refused.
  void add(CodeRecord record) {
    // The position is taken before the rank check, so a refused code still uses its number: with
    // three codes where the second has dependent rows, the accepted ones are positions 1 and 3.
    const int position = ++position_;
    const std::string where = "code " + text(position) + " " + recordShape(record) + ": ";
    const FiniteField field(record.q);
    // A rank below the stated dimension means some row is a combination of others; the matrix is
    // refused rather than reduced.
    const int rank = rankOf(field, record.rows);
    if (rank < record.dimension)
      return problem(record.line, where + "rank " + text(rank) + ", not " + text(record.dimension) +
                                      ": the rows are linearly dependent");
    // Both number and total become the position, so later output names the code by its place in
    // its own file.
    record.number = record.total = position;
    into_.codes.push_back({name_, position, std::move(record)});
  }

  void addMatrices(GivenMatrices matrices) {
    for (const FileProblem& p : matrices.problems) problem(p.line, p.reason);
    for (const GivenMatrix& matrix : matrices.matrices) {
      const std::string refusal = matrixRefusal(matrix);
      if (refusal.empty()) {
        add(recordOf(matrix));
      } else {
        // A refused matrix also advances the position, keeping the numbering of later codes
        // aligned with the file.
        problem(matrix.line, "code " + text(++position_) + ": " + refusal);
      }
    }
  }

  void addResultFile(std::string_view content) {
    ResultFile file = parseResultFile(content, RecordKind::Any);
    for (const FileProblem& p : file.problems) problem(p.line, p.reason);
    for (CodeRecord& record : file.records) add(std::move(record));
  }

  // Neither a code nor a problem: the file holds nothing to read.
  bool foundNothing() const { return position_ == 0 && problems_ == 0; }

 private:
  const std::string& name_;
  GivenCodes& into_;
  int position_ = 0;
  int problems_ = 0;
};

}  // namespace

// Any name not listed gives nullopt, leaving the caller to report it.
std::optional<InputFormat> inputFormatNamed(std::string_view name) {
  if (name == "detect") return InputFormat::Detect;
  if (name == "tessera") return InputFormat::Tessera;
  if (name == "gap") return InputFormat::Gap;
  if (name == "magma") return InputFormat::Magma;
  if (name == "sage") return InputFormat::Sage;
  if (name == "json") return InputFormat::Json;
  if (name == "plain") return InputFormat::Plain;
  return std::nullopt;
}

// The order of the tests decides ties: JSON comes first because a JSON list of rows also contains
// '[' and would otherwise fall through to Gap at the end. E.g. "[[1,0],[0,1]]" without a "rows"
// key matches no keyword and ends as Gap, while text of only digits and blanks ends as Plain.
InputFormat detectFormat(std::string_view text) {
  const char first = firstVisible(text);
  if (first == '{' || (first == '[' && contains(text, "\"rows\""))) return InputFormat::Json;
  if (hasRecordHeader(text)) return InputFormat::Tessera;
  if (contains(text, "LinearCode<") || contains(text, "[*")) return InputFormat::Magma;
  if (contains(text, "GeneratorMatCode") || contains(text, "Z(")) return InputFormat::Gap;
  if (contains(text, "matrix(") || contains(text, "LinearCode(") || contains(text, "GF("))
    return InputFormat::Sage;
  if (contains(text, "[")) return InputFormat::Gap;
  return InputFormat::Plain;
}

void readGivenText(std::string_view content, const std::string& name, const ReadOptions& options,
                   GivenCodes& into) {
  Collector collector(name, into);
  const InputFormat format =
      options.format == InputFormat::Detect ? detectFormat(content) : options.format;
  // detectFormat never returns Detect, but the label keeps every enumerator handled; it reads a
  // tessera result file.
  switch (format) {
    case InputFormat::Detect:
    case InputFormat::Tessera:
      collector.addResultFile(content);
      break;
    case InputFormat::Gap:
      collector.addMatrices(parseSystemMatrices(content, AlgebraSystem::Gap, options.defaultQ));
      break;
    case InputFormat::Magma:
      collector.addMatrices(parseSystemMatrices(content, AlgebraSystem::Magma, options.defaultQ));
      break;
    case InputFormat::Sage:
      collector.addMatrices(parseSystemMatrices(content, AlgebraSystem::Sage, options.defaultQ));
      break;
    case InputFormat::Json:
      collector.addMatrices(parseJsonMatrices(content, options.defaultQ));
      break;
    case InputFormat::Plain:
      collector.addMatrices(parsePlainMatrices(content, options.defaultQ));
      break;
  }
  if (collector.foundNothing()) collector.problem(0, "no generator matrix found");
}

void readGivenFile(const std::filesystem::path& path, const ReadOptions& options,
                   GivenCodes& into) {
  const std::string name = path.string();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  auto refuse = [&](const std::string& reason) { into.problems.push_back({name, 0, reason}); };
  if (error || !std::filesystem::exists(status)) return refuse("cannot read: no such file");
  if (std::filesystem::is_directory(status)) return refuse("is a directory, not a file of codes");
  // A FIFO or a device could block or never end.
  if (!std::filesystem::is_regular_file(status))
    return refuse("is not a regular file (a FIFO, device or socket is not read)");
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse("cannot read");
  // Read in pieces: the file may grow while it is read.
  std::string content;
  // A buffer of 1 MiB (1 << 20 bytes).
  std::string piece(std::size_t{1} << 20, '\0');
  // read fails on the last, short piece, but gcount is still positive then, so that tail is
  // appended too; the loop ends once a read yields nothing.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    content.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    // The size is checked after each piece, so at most one piece beyond the limit is held; with
    // the 64 MiB limit the message reads "larger than 64 MiB".
    if (content.size() > kMaxInputBytes)
      return refuse("larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");
  }
  readGivenText(content, name, options, into);
}

}  // namespace tessera::referee
