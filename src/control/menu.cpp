#include "control/menu.h"

#include <optional>

#include "control/console_input.h"
#include "control/data_directory.h"
#include "control/run_driver.h"
#include "control/settings.h"
#include "field/field_tables.h"

namespace {

constexpr int kRefusalLength = 200;

void printBanner(std::FILE* out, int q) {
  std::fprintf(out, "\n");
  std::fprintf(out, "\t Generating  Linear Codes (TESSERA v1.0 Mivoline first module)\n");
  std::fprintf(out, "\n");
  std::fprintf(out, "\t Authors: the tessera developers\n");
  std::fprintf(out, "\n");
  std::fprintf(out, "\t Field: q<8 ; Maximal lenght  %d      Maximal dimension %d,\n",
               q > 0 ? kWeightTableSize / q : 0, kDimensionTableSize);
  std::fprintf(out, "\n");
}

void printParameters(std::FILE* out, const RunParameters& p) {
  std::fprintf(out, " \t\tGenerate [%d,%d,%d;%d]  Linear codes", p.n, p.k, p.d, p.q);
  if (p.selfOrthogonal == 1) std::fprintf(out, " -- self-orthogonal");
  std::fprintf(out, "\n");
  std::fprintf(out, " \t\tWith weights:\n");
  int count = 0;
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] == 1) std::fprintf(out, " wt%d= %d,", ++count, w);
  }
  std::fprintf(out, "\n \t\t Proportional columns:\n");
  for (int i = 2; i <= p.k; ++i) std::fprintf(out, " d%d->%d,", i, p.maxProportional[i]);
}

void printItems(std::FILE* out, const RunParameters& p) {
  std::fprintf(out, "\n\n\n");
  std::fprintf(out, "\t1. Start\n");
  std::fprintf(out, "\t2. Change input parameters\n");
  std::fprintf(out, "\t3. Restriction on weights\n");
  std::fprintf(out, "\t4. Restriction on proportional coordinates\n");
  std::fprintf(out, "\t5. Dual distance %d\n", p.dualDistance);
  std::fprintf(out, "\t6. Brute generation \n");
  std::fprintf(out, "\t7. About Mivoline\n");
  std::fprintf(out, "\t8. Exit \n");
  std::fprintf(out, "\tChoose:");
}

// Disallows every allowed weight w in 1..n for which `drop` holds.
template <typename Predicate>
void disallowWeights(RunParameters& p, Predicate drop) {
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] == 1 && drop(w)) p.allowedWeight[w] = 0;
  }
}

template <typename Predicate>
bool someAllowedWeight(const RunParameters& p, Predicate holds) {
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] == 1 && holds(w)) return true;
  }
  return false;
}

// Binary codes: all weights divisible by 4 make the code self-orthogonal, and
// the candidate test can then check row-sum weights modulo 4.
void applyBinaryRules(RunParameters& p, std::int32_t& doublyEvenFlag) {
  doublyEvenFlag = 1;
  if (p.selfOrthogonal == 1 && p.n >= 1) disallowWeights(p, [](int w) { return w % 2 != 0; });
  if (p.n <= 0) {
    doublyEvenFlag = 0;
    p.selfOrthogonal = 0;
    return;
  }
  if (someAllowedWeight(p, [](int w) { return w % 4 != 0; })) {
    doublyEvenFlag = 0;
  } else if (!someAllowedWeight(p, [](int w) { return w % 8 == 4; })) {
    doublyEvenFlag = 0;
    p.selfOrthogonal = 0;
  } else {
    p.selfOrthogonal = 1;
  }
}

// Ternary (divisor 3) and quaternary (divisor 2) codes are self-orthogonal
// exactly when every weight is a multiple of the divisor; the test is switched
// on only when some weight is a multiple of the divisor but not of its square.
void applyDivisorRules(RunParameters& p, int divisor) {
  const int square = divisor * divisor;
  if (p.selfOrthogonal == 1) {
    disallowWeights(p, [divisor](int w) { return w % divisor != 0; });
    return;
  }
  p.selfOrthogonal = 1;
  if (p.n <= 0 || someAllowedWeight(p, [divisor](int w) { return w % divisor != 0; }) ||
      !someAllowedWeight(
          p, [divisor, square](int w) { return w % divisor == 0 && w % square != 0; })) {
    p.selfOrthogonal = 0;
  }
}

void printRunClosing() {
  std::printf(" Constructed codes: %d", constructedCodes);
  std::printf("\n");
  std::printf("==========================");
}

// Refuses a run the generation cannot carry out; says why on the console.
bool launchRefused(bool brute) {
  char reason[kRefusalLength];
  const char* refusal = launchRefusal(runParameters, brute, reason, sizeof reason);
  if (refusal == nullptr) return false;
  std::printf("\n Not started: %s\n", refusal);
  return true;
}

void startGeneration() {
  if (launchRefused(false)) return;
  RunParameters& p = runParameters;
  p.bruteMode = 0;
  constructedCodes = 0;
  copyParametersToRunState();
  applyLaunchRules(p, doublyEven);
  saveSettings(settingsPath);
  setPackedSwitches(p.q);
  p.startDimension = 0;
  runGeneration();
  printRunClosing();
}

void bruteGeneration() {
  if (launchRefused(true)) return;
  RunParameters& p = runParameters;
  std::printf("Enter  starting dimension < %d :", p.k);
  p.startDimension = 0;
  int start = readIntInRange(1, p.k);
  p.dualDistance = 1;
  p.startDimension = start;
  constructedCodes = 0;
  copyParametersToRunState();
  applyLaunchRules(p, doublyEven);
  setPackedSwitches(p.q);
  p.bruteMode = 1;
  saveSettings(settingsPath);
  // The brute codes of dimension k are built over length n + k.
  p.n += p.k;
  runState.n = p.n;
  runState.currentLength = p.n;
  runGeneration();
  p.n -= p.k;
  runState.n = p.n;
  printRunClosing();
}

void restrictProportionalColumns() {
  RunParameters& p = runParameters;
  std::printf("Enter the number of proportional column ");
  for (int i = 2; i <= p.k; ++i) {
    std::printf("\n in dimension  %d -> ", i);
    p.maxProportional[i] = readIntInRange(1, kMaxLength);
  }
}

void enterDualDistance() {
  std::printf("Enter  dual distance :");
  runParameters.dualDistance = readIntInRange(1, kMaxLength);
}

void showAbout() {
  std::printf("\n");
  std::printf(
      " TESSERA v1.0, Mivoline first module: generation of linear codes.\n"
      " Written by the tessera developers.\n"
      " You may use this program for educational purpose and scientific research.\n"
      " It comes with no warranty of any kind, neither that its results are\n"
      " correct nor that it fits any purpose; you use it at your own risk.\n"
      " Press Enter to return to the menu.\n");
  waitForEnter();
}

void runMenuItem(int item) {
  switch (item) {
    case kStartItem:
      startGeneration();
      break;
    case kChangeParametersItem:
      changeInputParameters();
      break;
    case kRestrictWeightsItem:
      restrictWeights();
      break;
    case kRestrictProportionalItem:
      restrictProportionalColumns();
      break;
    case kDualDistanceItem:
      enterDualDistance();
      break;
    case kBruteItem:
      bruteGeneration();
      break;
    case kAboutItem:
      showAbout();
      break;
    default:
      break;
  }
}

}  // namespace

void printMenuScreen(std::FILE* out, const RunParameters& p) {
  printBanner(out, p.q);
  printParameters(out, p);
  printItems(out, p);
}

const char* launchRefusal(const RunParameters& p, bool brute, char* buffer, int size) {
  if (!isSupportedField(p.q)) {
    std::snprintf(buffer, size,
                  "no field of order q = %d; the generation supports q = 2, 3, 4, 5 and 7", p.q);
    return buffer;
  }
  if (p.k > p.n) {
    std::snprintf(buffer, size, "the dimension k = %d exceeds the length n = %d", p.k, p.n);
    return buffer;
  }
  const int length = brute ? p.n + p.k : p.n;
  if (brute && length > kMaxLength) {
    std::snprintf(buffer, size, "brute generation works over n + k = %d, more than %d", length,
                  kMaxLength);
    return buffer;
  }
  if (2 * (p.q - 1) * length >= kInvariantColumns) {
    std::snprintf(buffer, size, "length %d is too long for q = %d; it must be below %d", length,
                  p.q, (kInvariantColumns + 2 * (p.q - 1) - 1) / (2 * (p.q - 1)));
    return buffer;
  }
  return nullptr;
}

void applyLaunchRules(RunParameters& p, std::int32_t& doublyEvenFlag) {
  switch (p.q) {
    case 2:
      applyBinaryRules(p, doublyEvenFlag);
      break;
    case 3:
      applyDivisorRules(p, 3);
      break;
    case 4:
      applyDivisorRules(p, 2);
      break;
    default:
      break;
  }
}

void setPackedSwitches(int q) {
  const unsigned char packed = q <= 4 ? 1 : 0;
  packedMode = packed;
  packedInvariants = packed;
}

void changeInputParameters() {
  RunParameters& p = runParameters;
  resetParameters();
  std::printf("\n Enter n = ");
  p.n = readIntInRange(1, kMaxLength);
  std::printf("\n Enter k = ");
  p.k = readIntInRange(1, kMaxDimension);
  std::printf("\n Enter d = ");
  p.d = readIntInRange(1, p.n);
  std::printf("\n Enter q = ");
  p.q = readIntInRange(1, kMaxFieldOrder);
  std::printf("\n Weights are divisible by dw = ");
  p.dw = readIntInRange(1, p.n);
  std::printf("\n Self orthogonal 1-Yes /  0-No  ");
  p.selfOrthogonal = readIntInRange(0, 1);
  runState.n = p.n;
  runState.q = p.q;
  runState.d = p.d;
  runState.k = p.k;
  for (int w = 1; w <= p.n; ++w) p.allowedWeight[w] = (w >= p.d && w % p.dw == 0) ? 1 : 0;
}

void restrictWeights() {
  RunParameters& p = runParameters;
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] != 1) continue;
    std::printf("\n Weight %d (y/n): ", w);
    char answer = readYesNo();
    p.allowedWeight[w] = (answer == 'y' || answer == 'Y') ? 1 : 0;
  }
}

void menuPrologue() {
  prepareDataDirectory();
  loadSettings(settingsPath);
  runParameters.dualDistance = 1;
  copyParametersToRunState();
}

int mainMenu() {
  menuPrologue();
  for (;;) {
    printMenuScreen(stdout, runParameters);
    std::optional<int> choice = readIntInRangeOrEnd(kStartItem, kExitItem, stdin, stdout);
    // The end of the input at the menu is the operator leaving.
    if (!choice || *choice == kExitItem) return 0;
    runMenuItem(*choice);
  }
}
