// The settings file on disk: read once at start-up, written at every launch.
// Its text format is in settings_text.h.
#pragma once

#include <string>

#include "control/settings_text.h"
#include "generation/run_parameters.h"
#include "records/matrix_records.h"

namespace tessera {

// The operator's parameter block: what the menu shows and edits, and what
// the settings file keeps.
extern RunParameters runParameters;

// Clears the block before "Change input parameters" asks for new values.
void resetParameters();

// Start-up: fills runParameters from the file, or writes the defaults to a new
// file when there is none. A file the program cannot use (unreadable, not a
// regular file, cut short, values out of range) is left untouched; a one-line
// warning goes to standard error and the defaults apply.
void loadSettings(const std::string& path);

// Launch: writes runParameters to the file.
// The text goes to a new file in the same directory that replaces the old one
// only once it is complete; on any failure the old file stays and one line on
// standard error says why.
void saveSettings(const std::string& path);

}  // namespace tessera
