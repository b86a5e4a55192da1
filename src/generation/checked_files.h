// Opening, closing and copying the run's files with every failure reported
// through the run's failure record instead of being passed over.
#pragma once

#include <cstdio>
#include <string>

class RunFailure;

// Why the last operation on `file` went wrong: the system's reason, or the end
// of the file when a read came up short.
const char* streamFailureReason(std::FILE* file);

// fopen that reports a failure; nullptr then.
std::FILE* openFileChecked(RunFailure& failure, const std::string& path, const char* mode);
// Reports a stream that has seen a write error.
bool checkStream(RunFailure& failure, std::FILE* file, const std::string& path);
// Closes `file` (when open), reports a failed close or an earlier stream
// error, and leaves the pointer null. A null file is no failure.
bool closeFileChecked(RunFailure& failure, std::FILE*& file, const std::string& path);
// Copies `from` byte for byte into a new `to`.
bool copyFileChecked(RunFailure& failure, const std::string& from, const std::string& to);
