/*
 * A small JSON parser reads the whole text into a tree of JsonValue, then CodeObjects walks the
 * tree for code objects and turns each into a GivenMatrix, placing every problem on a line through
 * LineIndex. On a syntax error only the first recorded failure is reported and no matrix is
 * returned. The parser keeps one cursor, at_: each parse method starts on the value's first
 * character and leaves at_ just past it. Arrays keep their number items apart from other items, so
 * a row is an array with numbers and no items.
 */
#include "referee/json_matrices.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tessera::referee {

namespace {

// Deeper nesting than any code needs is refused rather than followed.
constexpr int kMaxDepth = 64;
// magnitude is compared with this before each further digit; once it is larger, the remaining
// digits are skipped and the number is marked out of range, hence not integral.
constexpr long kLargestNumber = 1'000'000'000L;

// One parsed value; only the fields of its kind are filled. offset is the byte of its first
// character, used for the line in messages.
struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::size_t offset = 0;
  bool integral = false;  // a number without fraction or exponent, within range
  long number = 0;
  std::string text;
  // An array's numbers are kept apart from its other items, compactly: a
  // long matrix would otherwise cost a whole value per entry.
  std::vector<JsonValue> items;
  std::vector<long> numbers;
  // Stays true for an array without numbers, so an empty row passes as integral.
  bool numbersIntegral = true;
  // An object's members, names and values apart (a pair with the value
  // type itself, still incomplete here, is not portable).
  std::vector<std::string> memberNames;
  std::vector<JsonValue> memberValues;

  // True for any array without non-number items, including [] and an array of numbers only.
  bool isNumberList() const { return kind == Kind::Array && items.empty(); }

  // A linear search; with duplicate names the first member wins. On a value that is no object it
  // finds nothing, which readDocument relies on for a top-level list.
  const JsonValue* member(std::string_view name) const {
    for (std::size_t i = 0; i < memberNames.size(); ++i)
      if (memberNames[i] == name) return &memberValues[i];
    return nullptr;
  }
};

struct JsonError {
  std::size_t offset = 0;
  std::string reason;
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = parseValue(0);
    if (!value) return std::nullopt;
    skipBlanks();
    if (at_ != text_.size()) return fail("text after the JSON document");
    return value;
  }

  const JsonError& error() const { return error_; }

 private:
  // Only the first failure is kept, so callers unwinding after it cannot overwrite its offset and
  // reason; returning nullopt lets callers write "return fail(...)".
  std::nullopt_t fail(const std::string& reason) {
    if (error_.reason.empty()) error_ = {at_, reason};
    return std::nullopt;
  }

  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // Skips blanks first, unlike takeWord, which relies on parseValue having skipped them.
  bool take(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // substr clamps at the end of the text, so a word cut short by the end simply does not match.
  bool takeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Each nested array or object adds one to depth; the top value is at 0, and a value at depth 65
  // fails.
  std::optional<JsonValue> parseValue(int depth) {
    if (depth > kMaxDepth) return fail("JSON nested deeper than " + std::to_string(kMaxDepth));
    skipBlanks();
    if (at_ == text_.size()) return fail("the JSON document ends early");
    JsonValue value;
    value.offset = at_;
    const char c = text_[at_];
    if (c == '{') return parseObject(std::move(value), depth);
    if (c == '[') return parseArray(std::move(value), depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      if (!parseString(value.text)) return std::nullopt;
      return value;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(std::move(value));
    // Only the kind is recorded; the value of a boolean is not kept.
    if (takeWord("true") || takeWord("false")) {
      value.kind = JsonValue::Kind::Boolean;
      return value;
    }
    if (takeWord("null")) return value;
    return fail(std::string("'") + c + "' where a JSON value was due");
  }

  // Entered with at_ on '{'. Members are kept in order, duplicates included.
  std::optional<JsonValue> parseObject(JsonValue value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++at_;
    if (take('}')) return value;
    do {
      skipBlanks();
      std::string key;
      if (at_ == text_.size() || text_[at_] != '"') return fail("an object key must be a string");
      if (!parseString(key)) return std::nullopt;
      if (!take(':')) return fail("':' missing after an object key");
      std::optional<JsonValue> member = parseValue(depth + 1);
      if (!member) return std::nullopt;
      value.memberNames.push_back(std::move(key));
      value.memberValues.push_back(std::move(*member));
    } while (take(','));
    if (!take('}')) return fail("',' or '}' missing in an object");
    return value;
  }

  // Entered with at_ on '['.
  std::optional<JsonValue> parseArray(JsonValue value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++at_;
    if (take(']')) return value;
    std::size_t rows = 0;
    do {
      std::optional<JsonValue> item = parseValue(depth + 1);
      if (!item) return std::nullopt;
      if (item->kind == JsonValue::Kind::Number) {
        value.numbers.push_back(item->number);
        value.numbersIntegral = value.numbersIntegral && item->integral;
        // In a do-while, continue jumps to the condition, so take(',') still runs after a number
        // item.
        continue;
      }
      // Only number-list items count as rows, so parsing stops early once an array holds more rows
      // than any code may have; objects and other items are not counted.
      if (item->isNumberList() && ++rows > static_cast<std::size_t>(kMaxGivenLength))
        return fail("a matrix of more than " + std::to_string(kMaxGivenLength) + " rows");
      value.items.push_back(std::move(*item));
    } while (take(','));
    if (!take(']')) return fail("',' or ']' missing in a list");
    return value;
  }

  // Escapes are kept as they stand: no name the reader looks for has one.
  bool parseString(std::string& out) {
    // Entered on the opening quote. A backslash is copied together with the character after it, so
    // an escaped quote does not end the string: "a\"b" yields the four characters a\"b without
    // decoding.
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') out += text_[at_++];
      if (at_ < text_.size()) out += text_[at_++];
    }
    if (at_ == text_.size()) {
      fail("a string that does not end");
      return false;
    }
    ++at_;
    return true;
  }

  // The integer part is read digit by digit into magnitude; the sign is applied at the end.
  std::optional<JsonValue> parseNumber(JsonValue value) {
    value.kind = JsonValue::Kind::Number;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    bool inRange = true;
    long magnitude = 0;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (magnitude > kLargestNumber) inRange = false;
      if (inRange) magnitude = magnitude * 10 + (text_[at_] - '0');
      ++at_;
    }
    if (at_ == digits) return fail("a '-' without digits");
    bool fraction = false;
    // Any run of '.', 'e', 'E', '+', '-' or digits after the integer part is consumed unchecked
    // and marks the number as not integral: "1.0" and "1e0" give number 1 with integral false.
    while (at_ < text_.size() &&
           (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' ||
            text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9'))) {
      fraction = true;
      ++at_;
    }
    value.integral = inRange && !fraction;
    value.number = negative ? -magnitude : magnitude;
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  JsonError error_;
};

// Turns a parsed document into matrices and collects problems with their lines; take() hands over
// the result once reading is done.
class CodeObjects {
 public:
  CodeObjects(std::string_view text, int defaultQ) : lines_(text), defaultQ_(defaultQ) {}

  // A document with a "codes" member is read as a list of codes; otherwise a top-level list is a
  // list of codes, and anything else is read as one code.
  void readDocument(const JsonValue& document) {
    if (const JsonValue* codes = document.member("codes")) {
      // A "codes" that is not a list is one problem, and no code of the document is read.
      if (codes->kind != JsonValue::Kind::Array) return problem(*codes, "\"codes\" is not a list");
      for (const JsonValue& code : codes->items) readCode(code);
    } else if (document.kind == JsonValue::Kind::Array) {
      for (const JsonValue& code : document.items) readCode(code);
    } else {
      readCode(document);
    }
  }

  void problem(const JsonValue& where, const std::string& reason) {
    result_.problems.push_back({lines_.lineOf(where.offset), reason});
  }
  void problemAt(std::size_t offset, const std::string& reason) {
    result_.problems.push_back({lines_.lineOf(offset), reason});
  }

  GivenMatrices take() { return std::move(result_); }

 private:
  // The value of an optional integer member; false after a problem.
  bool integerMember(const JsonValue& code, const char* name, std::optional<long>& out) {
    // An absent member is no problem: the function returns true and leaves out empty. A fraction
    // or an out-of-range number counts as not whole.
    const JsonValue* value = code.member(name);
    if (value == nullptr) return true;
    if (value->kind != JsonValue::Kind::Number || !value->integral) {
      problem(*value, std::string("\"") + name + "\" is not a whole number");
      return false;
    }
    out = value->number;
    return true;
  }

  bool readRows(const JsonValue& rows, GivenMatrix& matrix) {
    if (rows.kind != JsonValue::Kind::Array) {
      problem(rows, "\"rows\" is not a list of rows");
      return false;
    }
    // Non-empty numbers means a flat list like [1, 0, 1], one row instead of a list of rows.
    if (!rows.numbers.empty()) {
      problem(rows, "\"rows\" is a list of numbers, not of rows");
      return false;
    }
    for (const JsonValue& row : rows.items) {
      if (!row.isNumberList()) {
        problem(row, "a row is not a list of entries");
        return false;
      }
      if (!row.numbersIntegral) {
        problem(row, "an entry is not a whole number 0..q-1");
        return false;
      }
      // Entries are clamped to -1..1000 before the conversion to int, so a huge value cannot
      // overflow and matrixRefusal still reports it as outside 0..q-1: -7 becomes -1, 5000000
      // becomes 1000.
      std::vector<int> entries;
      // Far outside the field is as wrong as just outside it.
      for (long entry : row.numbers)
        entries.push_back(static_cast<int>(std::max(-1L, std::min(entry, 1000L))));
      matrix.rows.push_back(std::move(entries));
    }
    return true;
  }

  void readCode(const JsonValue& code) {
    if (code.kind != JsonValue::Kind::Object) return problem(code, "a code is not a JSON object");
    const JsonValue* rows = code.member("rows");
    if (rows == nullptr) return problem(code, "a code without \"rows\"");
    std::optional<long> q, length, dimension;
    if (!integerMember(code, "q", q) || !integerMember(code, "length", length) ||
        !integerMember(code, "dimension", dimension))
      return;
    GivenMatrix matrix;
    matrix.line = lines_.lineOf(code.offset);
    // Without "q" the default applies, which may be kFieldUnknown; a larger q is cut to 1000 so
    // the int conversion holds, and is refused later as an unsupported field.
    matrix.q = q ? static_cast<int>(std::min(*q, 1000L)) : defaultQ_;
    if (!readRows(*rows, matrix)) return;
    const long rowCount = static_cast<long>(matrix.rows.size());
    // A stated "dimension" or "length" that does not fit the rows drops the whole code with one
    // problem; every row is checked against "length", and the first mismatch stops.
    if (dimension && *dimension != rowCount)
      return problem(code, "\"dimension\" " + std::to_string(*dimension) + " but " +
                               std::to_string(rowCount) + " rows");
    for (const auto& row : matrix.rows)
      if (length && *length != static_cast<long>(row.size()))
        return problem(code, "\"length\" " + std::to_string(*length) + " but a row of " +
                                 std::to_string(row.size()) + " entries");
    result_.matrices.push_back(std::move(matrix));
  }

  LineIndex lines_;
  int defaultQ_;
  GivenMatrices result_;
};

}  // namespace

// The CodeObjects is built before parsing so that its LineIndex can also place a syntax error on
// its line.
GivenMatrices parseJsonMatrices(std::string_view text, int defaultQ) {
  CodeObjects codes(text, defaultQ);
  JsonParser parser(text);
  const std::optional<JsonValue> document = parser.document();
  if (!document) {
    codes.problemAt(parser.error().offset, "not valid JSON: " + parser.error().reason);
    return codes.take();
  }
  codes.readDocument(*document);
  return codes.take();
}

}  // namespace tessera::referee
