#include "control/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "records/replaced_file.h"

namespace tessera {

namespace {

// Where an output replaces a file: the file itself, or the one a link names,
// so that the link stays a link. None for what is not a file to replace: a
// FIFO, a terminal or /dev/null takes the text as a stream.
std::optional<std::string> replaceableFileAt(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return path;
  if (status.type() == std::filesystem::file_type::regular) return path;
  if (status.type() != std::filesystem::file_type::symlink) return std::nullopt;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(target, error)) return std::nullopt;
  return target.string();
}

}  // namespace

std::string writeOutputFile(const std::string& path, const std::string& text) {
  if (const std::optional<std::string> file = replaceableFileAt(path)) {
    const ReplaceFailure failure = replaceFileWith(*file, text);
    return failure.failed() ? std::strerror(failure.error) : "";
  }
  errno = 0;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) return errno != 0 ? std::strerror(errno) : "write failed";
  return "";
}

}  // namespace tessera
