#include "control/referee_commands.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "control/command_line.h"
#include "control/restriction_options.h"
#include "referee/code_description.h"
#include "referee/code_export.h"
#include "referee/verification.h"

namespace {

struct VerifyArguments {
  std::string file;
  int n = 0, k = 0, d = 0, q = 0;
  RestrictionOptions restrictions;
  std::string hFile;
  bool mass = false;
};

struct InfoArguments {
  std::string file;
};

struct ExportArguments {
  std::string file;
  std::string format;
  std::string output;
};

int usageError(const char* verb, const std::string& reason) {
  std::fprintf(stderr, "tessera %s: %s\n", verb, reason.c_str());
  return kExitUsage;
}

bool readable(const std::string& path) { return std::ifstream(path).good(); }

void printProblem(std::FILE* out, const std::string& file, const referee::FileProblem& problem) {
  if (problem.line > 0) {
    std::fprintf(out, "%s:%d: %s\n", file.c_str(), problem.line, problem.reason.c_str());
  } else {
    std::fprintf(out, "%s: %s\n", file.c_str(), problem.reason.c_str());
  }
}

// ---- verify ----------------------------------------------------------------------

// One line per problem, the notes, then the closing line.
void printReport(const std::string& file, const referee::VerifyReport& report) {
  for (const referee::FileProblem& problem : report.problems) printProblem(stdout, file, problem);
  for (const std::string& note : report.notes)
    std::printf("%s: note: %s\n", file.c_str(), note.c_str());
  std::printf("%s: %d records, %d classes, %zu problems\n", file.c_str(), report.records,
              report.classes, report.problems.size());
}

int executeVerify(const VerifyArguments& a) {
  const char* verb = "verify";
  const ClassificationRequest request = requestWith(a.n, a.k, a.d, a.q, a.restrictions);
  const std::string refusal = referee::verificationRefusal(request);
  if (!refusal.empty()) return usageError(verb, refusal);
  const referee::RunRestrictions restrictions = referee::restrictionsOf(request);
  referee::VerifyOptions options;
  // The run's own equivalence: linear on request, otherwise semilinear for
  // q = 4 (and monomial for the other fields, where the two agree).
  options.equivalence =
      request.linearEquivalence ? referee::Equivalence::Linear : referee::defaultEquivalence(a.q);
  options.massFormula = a.mass;
  if (a.mass) {
    const referee::MassFamily family = referee::massFamily(restrictions);
    if (!family.family) return usageError(verb, "--mass does not apply: " + family.refusal);
  }
  for (const std::string& path : {a.file, a.hFile})
    if (!path.empty() && !readable(path)) return usageError(verb, "cannot read " + path);

  if (!a.restrictions.maxProportional.empty())
    std::printf("%s: note: the limits on proportional columns are not checked\n", a.file.c_str());
  const referee::VerifyReport main = referee::verifyMainFile(
      referee::readResultFile(a.file, referee::RecordKind::Main), restrictions, options);
  printReport(a.file, main);
  std::size_t problems = main.problems.size();
  if (!a.hFile.empty()) {
    const referee::VerifyReport h = referee::verifyHFile(
        referee::readResultFile(a.hFile, referee::RecordKind::H), restrictions, options);
    printReport(a.hFile, h);
    problems += h.problems.size();
  }
  return problems == 0 ? kExitSuccess : kExitFailure;
}

void addVerifyCommand(CLI::App& app, int& exitCode) {
  auto arguments = std::make_shared<VerifyArguments>();
  CLI::App* verify = app.add_subcommand(
      "verify",
      "check a main result file (and with --h its h file) against the run's restrictions, "
      "and that no two of its codes are equivalent");
  verify->add_option("FILE", arguments->file, "the main result file n_k_d.q")->required();
  verify->add_option("N", arguments->n, "length")->required();
  verify->add_option("K", arguments->k, "dimension")->required();
  verify->add_option("D", arguments->d, "minimum distance")->required();
  verify->add_option("Q", arguments->q, "field size: 2, 3, 4, 5 or 7")->required();
  addRestrictionOptions(*verify, arguments->restrictions);
  verify->add_option("--h", arguments->hFile, "also check this h file, dimension by dimension")
      ->type_name("HFILE");
  verify->add_flag(
      "--mass", arguments->mass,
      "check the mass formula (binary, doubly-even or ternary self-dual classifications)");
  verify->callback([arguments, &exitCode] { exitCode = executeVerify(*arguments); });
}

// ---- info ------------------------------------------------------------------------

std::string weightList(const referee::WeightDistribution& weights) {
  std::string text;
  for (std::size_t w = 0; w < weights.size(); ++w)
    if (weights[w] != 0) text += " " + std::to_string(w) + ":" + weights[w].get_str();
  return text;
}

// "[n,k,d;q] |MAut| = ..., weights w:count ..." for one code.
bool printDescription(const std::string& file, const referee::CodeRecord& record) {
  const referee::CodeDescription description = referee::describeCode(record);
  if (!description.failure.empty()) {
    printProblem(stdout, file,
                 {record.line, "record " + std::to_string(record.total) + " " +
                                   referee::recordShape(record) + ": " + description.failure});
    return false;
  }
  std::string line = "record " + std::to_string(record.total) + " [" +
                     std::to_string(record.length) + "," + std::to_string(record.dimension) + "," +
                     std::to_string(description.minimumDistance) + ";" + std::to_string(record.q) +
                     "] |MAut| = " + description.monomialGroupOrder.get_str();
  if (description.semilinearGroupOrder)
    line += ", with x -> x^2: " + description.semilinearGroupOrder->get_str();
  line += ", weights" + weightList(description.weights);
  std::printf("%s:%d: %s\n", file.c_str(), record.line, line.c_str());
  return true;
}

int executeInfo(const InfoArguments& a) {
  if (!readable(a.file)) return usageError("info", "cannot read " + a.file);
  const referee::ResultFile file = referee::readResultFile(a.file, referee::RecordKind::Any);
  std::size_t problems = file.problems.size();
  for (const referee::FileProblem& problem : file.problems) printProblem(stdout, a.file, problem);
  for (const referee::CodeRecord& record : file.records)
    problems += printDescription(a.file, record) ? 0 : 1;
  std::printf("%s: %d records, %zu problems\n", a.file.c_str(), file.recordHeaders, problems);
  return problems == 0 ? kExitSuccess : kExitFailure;
}

void addInfoCommand(CLI::App& app, int& exitCode) {
  auto arguments = std::make_shared<InfoArguments>();
  CLI::App* info = app.add_subcommand(
      "info", "print each code's parameters, |MAut(C)| (exact) and weight distribution");
  info->add_option("FILE", arguments->file, "a main or h result file")->required();
  info->callback([arguments, &exitCode] { exitCode = executeInfo(*arguments); });
}

// ---- export ----------------------------------------------------------------------

int executeExport(const ExportArguments& a) {
  const char* verb = "export";
  if (!readable(a.file)) return usageError(verb, "cannot read " + a.file);
  const referee::ResultFile file = referee::readResultFile(a.file, referee::RecordKind::Any);
  for (const referee::FileProblem& problem : file.problems) printProblem(stderr, a.file, problem);
  const std::string text =
      referee::exportCodes(file.records, *referee::exportFormatNamed(a.format), a.file);
  if (a.output.empty()) {
    std::fputs(text.c_str(), stdout);
  } else {
    std::ofstream out(a.output, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "tessera export: cannot write %s\n", a.output.c_str());
      return kExitFailure;
    }
  }
  return file.problems.empty() ? kExitSuccess : kExitFailure;
}

void addExportCommand(CLI::App& app, int& exitCode) {
  auto arguments = std::make_shared<ExportArguments>();
  CLI::App* command = app.add_subcommand("export",
                                         "write the codes of a result file as generator matrices "
                                         "for GAP (guava), Magma, Sage or JSON");
  command->add_option("FILE", arguments->file, "a main or h result file")->required();
  command->add_option("--format", arguments->format, "gap, magma, sage or json")
      ->required()
      ->check(CLI::IsMember({"gap", "magma", "sage", "json"}));
  command
      ->add_option("--output,-o", arguments->output,
                   "write to this file instead of standard output")
      ->type_name("OUT");
  command->callback([arguments, &exitCode] { exitCode = executeExport(*arguments); });
}

}  // namespace

void addRefereeCommands(CLI::App& app, int& exitCode) {
  addVerifyCommand(app, exitCode);
  addInfoCommand(app, exitCode);
  addExportCommand(app, exitCode);
}
