// Pieces of JSON text for the reports and exports the checker writes: one
// document each, with field names that stay as they are.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

#include "referee/code_description.h"
#include "referee/code_records.h"
#include "referee/run_header.h"

namespace tessera::referee {

std::string jsonString(const std::string& s);
std::string jsonBool(bool value);
// An exact integer, however large (JSON numbers have no bound of their own).
std::string jsonInteger(const mpz_class& value);
std::string jsonIntegers(const std::vector<int>& values);
// [{"line": L, "reason": "..."}, ...]; line 0 for the file as a whole.
std::string jsonProblems(const std::vector<FileProblem>& problems);
std::string jsonStrings(const std::vector<std::string>& values);
// The fields of one code, without braces: "record", "line", "length",
// "dimension", "q" and, with a description, "minimum_distance",
// "weight_distribution" (A_0..A_n), "aut_order" and "aut_order_semilinear"
// (null unless q = 4; all four null when the code could not be described).
std::string jsonCodeFields(const CodeRecord& record, const CodeDescription* description);
// The run as the file's header states it, or null when it does not.
std::string jsonRunHeader(const RunHeader& header);

}  // namespace tessera::referee
