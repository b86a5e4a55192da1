/*
 * Prints the work counters of a classification result, from both its candidate counts and its
 * labelling counts, as one line on standard error. It does so only when TESSERA_STATS is present
 * in the environment; otherwise it returns without output.
 */
#include "control/work_counts.h"

#include <cstdio>
#include <cstdlib>

namespace tessera {

void reportWorkCounts(const ClassificationResult& result) {
  // Only whether the variable exists is tested, not its value.
  if (std::getenv("TESSERA_STATS") == nullptr) return;
  const CandidateCounts& c = result.candidates;
  const LabellerCounts& l = result.labelling;
  // Each counter is cast to unsigned long long so that it matches its %llu whatever the width of
  // its own type.
  std::fprintf(
      stderr,
      "stats: candidates %llu valid %llu keyrejected %llu labelled %llu rootrejected %llu "
      "multiples %llu duplicates %llu symmetric %llu parents %llu accepted %llu nodes "
      "%llu leaves %llu "
      "automorphisms %llu splitters %llu\n",
      static_cast<unsigned long long>(c.tested), static_cast<unsigned long long>(c.valid),
      static_cast<unsigned long long>(c.rejectedByKey), static_cast<unsigned long long>(c.labelled),
      static_cast<unsigned long long>(c.rejectedAtRoot),
      static_cast<unsigned long long>(c.smallerMultiples),
      static_cast<unsigned long long>(c.duplicates),
      static_cast<unsigned long long>(c.skippedBySymmetry),
      static_cast<unsigned long long>(c.parentsLabelled),
      static_cast<unsigned long long>(c.accepted), static_cast<unsigned long long>(l.nodes),
      static_cast<unsigned long long>(l.leaves), static_cast<unsigned long long>(l.automorphisms),
      static_cast<unsigned long long>(l.splitters));
}

}  // namespace tessera
