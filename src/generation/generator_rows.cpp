/*
 * Holds the one global generator matrix that the header declares.
 */
#include "generation/generator_rows.h"

std::int32_t generatorRows[kMaxRows][kMaxPositions];
