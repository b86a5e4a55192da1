// Writing a whole small file so that the old contents survive any failure:
// a full disk, a file-size limit, a crash or a kill part way leaves either
// the old file or the new one at the name, never a part of the new one.
#pragma once

#include <string>

namespace tessera {

// The step of a replacement that failed, with the system's reason.
struct ReplaceFailure {
  enum class Step { none, creating, writing };
  Step step = Step::none;
  int error = 0;  // errno of the failed step

  bool failed() const { return step != Step::none; }
};

// Writes `text` into a new file beside `path`, has it synced to the disk,
// renames it onto `path` and syncs the directory, so that a crash after the
// return finds the new contents under the name. The new file gets the permissions of the file it
// replaces, or those of any new file of the user when there was none. On
// failure nothing at `path` has changed and the new file is gone.
ReplaceFailure replaceFileWith(const std::string& path, const std::string& text);

}  // namespace tessera
