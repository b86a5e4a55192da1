/*
 * Turns parsed code records into text that a computer-algebra system or a JSON reader can load.
 * GAP, Magma and Sage each get a comment header naming the source and the element numbering, then
 * one list assignment holding a generator-matrix code per record. JSON carries the source, the
 * numbering, an optional run header and per-code fields. All four spell their rows through rowList
 * and differ only in per-element spelling and list syntax. exportCodes dispatches on the format
 * and fills in a default list name, while listNameOf and listNameRefusal let a caller derive or
 * check a name first.
 */
#include "referee/code_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "referee/json_text.h"

namespace tessera::referee {

namespace {

constexpr int kQuaternary = 4;

// Every format writes this same sentence, so the element numbers in its rows can be read back as
// field elements.
const char* const kNumbering =
    "field elements are numbered 0..q-1: for prime q the residues mod q; for q = 4, "
    "0, 1, 2 = w, 3 = w^2 = w + 1, where w^2 + w + 1 = 0";

bool anyQuaternary(const std::vector<CodeRecord>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const CodeRecord& r) { return r.q == kQuaternary; });
}

// Rows as "[a,b,...],[...]" with each element written by `element`.
template <class Element>
std::string rowList(const CodeRecord& record, const char* separator, Element element) {
  std::string text;
  for (std::size_t r = 0; r < record.rows.size(); ++r) {
    // The separator goes only between rows. With separator "," and rows {1,0},{0,1} the text is
    // [1,0],[0,1].
    if (r > 0) text += separator;
    text += "[";
    for (std::size_t c = 0; c < record.rows[r].size(); ++c) {
      if (c > 0) text += ",";
      text += element(record.rows[r][c]);
    }
    text += "]";
  }
  return text;
}

std::string number(int x) { return std::to_string(x); }

// The source name as it may stand in a one-line comment.
std::string oneLine(std::string s) {
  // A line break in the source name would end the one-line comment early and leave the rest of the
  // name outside it, so each one becomes a space.
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return s;
}

// GAP: for prime q an integer matrix times Z(q)^0; for q = 4 the elements
// 0*Z(4), Z(4)^0, Z(4) and Z(4)^2, where Z(4) is a root of x^2 + x + 1.
std::string gapCode(const CodeRecord& record) {
  const std::string q = number(record.q);
  if (record.q != kQuaternary)
    return "GeneratorMatCode([" + rowList(record, ",", [](Element x) { return number(x); }) +
           "]*Z(" + q + ")^0, GF(" + q + "))";
  // Indexed by element number, so this table relies on every entry of a q = 4 record being below
  // 4, which readRow in the record reader checks.
  static const char* const kNames[] = {"0*Z(4)", "Z(4)^0", "Z(4)", "Z(4)^2"};
  return "GeneratorMatCode([" +
         rowList(record, ",", [](Element x) { return std::string(kNames[x]); }) + "], GF(4))";
}

std::string gap(const std::vector<CodeRecord>& records, const std::string& source,
                const std::string& name) {
  std::string text = "# " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) +
                     ", written by tessera; load with Read() after LoadPackage(\"guava\").\n# " +
                     kNumbering + ".\nLoadPackage(\"guava\");;\n" + name + " := [\n";
  for (std::size_t i = 0; i < records.size(); ++i)
    text += "  " + gapCode(records[i]) + (i + 1 < records.size() ? ",\n" : "\n");
  return text + "];;\n";
}

// Magma: GF(4) as F4<w>, whose w is a root of x^2 + x + 1.
std::string magma(const std::vector<CodeRecord>& records, const std::string& source,
                  const std::string& name) {
  std::string text = "// " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) + ", written by tessera.\n// " + kNumbering + ".\n";
  // F4<w> is declared only when some record needs it, so a file of prime-field codes defines no w.
  if (anyQuaternary(records)) text += "F4<w> := GF(4);\n";
  text += name + " := [*\n";
  static const char* const kNames[] = {"0", "1", "w", "w^2"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CodeRecord& r = records[i];
    // Each record picks its own field, so one list may mix GF(4) codes with prime-field codes.
    const std::string field = r.q == kQuaternary ? "F4" : "GF(" + number(r.q) + ")";
    text += "  LinearCode<" + field + ", " + number(r.length) + " | " +
            rowList(r, ", ",
                    [&r](Element x) {
                      // The element spelling is chosen per record, so a prime-field entry such as
                      // 3 is written as its number and never looked up in kNames.
                      return r.q == kQuaternary ? std::string(kNames[x]) : number(x);
                    }) +
            ">" + (i + 1 < records.size() ? ",\n" : "\n");
  }
  return text + "*];\n";
}

// Sage, in plain Python syntax: GF(4) named with its generator w, a root of
// x^2 + x + 1 (Sage's default modulus for GF(4)).
std::string sage(const std::vector<CodeRecord>& records, const std::string& source,
                 const std::string& name) {
  std::string text = "# " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) + ", written by tessera.\n# " + kNumbering + ".\n";
  // As in the Magma export, the generator w is set up only when a q = 4 record is present.
  if (anyQuaternary(records)) text += "F4 = GF(4, 'w')\nw = F4.gen()\n";
  text += name + " = [\n";
  static const char* const kNames[] = {"0", "1", "w", "w**2"};
  for (const CodeRecord& r : records) {
    const std::string field = r.q == kQuaternary ? "F4" : "GF(" + number(r.q) + ")";
    // Unlike the Magma list, every Sage entry ends in a comma, the last one included.
    text += "    LinearCode(matrix(" + field + ", [" +
            rowList(r, ", ",
                    [&r](Element x) {
                      return r.q == kQuaternary ? std::string(kNames[x]) : number(x);
                    }) +
            "])),\n";
  }
  return text + "]\n";
}

std::string json(const std::vector<CodeRecord>& records, const ExportOptions& options) {
  std::string text = "{\n  \"source\": " + jsonString(options.source) +
                     ",\n  \"elements\": " + jsonString(kNumbering);
  // The run object appears only when the caller supplied a header; otherwise "elements" is
  // followed directly by "codes".
  if (options.header != nullptr) text += ",\n  \"run\": " + jsonRunHeader(*options.header);
  text += ",\n  \"codes\": [";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CodeRecord& r = records[i];
    // descriptions is indexed by record position, so when given it must hold at least as many
    // entries as there are records.
    const CodeDescription* description =
        options.descriptions != nullptr ? &(*options.descriptions)[i] : nullptr;
    text += std::string(i > 0 ? "," : "") + "\n    {" + jsonCodeFields(r, description) +
            ", \"rows\": [" + rowList(r, ", ", [](Element x) { return number(x); }) + "]}";
  }
  // An empty list closes as "codes": [] on one line; otherwise the closing bracket goes on its own
  // line after the last code.
  return text + (records.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// An empty name or one beginning with a digit is refused; after that only letters, digits and '_'
// may follow.
bool isIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// The reserved words of each language that an identifier could spell.
const std::set<std::string>& reservedWords(ExportFormat format) {
  static const std::set<std::string> gapWords = {
      "and",           "atomic", "break", "continue", "do",    "elif",     "else",      "end",
      "false",         "fi",     "for",   "function", "if",    "in",       "local",     "mod",
      "not",           "od",     "or",    "quit",     "QUIT",  "readonly", "readwrite", "rec",
      "repeat",        "return", "then",  "true",     "until", "while",    "Unbind",    "IsBound",
      "TryNextMethod", "Info",   "Assert"};
  static const std::set<std::string> magmaWords = {
      "and",     "by",        "case",         "cat",     "catch",     "continue",  "declare",
      "default", "delete",    "diff",         "div",     "do",        "elif",      "else",
      "end",     "eq",        "error",        "eval",    "exists",    "exit",      "false",
      "for",     "forall",    "forward",      "fprintf", "freeze",    "function",  "ge",
      "gt",      "if",        "iload",        "import",  "in",        "intrinsic", "is",
      "join",    "le",        "load",         "local",   "lt",        "meet",      "mod",
      "ne",      "not",       "notadj",       "notin",   "notsubset", "or",        "print",
      "printf",  "procedure", "quit",         "random",  "read",      "readi",     "repeat",
      "require", "requirege", "requirerange", "restore", "return",    "save",      "sdiff",
      "select",  "subset",    "then",         "time",    "to",        "true",      "try",
      "until",   "vprint",    "vprintf",      "vtime",   "when",      "where",     "while",
      "xor"};
  static const std::set<std::string> pythonWords = {
      "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
      "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
      "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
      "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};
  // JSON names no list, so its set is empty; listNameRefusal answers for JSON before this set is
  // consulted.
  static const std::set<std::string> none;
  switch (format) {
    case ExportFormat::Gap:
      return gapWords;
    case ExportFormat::Magma:
      return magmaWords;
    case ExportFormat::Sage:
      return pythonWords;
    case ExportFormat::Json:
      return none;
  }
  return none;
}

}  // namespace

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
  if (name == "gap") return ExportFormat::Gap;
  if (name == "magma") return ExportFormat::Magma;
  if (name == "sage") return ExportFormat::Sage;
  if (name == "json") return ExportFormat::Json;
  return std::nullopt;
}

std::string exportCodes(const std::vector<CodeRecord>& records, const ExportOptions& options) {
  // An empty listName counts as none given, so each language falls back to its own default name.
  const bool named = !options.listName.empty();
  switch (options.format) {
    case ExportFormat::Gap:
      return gap(records, options.source, named ? options.listName : "TesseraCodes");
    case ExportFormat::Magma:
      return magma(records, options.source, named ? options.listName : "TesseraCodes");
    case ExportFormat::Sage:
      return sage(records, options.source, named ? options.listName : "tessera_codes");
    case ExportFormat::Json:
      return json(records, options);
  }
  return "";
}

std::string exportCodes(const std::vector<CodeRecord>& records, ExportFormat format,
                        const std::string& source) {
  // This overload passes no list name, header or descriptions, so the list gets its default name
  // and a JSON export holds rows only.
  ExportOptions options;
  options.format = format;
  options.source = source;
  return exportCodes(records, options);
}

std::string listNameOf(const std::string& path) {
  // Only the last path component is used, so directories never enter the name. The prefix makes
  // the name start with a letter: "runs/2.txt" gives tessera_2_txt.
  std::string name = "tessera_" + std::filesystem::path(path).filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  return name;
}

std::string listNameRefusal(const std::string& name, ExportFormat format) {
  // A JSON export refuses any --name before its spelling is looked at.
  if (format == ExportFormat::Json) return "--name names the list of a gap, magma or sage export";
  if (!isIdentifier(name))
    return "--name " + name +
           ": a name is a letter or '_', then letters, digits and '_' (ASCII only)";
  // Reserved words match exactly, case included. GAP's set holds both quit and QUIT, while "If"
  // passes.
  if (reservedWords(format).count(name) != 0)
    return "--name " + name + ": a reserved word of the language";
  return "";
}

}  // namespace tessera::referee
