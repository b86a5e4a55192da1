/*
 * Sets the empty result prefix, the data directory path with its separator and the settings path
 * below it, and creates the directory, ignoring any error.
 */
#include "control/data_directory.h"

#include <filesystem>
#include <system_error>

std::string resultPrefix;
std::string dataDirectory;
std::string settingsPath;

void prepareDataDirectory() {
  resultPrefix.clear();
  dataDirectory = std::string(kDataDirectoryName) + "/";
  std::error_code ignored;
  std::filesystem::create_directory(kDataDirectoryName, ignored);
  settingsPath = dataDirectory + "settings";
}
