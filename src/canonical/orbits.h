// What the canonical search learns from its automorphisms: the column orbits
// of the group they generate, a flag on the smallest column of every orbit,
// and a store of the automorphisms that joined orbits, used to skip candidates
// that an automorphism fixing the current path maps onto a smaller one.
#pragma once

#include "canonical/canonmem.h"

// Every column its own orbit and representative; the store emptied.
void resetOrbits(int columns);

// orbitIndex[c] := number of the orbitPartition cell that holds column c.
void refreshOrbitIndex();

// Joins the orbits that colMap connects; true when at least two were joined.
// Cells stay numbered by their smallest column, which each lists first.
bool mergeOrbits();

// Appends (colMap, rowMap) to the store, or ends the search attempt with
// searchStatus 1 when the store is full.
void storeAutomorphism();

// Marks in stabMinimum the smallest column of every orbit of the stored
// automorphisms that fix every column of path[1..pathLength].
void stabiliserOrbits();

// Keeps, in their order, the candidates that stabiliserOrbits marks smallest.
void filterCandidates(CandidateList& list);
