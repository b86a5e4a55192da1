/*
 * Registers the verify, info and export subcommands on a CLI11 app. Each subcommand binds its
 * options to an arguments struct held by a shared_ptr, and its callback runs the matching execute
 * function and stores its status in the caller's exitCode. All three read their input through
 * readInput (a file, or standard input for "-") and parse it through parsedInput. verify then
 * works out the run from the command line or the file's header and checks the main file and, if
 * asked, its h file. info describes each record; export keeps the records of full rank and writes
 * them to standard output or to a file. A refusal returns kExitUsage, any problem found returns
 * kExitFailure, and none returns kExitSuccess.
 */
#include "control/referee_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "control/command_line.h"
#include "control/output_file.h"
#include "control/restriction_options.h"
#include "generation/run_parameters.h"
#include "referee/code_description.h"
#include "referee/code_export.h"
#include "referee/json_text.h"
#include "referee/run_header.h"
#include "referee/verification.h"

namespace tessera {

namespace {

// The name that stands for standard input.
constexpr const char* kStandardInput = "-";
// How much of an existing output file is looked at to tell a result file.
constexpr std::size_t kOutputHeadBytes = 4096;

// The fields are bound to options by addVerifyCommand. n, k, d and q stay 0 when left out, so
// planVerify asks given() rather than looking at these values.
struct VerifyArguments {
  std::string file;
  int n = 0, k = 0, d = 0, q = 0;
  RestrictionOptions restrictions;
  std::string hFile;
  bool mass = false;
  bool json = false;
};

struct InfoArguments {
  std::string file;
  bool json = false;
};

struct ExportArguments {
  std::string file;
  std::string format;
  std::string output;
  std::string name;
  bool force = false;
};

// Prints "tessera VERB: reason" to stderr and returns kExitUsage, so a caller can return the
// result directly.
int usageError(const char* verb, const std::string& reason) {
  std::fprintf(stderr, "tessera %s: %s\n", verb, reason.c_str());
  return kExitUsage;
}

// A path as it may stand in a message: an empty one is shown as "".
std::string shown(const std::string& path) { return path.empty() ? "\"\"" : path; }

// Only a lone "-" means standard input; any other name, the empty one included, is opened as a
// file.
bool readsStandardInput(const std::string& path) { return path == kStandardInput; }

// The text of an input file ("-": standard input), or the one line that says
// why it cannot be read.
struct InputText {
  bool read = false;
  std::string text;
  std::string refusal;
};

// Both branches apply the same referee::kResultFileLimits. Any outcome other than Read becomes a
// refusal naming the path, for example "cannot read "": reason" for an empty path.
InputText readInput(const std::string& path) {
  const TextFile file = readsStandardInput(path)
                            ? readTextStream(STDIN_FILENO, referee::kResultFileLimits)
                            : readTextFile(path, referee::kResultFileLimits);
  InputText input;
  if (file.outcome == TextOutcome::Read) {
    input.read = true;
    input.text = file.text;
  } else {
    input.refusal = "cannot read " + shown(path) + ": " + file.reason;
  }
  return input;
}

struct ReadFile {
  referee::ResultFile file;
  referee::RunHeader header;
};

// The records and header of an input file, the header's contradictions
// among the file's problems.
ReadFile parsedInput(const std::string& text, referee::RecordKind kind) {
  ReadFile read{referee::parseResultFile(text, kind), {}};
  read.header = referee::readRunHeader(read.file);
  std::vector<referee::FileProblem>& problems = read.file.problems;
  problems.insert(problems.end(), read.header.problems.begin(), read.header.problems.end());
  const auto contradictions = referee::headerContradictions(read.file, read.header);
  problems.insert(problems.end(), contradictions.begin(), contradictions.end());
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const referee::FileProblem& a, const referee::FileProblem& b) { return a.line < b.line; });
  return read;
}

void printProblem(std::FILE* out, const std::string& file, const referee::FileProblem& problem) {
  // A line of 0 or less means the problem has no place in the file, so it is printed without one.
  if (problem.line > 0) {
    std::fprintf(out, "%s:%d: %s\n", file.c_str(), problem.line, problem.reason.c_str());
  } else {
    std::fprintf(out, "%s: %s\n", file.c_str(), problem.reason.c_str());
  }
}

// Tells whether the option appeared on the command line, whatever value it was given; "--dw 0"
// counts as given. The name must be one registered on that command.
bool given(const CLI::App& command, const char* option) {
  return command.get_option(option)->count() > 0;
}

// ---- verify ----------------------------------------------------------------------

// What verify checks against: the command line's N K D Q and options, or
// the file's header for whatever the command line leaves out.
struct VerifyPlan {
  ClassificationRequest request;
  std::string source;  // "command line" or "header"
  std::vector<std::string> notes;
  std::string refusal;
};

// For any q other than 4 the answer is "monomial" whatever the equivalence passed. For q = 4 it is
// "linear" or "semilinear".
std::string equivalenceName(referee::Equivalence equivalence, int q) {
  if (q != 4) return "monomial";
  return equivalence == referee::Equivalence::Linear ? "linear" : "semilinear";
}

// The run as the header states it, each restriction option given on the
// command line taking the place of the header's value.
ClassificationRequest requestFromHeader(const referee::HeaderRestrictions& h,
                                        const VerifyArguments& a, const CLI::App& command) {
  ClassificationRequest request;
  request.n = h.n;
  request.k = h.k;
  request.d = h.d;
  request.q = h.q;
  // Either --dw or --weights makes both dw and the weight list come from the command line. With
  // only --weights 4,8 given, dw is the option's default, not the header's value.
  const bool weightsGiven = given(command, "--dw") || given(command, "--weights");
  request.dw = weightsGiven ? a.restrictions.dw : h.dw;
  if (weightsGiven) {
    request.allowedWeights = a.restrictions.weights;
  } else if (h.dw >= 2) {
    // With dw = 1 the run tests only the minimum distance, and the list
    // holds every weight from d on.
    request.allowedWeights = h.weights;
  }
  // A flag can only add self-orthogonality to the header's run; the command line cannot turn it
  // off.
  request.selfOrthogonal = given(command, "--self-orthogonal") || h.selfOrthogonal;
  request.dualDistance =
      given(command, "--dual-distance") ? a.restrictions.dualDistance : h.dualDistance;
  request.maxProportional =
      given(command, "--max-proportional") ? a.restrictions.maxProportional : h.proportional;
  return request;
}

// Notes where the command line's shape differs from the header's.
std::vector<std::string> differencesFromHeader(const VerifyArguments& a,
                                               const referee::HeaderRestrictions& h) {
  std::vector<std::string> notes;
  // Each entry pairs the command line's value with the header's value.
  const std::pair<const char*, std::pair<int, int>> values[] = {
      {"n", {a.n, h.n}}, {"k", {a.k, h.k}}, {"d", {a.d, h.d}}, {"q", {a.q, h.q}}};
  for (const auto& [name, pair] : values)
    if (pair.first != pair.second)
      notes.push_back(std::string("the header says ") + name + " = " + std::to_string(pair.second) +
                      ", checked against " + name + " = " + std::to_string(pair.first) +
                      " as given");
  return notes;
}

VerifyPlan planVerify(const VerifyArguments& a, const CLI::App& command,
                      const referee::RunHeader& header) {
  VerifyPlan plan;
  // Counts the positional arguments given. All four means the shape comes from the command line,
  // none means it comes from the header, and one to three is refused.
  const int shapeGiven = static_cast<int>(given(command, "N")) + given(command, "K") +
                         given(command, "D") + given(command, "Q");
  if (shapeGiven == 4) {
    plan.request = requestWith(a.n, a.k, a.d, a.q, a.restrictions);
    plan.source = "command line";
    // The header's values only produce notes here; they do not change the request.
    if (header.restrictions) plan.notes = differencesFromHeader(a, *header.restrictions);
  } else if (shapeGiven != 0) {
    plan.refusal = "give N K D Q together, or none to take them from the file's header";
    return plan;
  } else if (!header.restrictions) {
    plan.refusal = shown(a.file) +
                   ": the header does not state the run's parameters; give them: verify " +
                   shown(a.file) + " N K D Q";
    return plan;
  } else {
    // Restriction options given on the command line still override the header's values in this
    // branch.
    plan.request = requestFromHeader(*header.restrictions, a, command);
    plan.source = "header";
  }
  // The run's own equivalence: as given, else as the header says, else
  // semilinear for q = 4 (and monomial for the other fields, where the two agree).
  plan.request.linearEquivalence = given(command, "--equivalence")
                                       ? a.restrictions.equivalence == "linear"
                                       : header.equivalence == "linear";
  return plan;
}

// The counts are written as JSON strings of their digits, not as JSON numbers.
std::string jsonMass(const std::optional<referee::MassReport>& mass) {
  if (!mass) return "null";
  return "{\"family\": " + referee::jsonString(referee::familyName(mass->family)) +
         ", \"holds\": " + referee::jsonBool(mass->holds()) +
         ", \"classes_account_for\": " + referee::jsonString(mass->classesAccountFor.get_str()) +
         ", \"self_dual_codes\": " + referee::jsonString(mass->selfDualCodes.get_str()) + "}";
}

// kind is "main" or "h", passed as a string literal and placed between quotes in the JSON.
struct CheckedFile {
  std::string file;
  const char* kind;
  referee::VerifyReport report;
};

std::string jsonCheckedFile(const CheckedFile& checked) {
  const referee::VerifyReport& r = checked.report;
  return "{\"file\": " + referee::jsonString(checked.file) + ", \"kind\": \"" + checked.kind +
         "\", \"records\": " + std::to_string(r.records) +
         ", \"classes\": " + std::to_string(r.classes) +
         ", \"problems\": " + referee::jsonProblems(r.problems) +
         ", \"notes\": " + referee::jsonStrings(r.notes) + ", \"mass\": " + jsonMass(r.mass) + "}";
}

std::string jsonVerifyParameters(const VerifyPlan& plan, const referee::RunRestrictions& r,
                                 referee::Equivalence equivalence) {
  std::vector<int> weights;
  // Index 0 is skipped. For example, flags set at 4 and 8 give the list [4, 8].
  for (int w = 1; w < static_cast<int>(r.allowedWeight.size()); ++w)
    if (r.allowedWeight[w]) weights.push_back(w);
  return "{\"n\": " + std::to_string(r.n) + ", \"k\": " + std::to_string(r.k) +
         ", \"d\": " + std::to_string(r.d) + ", \"q\": " + std::to_string(r.q) +
         ", \"self_orthogonal\": " + referee::jsonBool(r.selfOrthogonal) +
         ", \"dual_distance\": " + std::to_string(r.dualDistance) +
         ", \"weights\": " + referee::jsonIntegers(weights) +
         ", \"equivalence\": " + referee::jsonString(equivalenceName(equivalence, r.q)) +
         ", \"from\": " + referee::jsonString(plan.source) + "}";
}

// One line per problem, the notes, then the closing line.
void printReport(const CheckedFile& checked) {
  const std::string& file = checked.file;
  const referee::VerifyReport& report = checked.report;
  for (const referee::FileProblem& problem : report.problems) printProblem(stdout, file, problem);
  for (const std::string& note : report.notes)
    std::printf("%s: note: %s\n", file.c_str(), note.c_str());
  std::printf("%s: %d records, %d classes, %zu problems\n", file.c_str(), report.records,
              report.classes, report.problems.size());
}

// Both inputs are read before anything is parsed, so an unreadable h file ends the command with a
// usage error before any check runs. The request is checked by verificationRefusal before
// restrictions are built from it.
int executeVerify(const VerifyArguments& a, const CLI::App& command) {
  const char* verb = "verify";
  const InputText mainText = readInput(a.file);
  if (!mainText.read) return usageError(verb, mainText.refusal);
  std::optional<InputText> hText;
  if (given(command, "--h")) {
    hText = readInput(a.hFile);
    if (!hText->read) return usageError(verb, hText->refusal);
  }
  const ReadFile main = parsedInput(mainText.text, referee::RecordKind::Main);
  VerifyPlan plan = planVerify(a, command, main.header);
  if (!plan.refusal.empty()) return usageError(verb, plan.refusal);
  const std::string refusal = referee::verificationRefusal(plan.request);
  // When the run comes from the header, the refusal is prefixed with the file name and "the
  // header's run".
  if (!refusal.empty())
    return usageError(
        verb, plan.source == "header" ? shown(a.file) + ": the header's run: " + refusal : refusal);
  referee::RunRestrictions restrictions = referee::restrictionsOf(plan.request);
  // brute always follows the header when there is one, even if the shape came from the command
  // line.
  if (main.header.restrictions) restrictions.brute = main.header.restrictions->brute;
  referee::VerifyOptions options;
  options.equivalence = plan.request.linearEquivalence
                            ? referee::Equivalence::Linear
                            : referee::defaultEquivalence(plan.request.q);
  options.massFormula = a.mass;
  // --mass is refused before any checking when no mass family applies to these restrictions.
  if (a.mass) {
    const referee::MassFamily family = referee::massFamily(restrictions);
    if (!family.family) return usageError(verb, "--mass does not apply: " + family.refusal);
  }

  std::vector<CheckedFile> checked;
  checked.push_back({a.file, "main", referee::verifyMainFile(main.file, restrictions, options)});
  std::vector<std::string>& notes = checked.back().report.notes;
  // The plan's notes go ahead of the verifier's own notes; the note about proportional limits is
  // then inserted ahead of both.
  notes.insert(notes.begin(), plan.notes.begin(), plan.notes.end());
  // A limit below kNoProportionalLimit means a limit was set. Such limits are reported as not
  // checked rather than silently ignored.
  if (std::any_of(plan.request.maxProportional.begin(), plan.request.maxProportional.end(),
                  [](int limit) { return limit < kNoProportionalLimit; }))
    notes.insert(notes.begin(), "the limits on proportional columns are not checked");
  if (hText) {
    const ReadFile h = parsedInput(hText->text, referee::RecordKind::H);
    checked.push_back({a.hFile, "h", referee::verifyHFile(h.file, restrictions, options)});
  }
  // Problems are summed over the main file and the h file. Any problem at all makes the exit
  // status kExitFailure.
  std::size_t problems = 0;
  for (const CheckedFile& file : checked) problems += file.report.problems.size();
  if (a.json) {
    std::string files;
    for (const CheckedFile& file : checked)
      files += (files.empty() ? "" : ", ") + jsonCheckedFile(file);
    // In JSON mode only this one document is printed; none of the per-file text lines are.
    std::printf(
        "{\"verb\": \"verify\", \"parameters\": %s, \"files\": [%s], \"problems\": %zu, "
        "\"passed\": %s}\n",
        jsonVerifyParameters(plan, restrictions, options.equivalence).c_str(), files.c_str(),
        problems, referee::jsonBool(problems == 0).c_str());
  } else {
    for (const CheckedFile& file : checked) printReport(file);
  }
  return problems == 0 ? kExitSuccess : kExitFailure;
}

void addVerifyCommand(CLI::App& app, int& exitCode) {
  // The callback keeps its own copy of the shared_ptr, so the arguments outlive this function.
  // exitCode is captured by reference and must stay alive until parsing ends.
  auto arguments = std::make_shared<VerifyArguments>();
  CLI::App* verify = app.add_subcommand(
      "verify",
      "check a main result file (and with --h its h file) against the run's restrictions, "
      "and that no two of its codes are equivalent; N K D Q and the restrictions not given "
      "are taken from the file's header");
  // N, K, D and Q are optional positionals; planVerify accepts all four or none.
  verify->add_option("FILE", arguments->file, "the main result file n_k_d.q")->required();
  verify->add_option("N", arguments->n, "length");
  verify->add_option("K", arguments->k, "dimension");
  verify->add_option("D", arguments->d, "minimum distance");
  verify->add_option("Q", arguments->q, "field size: 2, 3, 4, 5 or 7");
  addRestrictionOptions(*verify, arguments->restrictions);
  verify->add_option("--h", arguments->hFile, "also check this h file, dimension by dimension")
      ->type_name("HFILE");
  verify->add_flag(
      "--mass", arguments->mass,
      "check the mass formula (binary, doubly-even or ternary self-dual classifications)");
  verify->add_flag("--json", arguments->json, "the report as one JSON document");
  verify->callback(
      [arguments, verify, &exitCode] { exitCode = executeVerify(*arguments, *verify); });
}

// ---- info ------------------------------------------------------------------------

std::string weightList(const referee::WeightDistribution& weights) {
  std::string text;
  // Weights with a zero count are left out. For example, counts 1 at weight 0 and 3 at weight 4
  // give " 0:1 4:3".
  for (std::size_t w = 0; w < weights.size(); ++w)
    if (weights[w] != 0) text += " " + std::to_string(w) + ":" + weights[w].get_str();
  return text;
}

referee::FileProblem descriptionProblem(const referee::CodeRecord& record,
                                        const std::string& failure) {
  // The problem keeps the record's line and is prefixed with the record number and its shape.
  return {record.line, "record " + std::to_string(record.total) + " " +
                           referee::recordShape(record) + ": " + failure};
}

// "[n,k,d;q] |MAut| = ..., weights w:count ..." for one code.
std::string descriptionLine(const referee::CodeRecord& record,
                            const referee::CodeDescription& description) {
  // The minimum distance is the one computed by describeCode, not one stated in the record.
  std::string line = "record " + std::to_string(record.total) + " [" +
                     std::to_string(record.length) + "," + std::to_string(record.dimension) + "," +
                     std::to_string(description.minimumDistance) + ";" + std::to_string(record.q) +
                     "] |MAut| = " + description.monomialGroupOrder.get_str();
  // The group order under x -> x^2 is added only when the description holds one.
  if (description.semilinearGroupOrder)
    line += ", with x -> x^2: " + description.semilinearGroupOrder->get_str();
  return line + ", weights" + weightList(description.weights);
}

// In text mode the parse problems are printed first, then one line per record. In JSON mode
// everything is collected and printed once at the end. A record that cannot be described is added
// to problems, so it also fails the exit status.
int executeInfo(const InfoArguments& a) {
  const InputText text = readInput(a.file);
  if (!text.read) return usageError("info", text.refusal);
  ReadFile read = parsedInput(text.text, referee::RecordKind::Any);
  std::vector<referee::FileProblem>& problems = read.file.problems;
  if (!a.json)
    for (const referee::FileProblem& problem : problems) printProblem(stdout, a.file, problem);
  std::vector<std::string> described;  // JSON objects
  for (const referee::CodeRecord& record : read.file.records) {
    const referee::CodeDescription description = referee::describeCode(record);
    if (!description.failure.empty()) {
      problems.push_back(descriptionProblem(record, description.failure));
      if (!a.json) printProblem(stdout, a.file, problems.back());
    } else if (a.json) {
      described.push_back("{" + referee::jsonCodeFields(record, &description) + "}");
    } else {
      std::printf("%s:%d: %s\n", a.file.c_str(), record.line,
                  descriptionLine(record, description).c_str());
    }
  }
  if (a.json) {
    std::string codes;
    for (const std::string& code : described) codes += (codes.empty() ? "" : ", ") + code;
    std::printf(
        "{\"verb\": \"info\", \"file\": %s, \"run\": %s, \"records\": %d, \"codes\": [%s], "
        "\"problems\": %s}\n",
        referee::jsonString(a.file).c_str(), referee::jsonRunHeader(read.header).c_str(),
        read.file.recordHeaders, codes.c_str(), referee::jsonProblems(problems).c_str());
  } else {
    // The count is the number of record headers seen in the file, not the number of records that
    // parsed.
    std::printf("%s: %d records, %zu problems\n", a.file.c_str(), read.file.recordHeaders,
                problems.size());
  }
  return problems.empty() ? kExitSuccess : kExitFailure;
}

void addInfoCommand(CLI::App& app, int& exitCode) {
  auto arguments = std::make_shared<InfoArguments>();
  CLI::App* info = app.add_subcommand(
      "info", "print each code's parameters, |MAut(C)| (exact) and weight distribution");
  info->add_option("FILE", arguments->file, "a main or h result file, - for standard input")
      ->required();
  info->add_flag("--json", arguments->json, "the report as one JSON document");
  info->callback([arguments, &exitCode] { exitCode = executeInfo(*arguments); });
}

// ---- export ----------------------------------------------------------------------

// The identity of a file (device and inode, through symlinks); none when
// there is no file.
std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path) {
  struct stat info {};
  const int result =
      readsStandardInput(path) ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
  if (result != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// Whether the regular file at `path` starts like a result file of a run.
bool holdsResults(const std::string& path) {
  // Only the first kOutputHeadBytes are read, in a single read. An empty file, a failed open or a
  // failed read counts as not holding results.
  OpenedFile file = openRegularFile(path);
  if (file.outcome != OpenOutcome::Opened) return false;
  std::string head(kOutputHeadBytes, '\0');
  const ssize_t got = ::read(file.descriptor.get(), head.data(), head.size());
  if (got <= 0) return false;
  head.resize(static_cast<std::size_t>(got));
  return referee::startsLikeResultFile(head);
}

// Why the export may not write to `a.output`, or nothing.
std::string outputRefusal(const ExportArguments& a) {
  // Writing to standard output, or to a path where no file exists yet, is never refused.
  if (a.output.empty()) return "";
  const auto output = identityOf(a.output);
  if (!output) return "";
  // The device and inode are compared, so a hard link or symlink to the input is caught as well.
  // When the input has no identity, the optional comparison is false.
  if (output == identityOf(a.file))
    return "the output " + a.output + " is the input " +
           (readsStandardInput(a.file) ? std::string("(standard input)") : a.file) +
           ": it would be overwritten";
  // --force only lifts the result-file check; writing over the input is refused even with --force.
  if (!a.force && holdsResults(a.output))
    return a.output + " holds the results of a run; give --force to replace it";
  return "";
}

// The records that are codes of their stated dimension; the others are
// reported, since a generator matrix of lower rank is another code.
std::vector<referee::CodeRecord> exportableRecords(ReadFile& read, bool describe,
                                                   std::vector<referee::CodeDescription>& out) {
  // Each accepted record is moved out of read.file.records. out gets one description per returned
  // record, at the same index.
  std::vector<referee::CodeRecord> records;
  for (referee::CodeRecord& record : read.file.records) {
    referee::CodeDescription description;
    if (describe) {
      description = referee::describeCode(record);
    } else {
      // Without a full description only the rank is computed, as the number of rows left after
      // reduced echelon form.
      const referee::FiniteField field(record.q);
      description.rank = static_cast<int>(referee::reducedEchelon(field, record.rows).size());
      if (description.rank < record.dimension)
        description.failure = "rank " + std::to_string(description.rank) + ", not " +
                              std::to_string(record.dimension) +
                              ": the rows are linearly dependent";
    }
    // A record whose rank is below its stated dimension is reported and skipped, and the export
    // goes on with the others.
    if (description.rank < record.dimension) {
      read.file.problems.push_back(
          descriptionProblem(record, description.failure + "; not exported"));
      continue;
    }
    records.push_back(std::move(record));
    out.push_back(std::move(description));
  }
  return records;
}

// The list name and the output are checked before the input is read, so a refused output never
// consumes standard input. Problems go to stderr, because stdout may carry the export itself.
int executeExport(const ExportArguments& a, const CLI::App& command) {
  const char* verb = "export";
  // The parser's IsMember check limits --format to gap, magma, sage or json before this callback
  // runs.
  const referee::ExportFormat format = *referee::exportFormatNamed(a.format);
  if (given(command, "--name")) {
    const std::string refusal = referee::listNameRefusal(a.name, format);
    if (!refusal.empty()) return usageError(verb, refusal);
  }
  const std::string refusal = outputRefusal(a);
  if (!refusal.empty()) return usageError(verb, refusal);
  const InputText text = readInput(a.file);
  if (!text.read) return usageError(verb, text.refusal);
  ReadFile read = parsedInput(text.text, referee::RecordKind::Any);
  std::vector<referee::CodeDescription> descriptions;
  const std::vector<referee::CodeRecord> records =
      exportableRecords(read, format == referee::ExportFormat::Json, descriptions);
  for (const referee::FileProblem& problem : read.file.problems)
    printProblem(stderr, a.file, problem);

  referee::ExportOptions options;
  options.format = format;
  options.source = a.file;
  // The list name is, in order: --name when given; empty when reading standard input; otherwise
  // one built by listNameOf from the file's name.
  options.listName = given(command, "--name")     ? a.name
                     : readsStandardInput(a.file) ? std::string()
                                                  : referee::listNameOf(a.file);
  options.header = &read.header;
  options.descriptions = &descriptions;
  const std::string exported = referee::exportCodes(records, options);
  if (a.output.empty()) {
    std::fputs(exported.c_str(), stdout);
  } else {
    const std::string reason = writeOutputFile(a.output, exported);
    if (!reason.empty()) {
      std::fprintf(stderr, "tessera export: cannot write %s: %s\n", a.output.c_str(),
                   reason.c_str());
      return kExitFailure;
    }
  }
  // The export is written even when problems were found, but the status is then kExitFailure.
  return read.file.problems.empty() ? kExitSuccess : kExitFailure;
}

void addExportCommand(CLI::App& app, int& exitCode) {
  auto arguments = std::make_shared<ExportArguments>();
  CLI::App* command = app.add_subcommand("export",
                                         "write the codes of a result file as generator matrices "
                                         "for GAP (guava), Magma, Sage or JSON");
  command->add_option("FILE", arguments->file, "a main or h result file, - for standard input")
      ->required();
  command->add_option("--format", arguments->format, "gap, magma, sage or json")
      ->required()
      ->check(CLI::IsMember({"gap", "magma", "sage", "json"}));
  command
      ->add_option("--output,-o", arguments->output,
                   "write to this file instead of standard output (never the input; a result "
                   "file only with --force)")
      ->type_name("OUT");
  command
      ->add_option("--name", arguments->name,
                   "the name of the list (gap, magma, sage); default tessera_ and the file's name")
      ->type_name("NAME");
  command->add_flag("--force", arguments->force, "replace an output that holds a run's results");
  command->callback(
      [arguments, command, &exitCode] { exitCode = executeExport(*arguments, *command); });
}

}  // namespace

// All three subcommands write their status into the same exitCode.
void addRefereeCommands(CLI::App& app, int& exitCode) {
  addVerifyCommand(app, exitCode);
  addInfoCommand(app, exitCode);
  addExportCommand(app, exitCode);
}

}  // namespace tessera
