// The codes of a result file written for other computer-algebra systems,
// each as a generator matrix in that system's own syntax, ready to load:
// GAP with its coding package (a list of generator-matrix codes), Magma (a
// list of LinearCode<...>), Sage (a list of LinearCode(matrix(GF(q), ...)))
// and JSON (the run's parameters, and per code its parameters, weight
// distribution, group order and rows of element numbers, the numbering
// stated in the file). The list is named after the file, so that files
// read one after the other do not replace each other's codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "referee/code_description.h"
#include "referee/code_records.h"
#include "referee/run_header.h"

namespace tessera::referee {

enum class ExportFormat { Gap, Magma, Sage, Json };

std::optional<ExportFormat> exportFormatNamed(std::string_view name);

struct ExportOptions {
  ExportFormat format = ExportFormat::Json;
  std::string source;                 // names the result file in the written text
  std::string listName;               // empty: TesseraCodes (GAP, Magma) or tessera_codes (Sage)
  const RunHeader* header = nullptr;  // JSON: the run's parameters, when known
  // JSON: what each record is, parallel to the records; none: rows only.
  const std::vector<CodeDescription>* descriptions = nullptr;
};

std::string exportCodes(const std::vector<CodeRecord>& records, const ExportOptions& options);
std::string exportCodes(const std::vector<CodeRecord>& records, ExportFormat format,
                        const std::string& source);

// The list name for a file: "tessera_" and the file's name with every
// character other than a letter, digit or '_' made '_' ("7_4_3.2" gives
// tessera_7_4_3_2).
std::string listNameOf(const std::string& path);
// Empty when `name` may name the list in `format`, else why not.
std::string listNameRefusal(const std::string& name, ExportFormat format);

}  // namespace tessera::referee
