// Codes handed in by a user for grouping into classes: generator matrices
// read from files in any format the program knows (its own result files,
// GAP, Magma, Sage, JSON and a plain text form), each checked to be a code
// the checker can handle: a supported field, rows of one length, entries
// in the field and full rank. A matrix of lower rank is refused rather
// than replaced by a basis of its row space: its stated dimension would be
// wrong, and the user should see that. Nothing is printed; every problem
// becomes one line naming its file and line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "referee/code_records.h"

namespace tessera::referee {

enum class InputFormat { Detect, Tessera, Gap, Magma, Sage, Json, Plain };

std::optional<InputFormat> inputFormatNamed(std::string_view name);

// Larger files are refused instead of read: a file's matrices are held in
// memory while it is read, at a few times its size at most.
inline constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t{64} << 20;

struct GivenCode {
  std::string file;
  int position = 0;   // the code's place in its file, from 1
  CodeRecord record;  // line: where the matrix starts; dimension: its number of rows
};

struct GivenProblem {
  std::string file;
  int line = 0;  // 0 when the problem concerns the file as a whole
  std::string reason;
};

struct GivenCodes {
  std::vector<GivenCode> codes;
  std::vector<GivenProblem> problems;
};

struct ReadOptions {
  InputFormat format = InputFormat::Detect;
  int defaultQ = 0;  // the field of matrices that name none; 0: none
};

// The format a text is written in, judged from its content.
InputFormat detectFormat(std::string_view text);

// Appends the codes and problems of one text or file.
void readGivenText(std::string_view text, const std::string& name, const ReadOptions& options,
                   GivenCodes& into);
void readGivenFile(const std::filesystem::path& path, const ReadOptions& options, GivenCodes& into);

}  // namespace tessera::referee
