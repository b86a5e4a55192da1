/*
 * Runs the interactive menu. mainMenu makes the data directory, loads the settings into the global
 * runParameters, then loops: it prints the screen, reads an item number and dispatches it. Some
 * items edit runParameters through console questions. Start and Brute check the launch rules,
 * apply them, save the settings and classify with signals watched and a reporter that copies the
 * system's text to standard output. An interrupted run ends the program with the signal's status,
 * and a finished run prints its count of constructed codes.
 */
#include "control/menu.h"

#include <optional>

#include <cstdlib>
#include <string>

#include "control/console_input.h"
#include "control/interrupts.h"
#include "control/settings.h"
#include "control/work_counts.h"
#include "engine/classification.h"
#include "engine/launch_rules.h"
#include "field/field_tables.h"
#include "generation/data_directory.h"

namespace tessera {

namespace {

// With q = 0, as before any parameters are entered, the maximal length shows 0 instead of dividing
// by zero.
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

// Allowed weights are numbered in order; with n = 6 and only weights 3 and 6 allowed the line
// reads " wt1= 3, wt2= 6,". Proportional-column limits are listed from dimension 2 to k.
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

// The menu's console: the system's lines on standard output, as they come.
class MenuReporter : public ClassificationReporter {
 public:
  void failure(const std::string& text) override { show(text); }
  void summary(const std::string& text) override { show(text); }
  void progress(const Progress& report) override { show(report.text); }
  bool stopRequested() const override { return interruptRequested(); }

 private:
  static void show(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
};

ClassificationResult runFromMenu(const RunParameters& p, int bruteStart) {
  // Signals are recorded for the whole run and the work-count report, and the earlier handlers
  // return when this function ends.
  InterruptWatch watch;
  MenuReporter reporter;
  const ClassificationResult result = classifyParameters(p, bruteStart, "", reporter);
  // The launch itself was checked before; what is left is a directory that
  // another process is writing to.
  if (result.outcome == RunOutcome::refused)
    std::printf("\n Not started: %s\n", result.reason.c_str());
  reportWorkCounts(result);
  return result;
}

// Counts only the codes of full dimension k from the result.
void printRunClosing(const ClassificationResult& result) {
  std::printf(" Constructed codes: %lld", static_cast<long long>(result.fullDimensionCodes));
  std::printf("\n");
  std::printf("==========================");
}

// Refuses a run the generation cannot carry out; says why on the console.
bool launchRefused(bool brute) {
  const std::string refusal = launchRefusal(runParameters, brute);
  if (refusal.empty()) return false;
  std::printf("\n Not started: %s\n", refusal.c_str());
  return true;
}

// After a run the operator interrupted, the program ends the way the signal
// would have ended it.
void endIfInterrupted(const ClassificationResult& result) {
  // The status is 128 plus the signal number, the same as the command line uses.
  if (result.outcome == RunOutcome::interrupted) std::exit(interruptExitStatus());
}

// The launch rules are applied before saving, so the settings file holds the parameters as the run
// uses them, with dimension 0 as the start and brute mode off.
void startGeneration() {
  if (launchRefused(false)) return;
  RunParameters& p = runParameters;
  p.bruteMode = 0;
  // The menu shows and saves the parameters as the launch rules leave them.
  std::int32_t doublyEvenFlag = 0;
  applyLaunchRules(p, doublyEvenFlag);
  p.startDimension = 0;
  saveSettings(settingsPath);
  const ClassificationResult result = runFromMenu(p, 0);
  endIfInterrupted(result);
  printRunClosing(result);
}

// The settings file records a brute launch with its starting dimension and
// without a dual distance, as the run sees it; the operator's own block
// keeps its restrictions for the next run.
void saveBruteLaunch(const RunParameters& p, int start) {
  // p is a reference to runParameters, so this copy is what restores the operator's dual distance,
  // start and mode after the save.
  const RunParameters operatorBlock = p;
  runParameters.dualDistance = 1;
  runParameters.startDimension = start;
  runParameters.bruteMode = 1;
  saveSettings(settingsPath);
  runParameters = operatorBlock;
}

void bruteGeneration() {
  if (launchRefused(true)) return;
  RunParameters& p = runParameters;
  std::printf("Enter  starting dimension < %d :", p.k);
  // The starting dimension is limited to 1..k.
  const int start = readIntInRange(1, p.k);
  std::int32_t doublyEvenFlag = 0;
  applyLaunchRules(p, doublyEvenFlag);
  saveBruteLaunch(p, start);
  const ClassificationResult result = runFromMenu(p, start);
  endIfInterrupted(result);
  printRunClosing(result);
}

void restrictProportionalColumns() {
  RunParameters& p = runParameters;
  std::printf("Enter the number of proportional column ");
  for (int i = 2; i <= p.k; ++i) {
    std::printf("\n in dimension  %d -> ", i);
    // Each dimension from 2 to k gets its own limit, between 1 and kMaxLength.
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

RunParameters runParameters;
const std::string settingsPath = std::string(kDataDirectoryName) + "/settings";

void printMenuScreen(std::FILE* out, const RunParameters& p) {
  printBanner(out, p.q);
  printParameters(out, p);
  printItems(out, p);
}

void changeInputParameters() {
  RunParameters& p = runParameters;
  // Everything is reset first; n is read before d and dw because their ranges depend on it.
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
  // Allowed weights are those at least d and divisible by dw; with n = 7, d = 3 and dw = 2 they
  // are 4 and 6.
  for (int w = 1; w <= p.n; ++w) p.allowedWeight[w] = (w >= p.d && w % p.dw == 0) ? 1 : 0;
}

void restrictWeights() {
  constexpr int kWeightQuestionLength = 32;
  RunParameters& p = runParameters;
  for (int w = 1; w <= p.n; ++w) {
    // Only weights still allowed are asked about, so this step can only narrow the set.
    if (p.allowedWeight[w] != 1) continue;
    char question[kWeightQuestionLength];
    std::snprintf(question, sizeof question, "\n Weight %d (y/n): ", w);
    p.allowedWeight[w] = askYesNo(question) ? 1 : 0;
  }
}

void menuPrologue() {
  makeDataDirectory("");
  loadSettings(settingsPath);
  // Whatever dual distance the settings file held, each session starts with 1.
  runParameters.dualDistance = 1;
}

int mainMenu() {
  menuPrologue();
  for (;;) {
    printMenuScreen(stdout, runParameters);
    // Reads until the answer is an item number; if the input ends here, the menu returns 0 like
    // the Exit item.
    std::optional<int> choice = readIntInRangeOrEnd(kStartItem, kExitItem, stdin, stdout);
    // The end of the input at the menu is the operator leaving.
    if (!choice || *choice == kExitItem) return 0;
    // Numbers with no case in runMenuItem do nothing, and the menu is shown again.
    runMenuItem(*choice);
  }
}

}  // namespace tessera
