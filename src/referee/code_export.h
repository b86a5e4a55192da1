// The codes of a result file written for other computer-algebra systems,
// each as a generator matrix in that system's own syntax, ready to load:
// GAP with its coding package (a list TesseraCodes of generator-matrix
// codes), Magma (a list TesseraCodes of LinearCode<...>), Sage (a list
// tessera_codes of LinearCode(matrix(GF(q), ...))) and JSON (parameters and
// rows of element numbers, the numbering stated in the file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "referee/code_records.h"

namespace referee {

enum class ExportFormat { Gap, Magma, Sage, Json };

std::optional<ExportFormat> exportFormatNamed(std::string_view name);

// `source` names the result file in the written text.
std::string exportCodes(const std::vector<CodeRecord>& records, ExportFormat format,
                        const std::string& source);

}  // namespace referee
