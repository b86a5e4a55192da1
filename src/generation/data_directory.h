// Where a run keeps its working files (the split records of every dimension
// and the code store): the data directory inside the directory the result
// files go to.
#pragma once

#include <string>

namespace tessera {

inline constexpr const char* kDataDirectoryName = "RES_DIR";

// Creates the data directory below `resultPrefix` (a directory with its
// separator, or empty for the working directory) and returns its path with
// the trailing separator, e.g. "RES_DIR/". A failure (the directory exists,
// or cannot be made) is ignored: opening the first working file reports
// what matters.
std::string makeDataDirectory(const std::string& resultPrefix);

}  // namespace tessera
