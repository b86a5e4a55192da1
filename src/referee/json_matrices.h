// Generator matrices in JSON, as `tessera export --format json` writes
// them: a document {"codes": [code, ...]} (other members are ignored), a
// list [code, ...], or one code, where a code is an object
// {"q": Q, "rows": [[e, ...], ...]} with element numbers 0..q-1 and
// optionally "length" and "dimension", which must then fit the rows.
#pragma once

#include <string_view>

#include "referee/given_matrices.h"

namespace tessera::referee {

// `defaultQ`: the field of codes without "q".
GivenMatrices parseJsonMatrices(std::string_view text, int defaultQ);

}  // namespace tessera::referee
