// Where the program keeps its files: result files go to the working
// directory, settings and working files to the data directory below it.
#pragma once

#include <string>

inline constexpr const char* kDataDirectoryName = "RES_DIR";

// Prefix of the result file names (empty: the working directory).
extern std::string resultPrefix;
// The data directory with its trailing separator, e.g. "RES_DIR/".
extern std::string dataDirectory;
extern std::string settingsPath;

// Sets the three paths and creates the data directory. A failure (the
// directory exists, or cannot be made) is ignored: opening the settings file
// reports what matters.
void prepareDataDirectory();
