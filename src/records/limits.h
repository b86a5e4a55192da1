// Fixed sizes of the program's global tables.
#pragma once

namespace tessera {

// Generator rows 0..19 (row 0 scratch); the menu accepts k <= 19.
inline constexpr int kMaxRows = 20;
// Positions 0..799 of a generator row (position 0 scratch); lengths up to 799.
inline constexpr int kMaxPositions = 800;

}  // namespace tessera
