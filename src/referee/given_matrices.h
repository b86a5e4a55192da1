// Generator matrices as a user hands them in: read from files in the
// formats of other systems, before they are checked to be codes. Every
// reader turns its syntax into element numbers (0..q-1, for q = 4 with
// 2 = w and 3 = w^2 as everywhere in the program) and leaves the checks
// that all formats share (field, shape, entries, rank) to the caller.
#pragma once

#include <string>
#include <vector>

#include "referee/code_records.h"

namespace tessera::referee {

// The field of a matrix that names none (a plain integer matrix, a JSON
// code without "q"), or 0 when there is no default.
inline constexpr int kFieldUnknown = 0;

// Entries are element numbers, or any value >= q for an entry that is no
// element of the field (the caller reports it).
struct GivenMatrix {
  int line = 0;  // where the matrix starts, counted from 1
  int q = kFieldUnknown;
  std::vector<std::vector<int>> rows;
};

struct GivenMatrices {
  std::vector<GivenMatrix> matrices;
  std::vector<FileProblem> problems;
};

// The most entries a row may have, and the most rows a matrix: beyond them
// a matrix is no code the program can handle, and reading stops early.
inline constexpr int kMaxGivenLength = kMaxRecordLength;

// The line (from 1) of byte `offset` of a text, for messages.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  int lineOf(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_;
};

}  // namespace tessera::referee
