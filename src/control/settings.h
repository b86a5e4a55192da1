// The settings file: the parameter block as decimal integers, one a line,
// so that the last parameters survive from one program run to the next.
//
//   bruteMode startDimension reserved1 reserved2 n k d q dw selfOrthogonal
//   dualDistance, then allowedWeight[1..n], then maxProportional[2..k].
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "generation/run_parameters.h"
#include "records/matrix_records.h"

// The operator's parameter block: what the menu shows and edits, and what
// the settings file keeps.
extern RunParameters runParameters;
// Row 0, entries 0..n: the allowed weights as bytes.
extern ByteMatrix allowedWeightRow;

// The parameters of a first start: [24,12,8;2], weights 8..24, no limits.
void setDefaultParameters(RunParameters& p);

// Clears the block before "Change input parameters" asks for new values.
void resetParameters();

// Writes `p` in the file format.
void writeSettings(std::FILE* file, const RunParameters& p);

// Fills `p` from the text of a settings file. Entries the text does not reach
// keep their defaults. Returns an empty string when the values are usable;
// otherwise `p` holds the defaults and the result says what was wrong.
std::string parseSettings(std::string_view text, RunParameters& p);

// Start-up: fills runParameters from the file, or writes the defaults to a new
// file. A file the program cannot use is left untouched; a one-line warning
// goes to standard error and the defaults apply.
void loadSettings(const std::string& path);

// Launch: writes runParameters to the file and rebuilds allowedWeightRow.
void saveSettings(const std::string& path);

// Row 0 of allowedWeightRow gets entries 0..n: 0, then allowedWeight[1..n].
void rebuildAllowedWeightRow();
