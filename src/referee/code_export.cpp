#include "referee/code_export.h"

#include <algorithm>

namespace referee {

namespace {

constexpr int kQuaternary = 4;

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
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return s;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// GAP: for prime q an integer matrix times Z(q)^0; for q = 4 the elements
// 0*Z(4), Z(4)^0, Z(4) and Z(4)^2, where Z(4) is a root of x^2 + x + 1.
std::string gapCode(const CodeRecord& record) {
  const std::string q = number(record.q);
  if (record.q != kQuaternary)
    return "GeneratorMatCode([" + rowList(record, ",", [](Element x) { return number(x); }) +
           "]*Z(" + q + ")^0, GF(" + q + "))";
  static const char* const kNames[] = {"0*Z(4)", "Z(4)^0", "Z(4)", "Z(4)^2"};
  return "GeneratorMatCode([" +
         rowList(record, ",", [](Element x) { return std::string(kNames[x]); }) + "], GF(4))";
}

std::string gap(const std::vector<CodeRecord>& records, const std::string& source) {
  std::string text = "# " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) +
                     ", written by tessera; load with Read() after LoadPackage(\"guava\").\n# " +
                     kNumbering + ".\nLoadPackage(\"guava\");;\nTesseraCodes := [\n";
  for (std::size_t i = 0; i < records.size(); ++i)
    text += "  " + gapCode(records[i]) + (i + 1 < records.size() ? ",\n" : "\n");
  return text + "];;\n";
}

// Magma: GF(4) as F4<w>, whose w is a root of x^2 + x + 1.
std::string magma(const std::vector<CodeRecord>& records, const std::string& source) {
  std::string text = "// " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) + ", written by tessera.\n// " + kNumbering + ".\n";
  if (anyQuaternary(records)) text += "F4<w> := GF(4);\n";
  text += "TesseraCodes := [*\n";
  static const char* const kNames[] = {"0", "1", "w", "w^2"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CodeRecord& r = records[i];
    const std::string field = r.q == kQuaternary ? "F4" : "GF(" + number(r.q) + ")";
    text += "  LinearCode<" + field + ", " + number(r.length) + " | " +
            rowList(r, ", ",
                    [&r](Element x) {
                      return r.q == kQuaternary ? std::string(kNames[x]) : number(x);
                    }) +
            ">" + (i + 1 < records.size() ? ",\n" : "\n");
  }
  return text + "*];\n";
}

// Sage, in plain Python syntax: GF(4) named with its generator w, a root of
// x^2 + x + 1 (Sage's default modulus for GF(4)).
std::string sage(const std::vector<CodeRecord>& records, const std::string& source) {
  std::string text = "# " + number(static_cast<int>(records.size())) + " codes of " +
                     oneLine(source) + ", written by tessera.\n# " + kNumbering + ".\n";
  if (anyQuaternary(records)) text += "F4 = GF(4, 'w')\nw = F4.gen()\n";
  text += "tessera_codes = [\n";
  static const char* const kNames[] = {"0", "1", "w", "w**2"};
  for (const CodeRecord& r : records) {
    const std::string field = r.q == kQuaternary ? "F4" : "GF(" + number(r.q) + ")";
    text += "    LinearCode(matrix(" + field + ", [" +
            rowList(r, ", ",
                    [&r](Element x) {
                      return r.q == kQuaternary ? std::string(kNames[x]) : number(x);
                    }) +
            "])),\n";
  }
  return text + "]\n";
}

std::string json(const std::vector<CodeRecord>& records, const std::string& source) {
  std::string text = "{\n  \"source\": " + jsonString(source) +
                     ",\n  \"elements\": " + jsonString(kNumbering) + ",\n  \"codes\": [";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CodeRecord& r = records[i];
    text += std::string(i > 0 ? "," : "") + "\n    {\"record\": " + std::to_string(r.total) +
            ", \"line\": " + number(r.line) + ", \"length\": " + number(r.length) +
            ", \"dimension\": " + number(r.dimension) + ", \"q\": " + number(r.q) +
            ", \"rows\": [" + rowList(r, ", ", [](Element x) { return number(x); }) + "]}";
  }
  return text + (records.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
  if (name == "gap") return ExportFormat::Gap;
  if (name == "magma") return ExportFormat::Magma;
  if (name == "sage") return ExportFormat::Sage;
  if (name == "json") return ExportFormat::Json;
  return std::nullopt;
}

std::string exportCodes(const std::vector<CodeRecord>& records, ExportFormat format,
                        const std::string& source) {
  switch (format) {
    case ExportFormat::Gap:
      return gap(records, source);
    case ExportFormat::Magma:
      return magma(records, source);
    case ExportFormat::Sage:
      return sage(records, source);
    case ExportFormat::Json:
      return json(records, source);
  }
  return "";
}

}  // namespace referee
