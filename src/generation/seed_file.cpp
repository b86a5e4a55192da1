/*
 * Prepares every start and writes the dimension-1 seeds. startAfresh clears the counters and rows,
 * resets the store and puts an identity in the last k positions. writeSeeds then writes the
 * records of each allowed weight through writeSeedRecords and spreadRest, closes the file and
 * copies it.
 */
#include "generation/seed_file.h"

#include "field/field_tables.h"
#include "generation/checked_files.h"
#include "generation/search.h"

namespace tessera {

namespace {
struct SeedWriter {
  ProgressCounters& progress;
  std::FILE* file;
  int q;
  int z;
  int counter;
  // Parts b1..b(q-1) of the composition being written (index 1..q-1).
  int parts[kFieldTableSize] = {};
};

// Each spread record counts as written but, unlike the flag-1 record, not as a representative; its
// counts are z, then parts 1..q-1.
void writeSpreadRecord(SeedWriter& w) {
  ++w.counter;
  ++w.progress.written[1];
  std::fprintf(w.file, "\n");
  std::fprintf(w.file, "? %d 1  %d  0\n", w.q, w.counter);
  std::fprintf(w.file, " %d ", w.z);
  for (int v = 1; v <= w.q - 1; ++v) std::fprintf(w.file, "%d ", w.parts[v]);
}

// Spreads `rest` over parts from..q-1, the earlier parts taking the most
// first; writes every composition whose parts after the first are not all 0.
void spreadRest(SeedWriter& w, int from, int rest, bool laterNonzero) {
  // At the last part the remainder is forced, so each composition is reached once; the earlier
  // recursion tries the larger parts first.
  if (from == w.q - 1) {
    w.parts[from] = rest;
    if (laterNonzero || rest > 0) writeSpreadRecord(w);
    return;
  }
  for (int x = rest; x >= 0; --x) {
    w.parts[from] = x;
    spreadRest(w, from + 1, rest - x, laterNonzero || x > 0);
  }
}

void clearRunRows(Search& search) {
  const RunParameters& p = search.parameters();
  for (int r = 0; r <= p.k; ++r) {
    for (int c = 0; c <= p.n; ++c) search.rows()[r][c] = 0;
  }
}

void markIdentityPart(Search& search) {
  const RunParameters& p = search.parameters();
  for (int c = 1; c <= p.k; ++c) search.rows()[c][p.n - p.k + c] = 1;
}
}  // namespace

std::string seedFilePath(const Search& search) { return search.dataDirectory() + "sol.1"; }
std::string seedCopyPath(const Search& search) { return search.dataDirectory() + "real_sol.1"; }

int writeSeedRecords(ProgressCounters& progress, std::FILE* file, int q, int z, int t,
                     int seedCounter) {
  SeedWriter w{progress, file, q, z, seedCounter};
  // Example q = 3, t = 2: the flag-1 record holds z 2 0, then first = 1 gives z 1 1 and first = 0
  // gives z 0 2.
  ++w.counter;
  ++progress.representatives[1];
  ++progress.written[1];
  std::fprintf(file, " \n");
  std::fprintf(file, "? %d 1  %d  1\n", q, w.counter);
  std::fprintf(file, " %d %d ", z, t);
  for (int v = 0; v < q - 2; ++v) std::fprintf(file, "0 ");
  if (q > 2) {
    // first stays below t because first = t is the flag-1 record, so every spread has rest t -
    // first >= 1.
    for (int first = t - 1; first >= 0; --first) {
      w.parts[1] = first;
      spreadRest(w, 2, t - first, false);
    }
  }
  return w.counter;
}

bool startAfresh(Search& search) {
  const RunParameters& p = search.parameters();
  search.progress() = ProgressCounters{};
  clearRunRows(search);
  if (!search.store().reset()) return false;
  search.setSeedLength(p.n - p.k + 1);
  markIdentityPart(search);
  return true;
}

bool writeSeeds(Search& search) {
  if (!startAfresh(search)) return false;
  const RunParameters& p = search.parameters();
  const std::string path = seedFilePath(search);
  std::FILE* file = createFileChecked(search.failure(), path);
  if (file == nullptr) return false;
  int counter = 0;
  // Codes of dimension 1 are never extended: a run with k = 1 needs no seeds.
  const int lastSeedWeight = p.k >= 2 ? p.n - p.k + 1 : 0;
  for (int w = p.d; w <= lastSeedWeight; ++w) {
    if (w < 1 || p.allowedWeight[w] != 1) continue;
    // z + t = n - k, the positions before the identity, and t = w - 1: e.g. n = 7, k = 3, w = 3
    // gives z = 2, t = 2.
    counter = writeSeedRecords(search.progress(), file, p.q, p.n - p.k - (w - 1), w - 1, counter);
  }
  if (!closeFileChecked(search.failure(), file, path)) return false;
  return copyFileChecked(search.failure(), path, seedCopyPath(search));
}

}  // namespace tessera
