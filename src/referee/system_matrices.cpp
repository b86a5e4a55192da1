#include "referee/system_matrices.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "referee/finite_field.h"

namespace tessera::referee {

namespace {

// Rows in matrices in lists of matrices: anything deeper is no input of ours.
constexpr int kMaxListDepth = 8;
constexpr long kLargestNumber = 1'000'000'000L;
constexpr int kQuaternary = 4;

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Comments blanked out, so that offsets and line numbers stay: "#" in GAP
// and Sage, "//" and "/* */" in Magma; quoted strings are kept.
std::string withoutComments(std::string_view text, AlgebraSystem system) {
  std::string out(text);
  char quote = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    if (quote != 0) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || (c == '\'' && system == AlgebraSystem::Sage)) {
      quote = c;
    } else if (system == AlgebraSystem::Magma ? c == '/' && next == '/' : c == '#') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (system == AlgebraSystem::Magma && c == '/' && next == '*') {
      for (; i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/'); ++i)
        if (out[i] != '\n') out[i] = ' ';
      if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
      ++i;
    }
  }
  return out;
}

// Reads from a position in a text; every read leaves the position after
// what it took, or where it was when it took nothing.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(text_[at_])) ++at_;
  }
  bool take(char c) {
    skipBlanks();
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool takeWord(std::string_view word) {
    skipBlanks();
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  std::optional<long> number() {
    skipBlanks();
    const std::size_t start = at_;
    long value = 0;
    while (!atEnd() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = std::min(value * 10 + (text_[at_] - '0'), kLargestNumber);
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return value;
  }
  std::string_view name() {
    skipBlanks();
    const std::size_t start = at_;
    while (!atEnd() && isNameCharacter(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  // q or p^e, as GAP, Magma and Sage write field sizes.
  std::optional<int> fieldSize() {
    const std::optional<long> base = number();
    if (!base) return std::nullopt;
    long size = *base;
    if (take('^')) {
      const std::optional<long> power = number();
      if (!power) return std::nullopt;
      size = 1;
      for (long i = 0; i < *power && size <= kLargestNumber; ++i) size *= *base;
    }
    return static_cast<int>(std::min(size, kLargestNumber));
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

// The places where the text names a field: GF(q), or a name given to a
// field earlier; and the names given to the generator of GF(4).
struct FieldMention {
  std::size_t offset;
  int q;
};

class FieldNames {
 public:
  explicit FieldNames(std::string_view text) : text_(text) {
    generators_ = {"w", "z2"};
    for (std::size_t at = text.find("GF("); at != std::string_view::npos;
         at = text.find("GF(", at + 1)) {
      if (at > 0 && isNameCharacter(text[at - 1])) continue;
      Cursor cursor(text, at + 3);
      const std::optional<int> q = cursor.fieldSize();
      if (!q) continue;
      mentions_.push_back({at, *q});
      readGeneratorName(cursor);
      readDefinition(at, *q);
    }
    for (const auto& [name, q] : aliases_) addUses(name, q);
    std::sort(mentions_.begin(), mentions_.end(),
              [](const FieldMention& a, const FieldMention& b) { return a.offset < b.offset; });
  }

  // The last field named in [from, to), or 0.
  int lastNamedIn(std::size_t from, std::size_t to) const {
    int q = kFieldUnknown;
    for (const FieldMention& mention : mentions_)
      if (mention.offset >= from && mention.offset < to) q = mention.q;
    return q;
  }
  bool isGenerator(std::string_view name) const {
    return std::find(generators_.begin(), generators_.end(), name) != generators_.end();
  }

 private:
  // Sage: GF(4, 'w') or GF(4, name='w').
  void readGeneratorName(Cursor& cursor) {
    if (!cursor.take(',')) return;
    const std::size_t start = cursor.at();
    if (cursor.name() == "name" && !cursor.take('=')) return;
    if (cursor.at() != start && cursor.peek() != '\'' && cursor.peek() != '"') return;
    cursor.skipBlanks();
    const char quote = cursor.peek();
    if (quote != '\'' && quote != '"') return;
    const std::size_t nameStart = cursor.at() + 1;
    const std::size_t end = text_.find(quote, nameStart);
    if (end != std::string_view::npos)
      generators_.emplace_back(text_.substr(nameStart, end - nameStart));
  }

  // "F = GF(q", "F := GF(q" or Magma's "F<w> := GF(q": F names the field.
  void readDefinition(std::size_t at, int q) {
    std::size_t i = at;
    auto skipBack = [&] {
      while (i > 0 && isBlank(text_[i - 1])) --i;
    };
    skipBack();
    if (i == 0 || text_[i - 1] != '=') return;
    --i;
    if (i > 0 && text_[i - 1] == ':') --i;
    skipBack();
    if (i > 0 && text_[i - 1] == '>') {
      const std::size_t close = i - 1;
      const std::size_t open = text_.rfind('<', close);
      if (open == std::string_view::npos) return;
      generators_.emplace_back(trimmed(text_.substr(open + 1, close - open - 1)));
      i = open;
      skipBack();
    }
    const std::size_t end = i;
    while (i > 0 && isNameCharacter(text_[i - 1])) --i;
    if (i < end) aliases_[std::string(text_.substr(i, end - i))] = q;
  }

  void addUses(const std::string& name, int q) {
    for (std::size_t at = text_.find(name); at != std::string_view::npos;
         at = text_.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      if ((at > 0 && isNameCharacter(text_[at - 1])) ||
          (end < text_.size() && isNameCharacter(text_[end])))
        continue;
      mentions_.push_back({at, q});
    }
  }

  std::string_view text_;
  std::vector<FieldMention> mentions_;
  std::map<std::string, int> aliases_;
  std::vector<std::string> generators_;
};

// A list as written: entries are kept as text until the field is known
// (a view of the text each, so that a long list costs little memory).
struct ListNode {
  std::size_t offset = 0;
  std::string_view suffix;  // GAP: "*Z(q)^0" after a list in a list
  std::vector<ListNode> lists;
  std::vector<std::string_view> entries;

  bool isRow() const { return lists.empty(); }
  bool isMatrix() const {
    return !lists.empty() &&
           std::all_of(lists.begin(), lists.end(), [](const ListNode& l) { return l.isRow(); });
  }
};

struct ListError {
  std::size_t offset = 0;
  std::string reason;
};

class ListParser {
 public:
  explicit ListParser(std::string_view text) : text_(text) {}

  // The list that starts with the '[' at `at`; `end` is then just after it.
  std::optional<ListNode> parse(std::size_t at, std::size_t& end) {
    at_ = at;
    std::optional<ListNode> node = parseList(0);
    end = at_;
    return node;
  }
  const ListError& error() const { return error_; }

 private:
  std::nullopt_t fail(const std::string& reason) {
    error_ = {at_, reason};
    return std::nullopt;
  }
  void skipBlanks() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
  }

  // Lists of matrices may be long; rows and matrices are bounded by the
  // largest length, beyond which no code is read anyway.
  std::optional<ListNode> parseList(int depth) {
    if (depth > kMaxListDepth) return fail("lists nested too deeply for a matrix");
    ListNode node;
    node.offset = at_;
    ++at_;
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return node;
    }
    while (true) {
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == '[') {
        std::optional<ListNode> list = parseList(depth + 1);
        if (!list) return std::nullopt;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == '*') {
          const std::optional<std::string_view> suffix = parseEntry();
          if (!suffix) return std::nullopt;
          list->suffix = *suffix;
        }
        if (node.lists.size() == kMaxGivenLength && list->isRow())
          return fail("a matrix of more than " + std::to_string(kMaxGivenLength) + " rows");
        node.lists.push_back(std::move(*list));
      } else {
        const std::optional<std::string_view> entry = parseEntry();
        if (!entry) return std::nullopt;
        if (node.entries.size() == kMaxGivenLength)
          return fail("a row of more than " + std::to_string(kMaxGivenLength) + " entries");
        node.entries.push_back(*entry);
      }
      if (!node.lists.empty() && !node.entries.empty())
        return fail("a list that mixes entries and lists");
      skipBlanks();
      if (at_ == text_.size()) return fail("a list that does not end");
      if (text_[at_] == ']') break;
      if (text_[at_] != ',') return fail("',' or ']' missing in a list");
      ++at_;
    }
    ++at_;
    return node;
  }

  std::optional<std::string_view> parseEntry() {
    const std::size_t start = at_;
    int parentheses = 0;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '[') return fail("a list inside an entry");
      if (c == '(') ++parentheses;
      if (c == ')' && --parentheses < 0) return fail("a ')' without its '('");
      if (parentheses == 0 && (c == ',' || c == ']')) break;
    }
    if (at_ == text_.size()) return fail("a list that does not end");
    const std::string_view entry = trimmed(text_.substr(start, at_ - start));
    if (entry.empty()) return fail("an empty entry");
    return entry;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  ListError error_;
};

// A matrix found in the text, its entries still as written.
struct WrittenMatrix {
  std::size_t offset = 0;
  int q = kFieldUnknown;           // named in the text
  int entryField = kFieldUnknown;  // GAP: the largest field of the entries of its list
  std::vector<const ListNode*> rows;
};

Element integerElement(int q, long value) {
  const long characteristic = q == kQuaternary ? 2 : q;
  return static_cast<Element>(((value % characteristic) + characteristic) % characteristic);
}

// GAP: [-][c*]Z(p)[^e], 0*Z(p), or an integer; Z(2) elements lie in GF(4).
// The field named by the Z, or 0 for an integer.
int gapEntryField(std::string_view entry) {
  const std::size_t z = entry.find("Z(");
  if (z == std::string_view::npos) return kFieldUnknown;
  Cursor cursor(entry, z + 2);
  return cursor.fieldSize().value_or(kFieldUnknown);
}

std::optional<Element> gapEntry(const FiniteField& field, std::string_view entry) {
  Cursor cursor(entry, 0);
  const bool negative = cursor.take('-');
  long coefficient = 1;
  if (const std::optional<long> number = cursor.number()) {
    coefficient = *number;
    cursor.skipBlanks();
    if (cursor.atEnd()) {
      const Element value = integerElement(field.order(), coefficient);
      return negative ? field.neg(value) : value;
    }
    if (!cursor.take('*')) return std::nullopt;
  }
  if (!cursor.takeWord("Z(")) return std::nullopt;
  const std::optional<int> zField = cursor.fieldSize();
  if (!zField || !cursor.take(')')) return std::nullopt;
  long exponent = 1;
  if (cursor.take('^')) {
    const std::optional<long> e = cursor.number();
    if (!e) return std::nullopt;
    exponent = *e;
  }
  cursor.skipBlanks();
  if (!cursor.atEnd()) return std::nullopt;
  Element value;
  if (*zField == field.order()) {
    value = field.power(static_cast<int>(exponent % (field.order() - 1)));
  } else if (*zField == 2 && field.order() == kQuaternary) {
    value = 1;
  } else {
    return static_cast<Element>(field.order());  // not in this field
  }
  value = field.mul(value, integerElement(field.order(), coefficient));
  return negative ? field.neg(value) : value;
}

// Sage and Magma: a sum of terms [c*]x, x an integer or the generator of
// GF(4) with an optional power (^e, or **e in Sage).
std::optional<Element> sumEntry(const FiniteField& field, const FieldNames& names,
                                std::string_view entry) {
  Cursor cursor(entry, 0);
  Element sum = 0;
  bool first = true;
  while (true) {
    cursor.skipBlanks();
    if (cursor.atEnd()) return first ? std::nullopt : std::optional<Element>(sum);
    bool negative = false;
    if (cursor.take('-')) {
      negative = true;
    } else if (!first && !cursor.take('+')) {
      return std::nullopt;
    }
    first = false;
    Element term = 1;
    if (const std::optional<long> number = cursor.number()) {
      term = integerElement(field.order(), *number);
      if (!cursor.take('*')) {
        sum = field.add(sum, negative ? field.neg(term) : term);
        continue;
      }
    }
    const std::string_view name = cursor.name();
    if (field.order() != kQuaternary || !names.isGenerator(name)) return std::nullopt;
    long exponent = 1;
    if (cursor.takeWord("**") || cursor.take('^')) {
      const std::optional<long> e = cursor.number();
      if (!e) return std::nullopt;
      exponent = *e;
    }
    term = field.mul(term, field.power(static_cast<int>(exponent % 3)));
    sum = field.add(sum, negative ? field.neg(term) : term);
  }
}

class SystemReader {
 public:
  SystemReader(std::string_view original, AlgebraSystem system, int defaultQ)
      : text_(withoutComments(original, system)),
        lines_(text_),
        system_(system),
        defaultQ_(defaultQ),
        names_(text_),
        lists_(text_) {}

  GivenMatrices run() {
    const std::string_view text = text_;
    std::size_t previousEnd = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (system_ == AlgebraSystem::Magma && startsMagmaCode(at)) {
        at = readMagmaCode(at) - 1;
        previousEnd = at + 1;
        continue;
      }
      if (text[at] != '[' || !startsListOfLists(at)) continue;
      std::size_t end = at;
      std::optional<ListNode> node = lists_.parse(at, end);
      if (!node) {
        problem(lists_.error().offset, lists_.error().reason);
        at = matchingBracket(at);
        continue;
      }
      nodes_.push_back(std::move(*node));
      const bool gap = system_ == AlgebraSystem::Gap;
      const int named = gap ? gapFieldAfter(end) : names_.lastNamedIn(previousEnd, at);
      collect(nodes_.back(), named, gap ? largestEntryField(nodes_.back()) : kFieldUnknown);
      previousEnd = end;
      at = end - 1;
    }
    for (const WrittenMatrix& matrix : written_) convert(matrix);
    std::stable_sort(result_.problems.begin(), result_.problems.end(),
                     [](const FileProblem& a, const FileProblem& b) { return a.line < b.line; });
    return std::move(result_);
  }

 private:
  void problem(std::size_t offset, const std::string& reason) {
    result_.problems.push_back({lines_.lineOf(offset), reason});
  }

  bool startsListOfLists(std::size_t at) const {
    Cursor cursor(text_, at + 1);
    return cursor.take('[');
  }

  // After an unreadable list: the position of its closing bracket, so
  // that its inner lists are not read again one by one.
  std::size_t matchingBracket(std::size_t at) const {
    int depth = 0;
    for (std::size_t i = at; i < text_.size(); ++i) {
      if (text_[i] == '[') ++depth;
      if (text_[i] == ']' && --depth == 0) return i;
    }
    return text_.size();
  }

  // GAP: [[...]]*Z(q)^0 and then ", GF(q)" name the field.
  int gapFieldAfter(std::size_t end) const {
    Cursor cursor(text_, end);
    int q = multiplierField(cursor);
    if (cursor.take(',') && cursor.takeWord("GF(")) q = cursor.fieldSize().value_or(q);
    return q;
  }

  // "*Z(q)^0" or "*One(GF(q))", or 0 with nothing taken.
  static int multiplierField(Cursor& cursor) {
    int q = kFieldUnknown;
    if (cursor.take('*')) {
      if (cursor.takeWord("Z(")) {
        q = cursor.fieldSize().value_or(kFieldUnknown);
        cursor.take(')');
        if (cursor.take('^')) cursor.number();
      } else if (cursor.takeWord("One(GF(")) {
        q = cursor.fieldSize().value_or(kFieldUnknown);
        cursor.take(')');
        cursor.take(')');
      }
    }
    return q;
  }

  // GAP prints a GF(4) matrix whose entries lie in GF(2) with Z(2) alone:
  // the matrices of one list are taken over the largest field among them.
  static int largestEntryField(const ListNode& node) {
    int q = kFieldUnknown;
    for (std::string_view entry : node.entries) q = std::max(q, gapEntryField(entry));
    for (const ListNode& list : node.lists) q = std::max(q, largestEntryField(list));
    return q;
  }

  // A matrix, or a list of them (the field named for the whole list).
  void collect(const ListNode& node, int named, int entryField) {
    Cursor suffix(node.suffix, 0);
    const int own = multiplierField(suffix);
    const int q = own != kFieldUnknown ? own : named;
    if (node.isMatrix()) {
      WrittenMatrix matrix{node.offset, q, entryField, {}};
      for (const ListNode& row : node.lists) matrix.rows.push_back(&row);
      written_.push_back(std::move(matrix));
      return;
    }
    for (const ListNode& child : node.lists) {
      if (child.isRow()) {
        problem(node.offset, "a list of neither rows nor matrices");
        return;
      }
    }
    for (const ListNode& child : node.lists) collect(child, q, entryField);
  }

  bool startsMagmaCode(std::size_t at) const {
    return text_.compare(at, 11, "LinearCode<") == 0 &&
           (at == 0 || !isNameCharacter(text_[at - 1]));
  }

  // LinearCode<F, n | row, row, ...>: returns the position after it.
  std::size_t readMagmaCode(std::size_t at) {
    const std::size_t bar = text_.find('|', at);
    const std::size_t comma = text_.find(',', at);
    if (bar == std::string::npos || comma == std::string::npos || comma > bar) {
      problem(at, "LinearCode< without \"F, n | rows>\"");
      return at + 11;
    }
    const int q = names_.lastNamedIn(at + 11, comma);
    ListNode matrix;
    matrix.offset = at;
    Cursor cursor(text_, bar + 1);
    do {
      cursor.skipBlanks();
      if (cursor.peek() != '[') break;
      std::size_t end = cursor.at();
      std::optional<ListNode> row = lists_.parse(cursor.at(), end);
      if (!row || !row->isRow()) {
        problem(row ? cursor.at() : lists_.error().offset,
                row ? "a row of LinearCode< is not a list of entries" : lists_.error().reason);
        return row ? end : matchingBracket(cursor.at()) + 1;
      }
      if (matrix.lists.size() == kMaxGivenLength) {
        problem(at, "a matrix of more than " + std::to_string(kMaxGivenLength) + " rows");
        return end;
      }
      matrix.lists.push_back(std::move(*row));
      cursor = Cursor(text_, end);
    } while (cursor.take(','));
    if (!cursor.take('>') || matrix.lists.empty()) {
      problem(at, "LinearCode< whose rows do not end with '>'");
      return cursor.at() + 1;
    }
    nodes_.push_back(std::move(matrix));
    collect(nodes_.back(), q, kFieldUnknown);
    return cursor.at();
  }

  // The field: named in the text, else the one given by the user, else
  // (GAP) the largest of the Z(q) entries of the matrix's list.
  int fieldOf(const WrittenMatrix& matrix) const {
    if (matrix.q != kFieldUnknown) return matrix.q;
    return defaultQ_ != kFieldUnknown ? defaultQ_ : matrix.entryField;
  }

  void convert(const WrittenMatrix& written) {
    GivenMatrix matrix;
    matrix.line = lines_.lineOf(written.offset);
    matrix.q = fieldOf(written);
    if (!FiniteField::isSupported(matrix.q)) {
      result_.matrices.push_back(std::move(matrix));  // the caller names the field problem
      return;
    }
    const FiniteField field(matrix.q);
    for (const ListNode* row : written.rows) {
      std::vector<int> entries;
      for (std::string_view entry : row->entries) {
        const std::optional<Element> value =
            system_ == AlgebraSystem::Gap ? gapEntry(field, entry) : sumEntry(field, names_, entry);
        if (!value) {
          problem(static_cast<std::size_t>(entry.data() - text_.data()),
                  "\"" + std::string(entry.substr(0, 40)) + "\" is no element of GF(" +
                      std::to_string(matrix.q) + ")");
          return;
        }
        entries.push_back(*value);
      }
      matrix.rows.push_back(std::move(entries));
    }
    result_.matrices.push_back(std::move(matrix));
  }

  const std::string text_;
  LineIndex lines_;
  AlgebraSystem system_;
  int defaultQ_;
  FieldNames names_;
  ListParser lists_;
  std::deque<ListNode> nodes_;  // the matrices point into these
  std::vector<WrittenMatrix> written_;
  GivenMatrices result_;
};

}  // namespace

GivenMatrices parseSystemMatrices(std::string_view text, AlgebraSystem system, int defaultQ) {
  return SystemReader(text, system, defaultQ).run();
}

}  // namespace tessera::referee
