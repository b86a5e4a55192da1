// How a child of the extension search was made, as the candidate test's
// stages need to know it.
#pragma once

namespace tessera {

enum class ChildKind {
  enumerated,  // built by the split enumeration
  forced,      // every class held one column
};

}  // namespace tessera
