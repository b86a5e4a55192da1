/*
 * Adds a "classes" subcommand that reads generator matrices from one or more files, groups the
 * codes into equivalence classes and reports them. addClassesCommand binds the options to a shared
 * ClassesArguments, and its callback hands them to executeClasses. executeClasses reads every
 * file, then groups the codes, and stops with a failure exit code after either step if it reported
 * problems. Otherwise it may write the representatives to a main result file and then prints
 * either text lines or one JSON document. The exit code reaches the caller through the reference
 * given at registration.
 */
#include "control/classes_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/output_file.h"
#include "referee/code_classes.h"
#include "referee/given_codes.h"
#include "referee/json_text.h"

namespace tessera {

namespace {

// Defaults match the option defaults shown in --help. q stays 0 when --q is not given.
struct ClassesArguments {
  std::vector<std::string> files;
  int q = 0;
  std::string format = "detect";
  std::string equivalence = "semilinear";
  std::string output;
  bool json = false;
};

using referee::CodeClass;
using referee::CodeClasses;
using referee::GivenCode;
using referee::GivenCodes;
using referee::jsonString;

// Gives "file:line" of a code's record. The text report uses it for each code and for each class
// representative.
std::string where(const GivenCode& code) {
  return code.file + ":" + std::to_string(code.record.line);
}

// Gives the code parameters in bracket form. For length 7, dimension 4, distance 3 and q 2 it
// yields "[7,4,3;2]".
std::string shape(const referee::CodeRecord& r, int d) {
  return "[" + std::to_string(r.length) + "," + std::to_string(r.dimension) + "," +
         std::to_string(d) + ";" + std::to_string(r.q) + "]";
}

// The semilinear order is appended only when grouping produced one, so a class without it reads
// just "|MAut| = N".
std::string groupOrders(const CodeClass& c) {
  std::string text = "|MAut| = " + c.monomialGroupOrder.get_str();
  if (c.semilinearGroupOrder) text += ", with x -> x^2: " + c.semilinearGroupOrder->get_str();
  return text;
}

// Problems that belong to a whole file carry no positive line number and are printed as "file:
// reason".
void printProblem(const std::string& file, int line, const std::string& reason) {
  if (line > 0) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, reason.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
  }
}

std::string equivalenceName(referee::Equivalence e) {
  return e == referee::Equivalence::Linear ? "linear" : "semilinear";
}

// Prints one line per code, then one line per class, then a total. classOf and class indices are
// 0-based internally and printed from 1.
void printText(const GivenCodes& given, const CodeClasses& grouped, referee::Equivalence e) {
  for (std::size_t i = 0; i < given.codes.size(); ++i) {
    const GivenCode& code = given.codes[i];
    std::printf("%s: code %d %s: class %zu\n", where(code).c_str(), code.position,
                referee::recordShape(code.record).c_str(), grouped.classOf[i] + 1);
  }
  for (std::size_t c = 0; c < grouped.classes.size(); ++c) {
    const CodeClass& codeClass = grouped.classes[c];
    const GivenCode& first = given.codes[codeClass.representative];
    std::printf("class %zu: %s %s, %zu codes, representative %s (code %d)\n", c + 1,
                shape(first.record, codeClass.minimumDistance).c_str(),
                groupOrders(codeClass).c_str(), codeClass.members.size(), where(first).c_str(),
                first.position);
  }
  std::printf("%zu codes, %zu classes under %s equivalence\n", given.codes.size(),
              grouped.classes.size(), equivalenceName(e).c_str());
}

// Writes each row as a bracketed list. Rows {1,0} and {0,1} give "[[1,0], [0,1]]": the first row
// opens with "[", later rows with ", [".
std::string jsonRows(const referee::CodeRecord& r) {
  std::string text = "[";
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    text += i > 0 ? ", [" : "[";
    for (std::size_t j = 0; j < r.rows[i].size(); ++j)
      text += (j > 0 ? "," : "") + std::to_string(r.rows[i][j]);
    text += "]";
  }
  return text + "]";
}

// Field names are part of the interface: scripts read them. Group orders
// are strings, since they outgrow the integers of most JSON readers.
void printJson(const GivenCodes& given, const CodeClasses& grouped, referee::Equivalence e) {
  // Code "index" values are 1-based positions in given.codes. The class "representative" and
  // "members" fields use the same numbering, so they point back into the "codes" array.
  std::string text = "{\n  \"equivalence\": " + jsonString(equivalenceName(e)) +
                     ",\n  \"code_count\": " + std::to_string(given.codes.size()) +
                     ",\n  \"class_count\": " + std::to_string(grouped.classes.size()) +
                     ",\n  \"codes\": [";
  for (std::size_t i = 0; i < given.codes.size(); ++i) {
    const GivenCode& code = given.codes[i];
    text += std::string(i > 0 ? "," : "") + "\n    {\"index\": " + std::to_string(i + 1) +
            ", \"file\": " + jsonString(code.file) +
            ", \"line\": " + std::to_string(code.record.line) +
            ", \"position\": " + std::to_string(code.position) +
            ", \"length\": " + std::to_string(code.record.length) +
            ", \"dimension\": " + std::to_string(code.record.dimension) +
            ", \"q\": " + std::to_string(code.record.q) +
            ", \"class\": " + std::to_string(grouped.classOf[i] + 1) + "}";
  }
  text += "\n  ],\n  \"classes\": [";
  for (std::size_t c = 0; c < grouped.classes.size(); ++c) {
    const CodeClass& codeClass = grouped.classes[c];
    const referee::CodeRecord& r = given.codes[codeClass.representative].record;
    std::string members;
    for (std::size_t m : codeClass.members)
      members += (members.empty() ? "" : ", ") + std::to_string(m + 1);
    text += std::string(c > 0 ? "," : "") + "\n    {\"class\": " + std::to_string(c + 1) +
            ", \"length\": " + std::to_string(r.length) +
            ", \"dimension\": " + std::to_string(r.dimension) +
            ", \"minimum_distance\": " + std::to_string(codeClass.minimumDistance) +
            ", \"q\": " + std::to_string(r.q) +
            ", \"monomial_group_order\": " + jsonString(codeClass.monomialGroupOrder.get_str());
    // The key is omitted entirely, rather than set to null, when there is no semilinear order.
    if (codeClass.semilinearGroupOrder)
      text +=
          ", \"semilinear_group_order\": " + jsonString(codeClass.semilinearGroupOrder->get_str());
    text += ", \"size\": " + std::to_string(codeClass.members.size()) +
            ", \"representative\": " + std::to_string(codeClass.representative + 1) +
            ", \"members\": [" + members + "], \"rows\": " + jsonRows(r) + "}";
  }
  // With no codes, the classes array is closed right after its opening bracket, so it reads "[]"
  // instead of spanning lines.
  text += given.codes.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fputs(text.c_str(), stdout);
}

// Writes one field element as a single digit character, e.g. 3 gives '3' and 10 gives 'A'.
char entryCharacter(referee::Element x) { return "0123456789ABCDEF"[x]; }

// The representatives as records of a main result file, numbered from 1,
// with a header line and the closing RES line that readers expect.
std::string mainFileText(const GivenCodes& given, const CodeClasses& grouped,
                         referee::Equivalence e) {
  // The header line starts with a space and is followed by a blank line. Each record then starts
  // with "?dimension length q number", e.g. "?4 7 2 1", followed by one line of digits per matrix
  // row.
  std::string text = " classes: " + std::to_string(grouped.classes.size()) +
                     " representatives of " + std::to_string(given.codes.size()) + " codes under " +
                     equivalenceName(e) + " equivalence\n\n";
  for (std::size_t c = 0; c < grouped.classes.size(); ++c) {
    const referee::CodeRecord& r = given.codes[grouped.classes[c].representative].record;
    text += "?" + std::to_string(r.dimension) + " " + std::to_string(r.length) + " " +
            std::to_string(r.q) + " " + std::to_string(c + 1) + "\n";
    for (const referee::Row& row : r.rows) {
      for (referee::Element x : row) text += entryCharacter(x);
      text += "\n";
    }
  }
  // The trailing " RES count" line closes the file with the number of records written.
  return text + "\n RES " + std::to_string(grouped.classes.size()) + "\n";
}

int executeClasses(const ClassesArguments& a) {
  referee::ReadOptions options;
  // The --format check admits only the listed names, so the lookup is dereferenced without a test.
  options.format = *referee::inputFormatNamed(a.format);
  options.defaultQ = a.q;
  // Any value other than "linear" selects semilinear; the option check admits only these two.
  const referee::Equivalence equivalence =
      a.equivalence == "linear" ? referee::Equivalence::Linear : referee::Equivalence::Semilinear;
  GivenCodes given;
  // Every file is read before anything is reported, and problems from all files collect in given.
  // A single problem anywhere stops the command before grouping.
  for (const std::string& file : a.files) referee::readGivenFile(file, options, given);
  for (const referee::GivenProblem& p : given.problems) printProblem(p.file, p.line, p.reason);
  if (!given.problems.empty()) return kExitFailure;

  // The pointers refer into given.codes. They stay valid because that vector is not changed after
  // this point.
  std::vector<const referee::CodeRecord*> records;
  for (const GivenCode& code : given.codes) records.push_back(&code.record);
  const CodeClasses grouped = referee::groupIntoClasses(records, equivalence);
  // f.code indexes given.codes, because records was built in the same order.
  for (const referee::CodeFailure& f : grouped.failures) {
    const GivenCode& code = given.codes[f.code];
    printProblem(code.file, code.record.line,
                 "code " + std::to_string(code.position) + " " + referee::recordShape(code.record) +
                     ": " + f.reason);
  }
  if (!grouped.failures.empty()) return kExitFailure;

  // The output file is written before anything is printed. A write failure therefore ends the
  // command with no report on stdout.
  if (!a.output.empty()) {
    const std::string reason = writeOutputFile(a.output, mainFileText(given, grouped, equivalence));
    if (!reason.empty()) {
      std::fprintf(stderr, "tessera classes: cannot write %s: %s\n", a.output.c_str(),
                   reason.c_str());
      return kExitFailure;
    }
  }
  if (a.json) {
    printJson(given, grouped, equivalence);
  } else {
    printText(given, grouped, equivalence);
  }
  return kExitSuccess;
}

}  // namespace

void addClassesCommand(CLI::App& app, int& exitCode) {
  // The arguments are held through a shared_ptr so the callback lambda keeps them alive after this
  // function returns. exitCode is captured by reference, so it must outlive the parse.
  auto arguments = std::make_shared<ClassesArguments>();
  CLI::App* command = app.add_subcommand(
      "classes",
      "group codes given as generator matrices (tessera result files, GAP, Magma, Sage, JSON "
      "or plain text) into equivalence classes");
  command->add_option("FILE", arguments->files, "files of generator matrices")->required();
  command
      ->add_option("--q", arguments->q,
                   "the field of matrices that name none (plain text, integer matrices)")
      ->check(CLI::IsMember({2, 3, 4, 5, 7}))
      ->type_name("Q");
  command
      ->add_option("--format", arguments->format,
                   "the input format (default: detected from each file's content)")
      ->check(CLI::IsMember({"detect", "tessera", "gap", "magma", "sage", "json", "plain"}))
      ->type_name("detect|tessera|gap|magma|sage|json|plain");
  command
      ->add_option(
          "--equivalence", arguments->equivalence,
          "GF(4) classes: semilinear (with x -> x^2, the default) or linear (monomial maps)")
      ->check(CLI::IsMember({"linear", "semilinear"}))
      ->type_name("linear|semilinear");
  command
      ->add_option("--output,-o", arguments->output,
                   "write the representatives as a tessera main file")
      ->type_name("OUT");
  command->add_flag("--json", arguments->json, "print one JSON document instead of lines");
  // CLI11 runs this callback after parsing, only when "classes" was the chosen subcommand.
  command->callback([arguments, &exitCode] { exitCode = executeClasses(*arguments); });
}

}  // namespace tessera
