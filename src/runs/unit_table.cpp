/*
 * Keeps the table of units of a split run: one block for each list of children at the split
 * dimension that holds a parent, with the rows above the split stored as digits and the list's
 * records stored as the text SplitRecordList writes. TopOfRun collects blocks while the top is
 * searched, groupUnits numbers each block's units, and formatUnitTable and parseUnitTable write
 * the table and read it back. loadUnitTable checks the file against the size and SHA-256 in the
 * top's completion record before it parses it. unitStartOf turns one unit into the rows, children
 * and run of parents that a task resumes from.
 */
#include "runs/unit_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runs/part_files.h"
#include "runs/part_records.h"

namespace tessera {

namespace {

constexpr const char* kFirstLine = "tessera units of a split run";
constexpr const char* kLastLine = "end";
constexpr const char* kCodesPerUnitKey = "codes-per-unit";
// Records with this flag are the parents; a block's parent count is the number of such records.
constexpr int kParentFlag = 1;
// Some hundred bytes a unit: far beyond the tens of thousands of units a
// frontier run has, and still a bound on what a damaged file can make us read.
constexpr std::size_t kMaxTableBytes = std::size_t{1} << 30;

// open_memstream sets buffer and size only when the stream is flushed or closed, so the text is
// copied after fclose; the buffer is freed even when writing failed, and both failures are thrown
// as bad_alloc.
std::string recordTextOf(const SplitRecordList& list) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) throw std::bad_alloc();
  const bool written = list.write(&stream, 1);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  if (!written) throw std::bad_alloc();
  return text;
}

// The next line of `text` from `at`, without its newline; false at the end.
bool nextLine(const std::string& text, std::size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  const std::size_t end = text.find('\n', at);
  if (end == std::string::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

// Accepts only a "key value" line with a non-negative value and nothing after its digits.
bool readKeyed(const std::string& text, std::size_t& at, const char* key, long long& value) {
  std::string line;
  if (!nextLine(text, at, line)) return false;
  const std::string prefix = std::string(key) + " ";
  if (line.rfind(prefix, 0) != 0) return false;
  std::size_t used = 0;
  try {
    value = std::stoll(line.substr(prefix.size()), &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == line.size() - prefix.size() && value >= 0;
}

}  // namespace

void UnitTable::groupUnits(int codes) {
  // A count below 1 is taken as 1; each block's firstUnit becomes the number of units in all
  // blocks before it.
  codesPerUnit = std::max(codes, 1);
  int units = 0;
  for (UnitBlock& block : blocks) {
    block.firstUnit = units;
    units += unitsOf(block);
  }
}

// Finds the last block whose firstUnit is not above `unit`; `unit` must be at least the first
// block's firstUnit, so the table must hold a block.
const UnitBlock& UnitTable::blockOf(int unit) const {
  const auto after =
      std::upper_bound(blocks.begin(), blocks.end(), unit,
                       [](int wanted, const UnitBlock& block) { return wanted < block.firstUnit; });
  return *(after - 1);
}

std::string formatUnitTable(const UnitTable& table) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "split-dimension " + std::to_string(table.splitDimension) + "\n";
  text += "length " + std::to_string(table.length) + "\n";
  text += "blocks " + std::to_string(table.blocks.size()) + "\n";
  text += std::string(kCodesPerUnitKey) + " " + std::to_string(table.codesPerUnit) + "\n";
  for (const UnitBlock& block : table.blocks) {
    // The record text's byte count is written because that text need not end at a line break,
    // while the rows have a fixed size of (length + 1) * (split-dimension - 1) bytes.
    text += "block " + std::to_string(block.hRecordsBefore) + " " + std::to_string(block.parents) +
            " " + std::to_string(block.recordText.size()) + "\n";
    text += block.rowsText;
    text += block.recordText;
  }
  return text + kLastLine + "\n";
}

std::string parseUnitTable(const std::string& text, UnitTable& table) {
  std::size_t at = 0;
  std::string line;
  if (!nextLine(text, at, line) || line != kFirstLine) return "it does not start as a unit table";
  long long split = 0;
  long long length = 0;
  long long blocks = 0;
  if (!readKeyed(text, at, "split-dimension", split) || split < 1 || split > kMaxDimension ||
      !readKeyed(text, at, "length", length) || length < 1 || length >= kMaxPositions ||
      !readKeyed(text, at, "blocks", blocks))
    return "its head is malformed";
  long long codesPerUnit = 1;
  const std::size_t afterHead = at;
  if (!readKeyed(text, at, kCodesPerUnitKey, codesPerUnit)) {
    // The tables of earlier programs: a unit of one code, no line for it.
    at = afterHead;
    codesPerUnit = 1;
    // A line that starts with the key but does not read as a valid count is damage, not an older
    // table.
    if (text.compare(at, std::strlen(kCodesPerUnitKey), kCodesPerUnitKey) == 0)
      return "its head is malformed";
  }
  if (codesPerUnit < 1 || codesPerUnit > INT32_MAX) return "its head is malformed";
  UnitTable read;
  read.splitDimension = static_cast<int>(split);
  read.length = static_cast<int>(length);
  read.codesPerUnit = static_cast<int>(codesPerUnit);
  const std::size_t rowBytes = static_cast<std::size_t>(length) + 1;
  std::int64_t lastH = 0;
  int units = 0;
  for (long long b = 0; b < blocks; ++b) {
    long long h = 0, parents = 0, bytes = 0;
    // The block line must print back exactly as read, which rejects the signs, leading zeros and
    // extra spaces that sscanf accepts; h may not fall from one block to the next, and parents is
    // kept small enough that adding it to the units counted so far fits an int.
    if (!nextLine(text, at, line) ||
        std::sscanf(line.c_str(), "block %lld %lld %lld", &h, &parents, &bytes) != 3 ||
        line != "block " + std::to_string(h) + " " + std::to_string(parents) + " " +
                    std::to_string(bytes) ||
        h < lastH || parents < 1 || parents > INT32_MAX - units)
      return "its block " + std::to_string(b) + " is malformed";
    UnitBlock block;
    block.hRecordsBefore = h;
    block.parents = static_cast<int>(parents);
    block.firstUnit = units;
    const std::size_t rowsBytes = rowBytes * static_cast<std::size_t>(split - 1);
    // `at` never passes text.size(), so the subtraction cannot wrap; a negative byte count becomes
    // a huge size and fails here.
    if (text.size() - at < rowsBytes + static_cast<std::size_t>(bytes))
      return "its block " + std::to_string(b) + " is cut short";
    block.rowsText = text.substr(at, rowsBytes);
    at += rowsBytes;
    block.recordText = text.substr(at, static_cast<std::size_t>(bytes));
    at += static_cast<std::size_t>(bytes);
    lastH = h;
    // firstUnit is not stored in the file: it is rebuilt here as the units of all earlier blocks.
    units += read.unitsOf(block);
    read.blocks.push_back(std::move(block));
  }
  if (!nextLine(text, at, line) || line != kLastLine || at != text.size())
    return "it does not end where its blocks do";
  table = std::move(read);
  return "";
}

std::string unitStartOf(const UnitTable& table, int unit, int q, UnitStart& start) {
  const UnitBlock& block = table.blockOf(unit);
  const std::string which = "the block of unit " + std::to_string(unit);
  // Only the rows above the split are read; zeroing all kMaxRows of them
  // for every unit would cost more than reading the block.
  start.rows = std::make_unique_for_overwrite<std::int32_t[][kMaxPositions]>(kMaxRows);
  for (int r = 0; r < std::min(table.splitDimension, kMaxRows); ++r)
    std::fill(std::begin(start.rows[r]), std::end(start.rows[r]), 0);
  const std::size_t rowBytes = static_cast<std::size_t>(table.length) + 1;
  for (int r = 1; r < table.splitDimension; ++r) {
    const std::size_t first = rowBytes * static_cast<std::size_t>(r - 1);
    for (int c = 1; c <= table.length; ++c) {
      const char digit = block.rowsText[first + static_cast<std::size_t>(c - 1)];
      // Each cell must be one digit below q, written as childrenListed writes it.
      if (digit < '0' || digit >= '0' + q) return which + " holds a malformed row";
      start.rows[r][c] = digit - '0';
    }
    if (block.rowsText[first + rowBytes - 1] != '\n') return which + " holds a malformed row";
  }
  // fmemopen is given at least one byte because a zero size can be refused; the "r" mode leaves
  // the string unchanged despite the const_cast.
  std::FILE* stream = fmemopen(const_cast<char*>(block.recordText.data()),
                               std::max<std::size_t>(block.recordText.size(), 1), "r");
  if (stream == nullptr) return which + " cannot be read";
  const bool read = start.children.read(stream, q);
  std::fclose(stream);
  int parents = 0;
  for (std::size_t i = 0; i < start.children.size(); ++i)
    parents += start.children[i].flag == kParentFlag;
  // The parent count read back must equal the one on the block line, which ties the record text to
  // its header.
  if (!read || parents != block.parents) return which + " holds malformed records";
  // Each unit takes consecutive parents of its block: with codesPerUnit 8 and a block of 20
  // parents whose firstUnit is 5, unit 7 starts at parent (7 - 5) * 8 = 16 and takes min(8, 20 -
  // 16) = 4 parents.
  start.firstParent = (unit - block.firstUnit) * table.codesPerUnit;
  start.parentCount = std::min(table.codesPerUnit, block.parents - start.firstParent);
  return "";
}

// Blocks are listed only when splitDimension is below k; otherwise the table keeps its split
// dimension and length but gets no blocks.
TopOfRun::TopOfRun(int splitDimension, int k, int length) : listsUnits_(splitDimension < k) {
  table_.splitDimension = splitDimension;
  table_.length = length;
}

void TopOfRun::childrenListed(int dimension, const SplitRecordList& children,
                              const std::int32_t rows[][kMaxPositions],
                              std::int64_t hRecordsWritten) {
  if (dimension != table_.splitDimension || !listsUnits_) return;
  int parents = 0;
  for (std::size_t i = 0; i < children.size(); ++i) parents += children[i].flag == kParentFlag;
  // A list without parents gives no block, so every block has at least one parent, as
  // parseUnitTable requires.
  if (parents == 0) return;
  UnitBlock block;
  block.hRecordsBefore = hRecordsWritten;
  block.parents = parents;
  block.firstUnit = table_.unitCount();
  for (int r = 1; r < dimension; ++r) {
    // Each cell is written as the character '0' + value, the form unitStartOf reads back.
    for (int c = 1; c <= table_.length; ++c) block.rowsText += static_cast<char>('0' + rows[r][c]);
    block.rowsText += '\n';
  }
  block.recordText = recordTextOf(children);
  table_.blocks.push_back(std::move(block));
}

std::string loadUnitTable(const std::filesystem::path& topDirectory, const PromisedFile& promised,
                          UnitTable& table) {
  const std::filesystem::path path = topDirectory / kUnitTableName;
  // A negative promised size means the top's completion record lists no table of units.
  if (promised.size < 0) return "the completion record of the top promises no table of units";
  std::string text;
  std::string why;
  // A table has some kilobytes a block: each task reads it once, hashed as
  // it is read, not a second time from the text.
  std::string digest;
  switch (readSmallFile(path, kMaxTableBytes, text, why, &digest)) {
    case Opened::absent:
      return "the table of units " + path.string() + " is missing";
    case Opened::refused:
      return "the table of units " + why;
    case Opened::yes:
      break;
  }
  // Both the size and the digest must match the completion record before the text is parsed, so a
  // table replaced after the top completed is refused.
  if (static_cast<std::int64_t>(text.size()) != promised.size || digest != promised.sha256)
    return "the table of units " + path.string() +
           " is not the one the top completed (its size or SHA-256 digest differs from the "
           "completion record)";
  why = parseUnitTable(text, table);
  if (!why.empty()) return "the table of units " + path.string() + " is not valid: " + why;
  return "";
}

}  // namespace tessera
