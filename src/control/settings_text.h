// The text of the settings file: the parameter block as decimal integers, one
// a line, so that the last parameters survive from one program run to the
// next.
//
//   bruteMode startDimension unreadSlot1 unreadSlot2 n k d q dw selfOrthogonal
//   dualDistance, then allowedWeight[1..n], then maxProportional[2..k].
//
// Turning the text into parameters touches no file, so that it can be tested
// and fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

#include "generation/run_parameters.h"

namespace tessera {

// The parameters of a first start: [24,12,8;2], weights 8..24, no limits.
void setDefaultParameters(RunParameters& p);

// `p` in the file format.
std::string formatSettings(const RunParameters& p);

// Fills `p` from the text of a settings file. Returns an empty string when the
// text holds every value its n and k call for, each in the range the menu
// accepts; otherwise `p` holds the defaults and the result says, on one line,
// what was wrong. Values after the last one the format has are ignored.
std::string parseSettings(std::string_view text, RunParameters& p);

}  // namespace tessera
