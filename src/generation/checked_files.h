// Opening, closing and copying the run's files with every failure reported
// through the run's failure record instead of being passed over.
#pragma once

#include <cstdio>
#include <string>

namespace tessera {

class RunFailure;

// Why the last operation on `file` went wrong: the system's reason, or the end
// of the file when a read came up short.
const char* streamFailureReason(std::FILE* file);

// fopen that reports a failure; nullptr then.
std::FILE* openFileChecked(RunFailure& failure, const std::string& path, const char* mode);
// Creates a new, empty file at `path` for writing, in place of the file
// there, without following a link at that name.
// The old file is unlinked rather than truncated: closing a file that was
// truncated makes the file system write it back at once, and the record
// files are rewritten for every parent.
std::FILE* createFileChecked(RunFailure& failure, const std::string& path);
// Flushes `file` and has the system write it to the disk, so that a rename
// that follows never publishes a name whose data a crash could still lose.
bool syncFileChecked(RunFailure& failure, std::FILE* file, const std::string& path);
// Makes the renames and creations in `directory` (empty: the working
// directory) durable.
bool syncDirectoryChecked(RunFailure& failure, const std::string& directory);
// Reports a stream that has seen a write error.
bool checkStream(RunFailure& failure, std::FILE* file, const std::string& path);
// Closes `file` (when open), reports a failed close or an earlier stream
// error, and leaves the pointer null. A null file is no failure.
bool closeFileChecked(RunFailure& failure, std::FILE*& file, const std::string& path);
// Copies `from` byte for byte into a new `to`.
bool copyFileChecked(RunFailure& failure, const std::string& from, const std::string& to);

}  // namespace tessera
