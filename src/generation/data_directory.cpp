#include "generation/data_directory.h"

#include <filesystem>
#include <system_error>

std::string dataDirectory;

void useDataDirectory(const std::string& resultPrefix) {
  dataDirectory = resultPrefix + kDataDirectoryName + "/";
  std::error_code ignored;
  std::filesystem::create_directory(resultPrefix + kDataDirectoryName, ignored);
}
