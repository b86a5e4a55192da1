/*
 * Creates the data directory below the result prefix, ignoring any error, and returns its path
 * with a trailing "/".
 */
#include "generation/data_directory.h"

#include <filesystem>
#include <system_error>

namespace tessera {

std::string makeDataDirectory(const std::string& resultPrefix) {
  std::error_code ignored;
  std::filesystem::create_directory(resultPrefix + kDataDirectoryName, ignored);
  return resultPrefix + kDataDirectoryName + "/";
}

}  // namespace tessera
