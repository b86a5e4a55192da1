/*
 * Builds the provenance text that result files carry: an escaped command line, a restrictions
 * line, the equivalence name, a header stamped with the start time and a trailer with the end time
 * and elapsed seconds. Each piece is a plain string that the caller writes out, and every line
 * begins with "== ". The restrictions line reports the length the user asked for, so a brute
 * block, whose n already includes k, is shown with k taken back off.
 */
#include "engine/provenance.h"

#include <algorithm>
#include <cstdio>

namespace tessera {

namespace {

// localtime_r fills a caller-owned struct rather than shared static storage, and the fixed
// 19-character format fits well inside the 32-byte buffer.
std::string localTime(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// '?' is escaped so no provenance line can look like a record start, '%' so an escape stays
// unambiguous, and control characters such as newline so the command stays on one line.
bool needsEscape(unsigned char c) { return c == '?' || c == '%' || c < 0x20 || c == 0x7f; }

std::string escaped(const char* argument) {
  std::string text;
  for (const char* c = argument; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (!needsEscape(byte)) {
      text += *c;
      continue;
    }
    char code[4];
    // "%%%02X" yields three characters plus the terminator, exactly filling code[4]; for example
    // '?' (0x3F) becomes "%3F".
    std::snprintf(code, sizeof code, "%%%02X", byte);
    text += code;
  }
  return text;
}

std::string weightsOf(const RunParameters& p) {
  std::string text;
  // Weights above kMaxLength are not listed even when n is larger; with none allowed the field
  // reads "none".
  const int last = std::min<int>(p.n, kMaxLength);
  for (int w = 1; w <= last; ++w) {
    if (p.allowedWeight[w] <= 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(w);
  }
  return text.empty() ? "none" : text;
}

std::string proportionalOf(const RunParameters& p) {
  std::string text;
  // Dimensions run from 2 and stop below kDimensionTableSize; for k = 3 this gives "2:a,3:b", and
  // k < 2 gives "none".
  for (int i = 2; i <= p.k && i < kDimensionTableSize; ++i) {
    if (!text.empty()) text += ',';
    text += std::to_string(i) + ":" + std::to_string(p.maxProportional[i]);
  }
  return text.empty() ? "none" : text;
}

std::string seconds(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.2fs", value);
  return text;
}

}  // namespace

std::string commandText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) text += ' ';
    // argv[0] is always shown as "tessera", whatever path started the program.
    text += escaped(i == 0 ? "tessera" : argv[i]);
  }
  return text;
}

std::string restrictionsText(const RunParameters& p, std::int32_t doublyEven) {
  // A brute block holds n raised by k, so subtracting gives back the length asked for: a brute
  // block with n = 13 and k = 3 prints n=10; brute-from is 0 outside brute mode.
  const int operatorLength = p.bruteMode == 1 ? p.n - p.k : p.n;
  return "n=" + std::to_string(operatorLength) + " k=" + std::to_string(p.k) +
         " d=" + std::to_string(p.d) + " q=" + std::to_string(p.q) + " dw=" + std::to_string(p.dw) +
         " self-orthogonal=" + std::to_string(p.selfOrthogonal) +
         " dual-distance=" + std::to_string(p.dualDistance) +
         " brute-from=" + std::to_string(p.bruteMode == 1 ? p.startDimension : 0) +
         " doubly-even=" + std::to_string(doublyEven) + " weights=" + weightsOf(p) +
         " proportional=" + proportionalOf(p);
}

std::string equivalenceText(const RunParameters& p) {
  // Only q = 4 distinguishes linear from semilinear equivalence; every other field reports
  // monomial.
  if (p.q != 4) return "monomial";
  return p.linearEquivalence != 0 ? "linear" : "semilinear";
}

std::string provenanceHeader(const RunParameters& p, const RunProvenance& provenance) {
  return std::string("== Program: ") + kProgramVersion + "\n== Command: " + provenance.command +
         "\n== Equivalence: " + equivalenceText(p) +
         "\n== Restrictions: " + restrictionsText(p, provenance.doublyEven) +
         "\n== Start: " + localTime(provenance.start) + "\n";
}

std::string provenanceTrailer(std::time_t end, double wallSeconds, double processorSeconds) {
  return "== End: " + localTime(end) + "\n== Wall time: " + seconds(wallSeconds) +
         "\n== Processor time: " + seconds(processorSeconds) + "\n";
}

}  // namespace tessera
