#include "generation/seed_file.h"

#include <cstring>

#include "generation/checked_files.h"
#include "generation/data_directory.h"
#include "field/field_tables.h"
#include "generation/code_store.h"
#include "generation/extension.h"
#include "generation/generator_rows.h"

namespace {
// Parts b1..b(q-1) of the composition being written (index 1..q-1).
int parts[kFieldTableSize];

struct SeedWriter {
  std::FILE* file;
  int q;
  int z;
  int counter;
};

void writeSpreadRecord(SeedWriter& w) {
  ++w.counter;
  ++written[1];
  std::fprintf(w.file, "\n");
  std::fprintf(w.file, "? %d 1  %d  0\n", w.q, w.counter);
  std::fprintf(w.file, " %d ", w.z);
  for (int v = 1; v <= w.q - 1; ++v) std::fprintf(w.file, "%d ", parts[v]);
}

// Spreads `rest` over parts from..q-1, the earlier parts taking the most
// first; writes every composition whose parts after the first are not all 0.
void spreadRest(SeedWriter& w, int from, int rest, bool laterNonzero) {
  if (from == w.q - 1) {
    parts[from] = rest;
    if (laterNonzero || rest > 0) writeSpreadRecord(w);
    return;
  }
  for (int x = rest; x >= 0; --x) {
    parts[from] = x;
    spreadRest(w, from + 1, rest - x, laterNonzero || x > 0);
  }
}

void clearRunRows(const RunParameters& p) {
  for (int r = 0; r <= p.k; ++r) {
    for (int c = 0; c <= p.n; ++c) generatorRows[r][c] = 0;
  }
}

void markIdentityPart(const RunParameters& p) {
  for (int c = 1; c <= p.k; ++c) generatorRows[c][p.n - p.k + c] = 1;
}

void clearProgressCounters() {
  std::memset(pending, 0, sizeof pending);
  std::memset(representatives, 0, sizeof representatives);
  std::memset(written, 0, sizeof written);
}
}  // namespace

std::string seedFilePath() { return dataDirectory + "sol.1"; }
std::string seedCopyPath() { return dataDirectory + "real_sol.1"; }

int writeSeedRecords(std::FILE* file, int q, int z, int t, int seedCounter) {
  SeedWriter w{file, q, z, seedCounter};
  ++w.counter;
  ++representatives[1];
  ++written[1];
  std::fprintf(file, " \n");
  std::fprintf(file, "? %d 1  %d  1\n", q, w.counter);
  std::fprintf(file, " %d %d ", z, t);
  for (int v = 0; v < q - 2; ++v) std::fprintf(file, "0 ");
  if (q > 2) {
    for (int first = t - 1; first >= 0; --first) {
      parts[1] = first;
      spreadRest(w, 2, t - first, false);
    }
  }
  return w.counter;
}

bool writeSeeds(const RunParameters& p) {
  selectField(p.q);
  clearProgressCounters();
  clearRunRows(p);
  if (!resetStore()) return false;
  const std::string path = seedFilePath();
  std::FILE* file = openFileChecked(path, "w");
  if (file == nullptr) return false;
  int counter = 0;
  // Codes of dimension 1 are never extended: a run with k = 1 needs no seeds.
  const int lastSeedWeight = p.k >= 2 ? p.n - p.k + 1 : 0;
  for (int w = p.d; w <= lastSeedWeight; ++w) {
    if (w < 1 || p.allowedWeight[w] != 1) continue;
    counter = writeSeedRecords(file, p.q, p.n - p.k - (w - 1), w - 1, counter);
  }
  runState.currentLength = p.n - p.k + 1;
  markIdentityPart(p);
  if (!closeFileChecked(file, path)) return false;
  return copyFileChecked(path, seedCopyPath());
}
