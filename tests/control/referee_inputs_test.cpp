// What verify, info and export are given to read and to write, as a hostile
// user would give it: directories, FIFOs, devices, endless files, an empty
// name, standard input, and outputs that are the input or hold results.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/generated_runs.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

using generated_runs::RunSpec;
using tessera_test::ProgramRun;

constexpr int kSuccess = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

// A regression that blocks on a FIFO or reads /dev/zero must fail, not hang
// the suite or take the machine's memory: the program gets a time limit, and
// outside the sanitizer build (whose shadow memory needs address space) a
// memory limit.
#if defined(__SANITIZE_ADDRESS__)
const std::string kMemoryBound;
#else
const std::string kMemoryBound = "ulimit -v 4000000; ";
#endif

ProgramRun boundedShell(const std::filesystem::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && " + kMemoryBound + command + " > '" +
                           (dir / "stdout.txt").string() + "' 2> '" +
                           (dir / "stderr.txt").string() + "'";
  const int raw = std::system(line.c_str());
  ProgramRun result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.out = tessera_test::readFile(dir / "stdout.txt");
  result.err = tessera_test::readFile(dir / "stderr.txt");
  return result;
}

std::string tessera(const std::string& arguments, const std::string& input = "/dev/null") {
  return "timeout 10 '" TESSERA_BINARY "' " + arguments + " < " + input;
}

// The files of [7,4,3;2] (the Hamming code) under their own names.
class Inputs : public testing::Test {
 protected:
  Inputs() {
    tessera_test::writeFile(path("7_4_3.2"), generated_runs::filesOf(kRun).main);
    tessera_test::writeFile(path("7_4_3.2h"), generated_runs::filesOf(kRun).h);
  }
  std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }
  ProgramRun run(const std::string& arguments, const std::string& input = "/dev/null") const {
    return boundedShell(dir_.path(), tessera(arguments, input));
  }
  static constexpr RunSpec kRun{7, 4, 3, 2};
  TempDir dir_;
};

struct BadInput {
  const char* name;
  std::function<void(const std::filesystem::path& dir)> make;  // makes "x"
  const char* arguments;
  const char* message;
};

class BadInputs : public Inputs, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedWithOneLineAndExitTwo) {
  GetParam().make(dir_.path());
  const ProgramRun result = run(GetParam().arguments);
  EXPECT_EQ(result.status, kUsage) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(tessera_test::lineCount(result.err), 1) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

void directory(const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "x"); }
void fifo(const std::filesystem::path& dir) { mkfifo((dir / "x").c_str(), 0600); }
void zero(const std::filesystem::path& dir) {
  std::filesystem::create_symlink("/dev/zero", dir / "x");
}
void nothing(const std::filesystem::path&) {}
// A regular file of NUL bytes, as a crash may leave one.
void nulBytes(const std::filesystem::path& dir) {
  tessera_test::writeFile(dir / "x", std::string(1 << 20, '\0'));
}
void endlessLine(const std::filesystem::path& dir) {
  tessera_test::writeFile(dir / "x", "\n n=7  k=4\n" + std::string(3 << 20, '1'));
}

constexpr const char* kDirectory = "cannot read x: is a directory, not a regular file";
constexpr const char* kFifo = "cannot read x: is a FIFO, not a regular file";
constexpr const char* kDevice = "cannot read x: is a character device, not a regular file";

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        BadInput{"VerifyDirectory", directory, "verify x 7 4 3 2", kDirectory},
        BadInput{"VerifyHFileDirectory", directory, "verify 7_4_3.2 7 4 3 2 --h x", kDirectory},
        BadInput{"InfoDirectory", directory, "info x", kDirectory},
        BadInput{"ExportDirectory", directory, "export x --format json", kDirectory},
        BadInput{"VerifyFifo", fifo, "verify x 7 4 3 2", kFifo},
        BadInput{"VerifyHFileFifo", fifo, "verify 7_4_3.2 --h x", kFifo},
        BadInput{"InfoFifo", fifo, "info x", kFifo},
        BadInput{"ExportFifo", fifo, "export x --format gap", kFifo},
        BadInput{"VerifyDevZero", zero, "verify x 7 4 3 2", kDevice},
        BadInput{"VerifyHFileDevZero", zero, "verify 7_4_3.2 --h x", kDevice},
        BadInput{"InfoDevZero", zero, "info x", kDevice},
        BadInput{"ExportDevZero", zero, "export x --format sage", kDevice},
        BadInput{"NulBytes", nulBytes, "verify x", "cannot read x: holds a NUL byte on line 1"},
        BadInput{"EndlessLine", endlessLine, "info x",
                 "cannot read x: line 3 is longer than 1048576 bytes"},
        BadInput{"VerifyEmptyName", nothing, "verify '' 7 4 3 2",
                 "cannot read \"\": an empty file name"},
        BadInput{"InfoEmptyName", nothing, "info ''", "cannot read \"\": an empty file name"},
        BadInput{"ExportEmptyName", nothing, "export '' --format json",
                 "cannot read \"\": an empty file name"},
        BadInput{"InfoMissing", nothing, "info x", "cannot read x: No such file or directory"}),
    [](const testing::TestParamInfo<BadInput>& test) { return test.param.name; });

// Standard input, as pipes expect, for the verbs that read one file.
TEST_F(Inputs, ADashReadsStandardInput) {
  const ProgramRun piped =
      boundedShell(dir_.path(), "cat 7_4_3.2 | " + tessera("export - --format json", "/dev/stdin"));
  EXPECT_EQ(piped.status, kSuccess) << piped.err;
  EXPECT_NE(piped.out.find("\"rows\": [[1,1,1,1,0,0,0]"), std::string::npos) << piped.out;
  const ProgramRun info = run("info -", "7_4_3.2");
  EXPECT_EQ(info.status, kSuccess) << info.err;
  EXPECT_NE(info.out.find(": record 1 [7,4,3;2] |MAut| = 168"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.rfind("-:", 0), 0u) << info.out;
}

// The output is the input under another name: export would destroy the
// only copy of the results, so it is refused whatever the options.
TEST_F(Inputs, ExportNeverWritesOverItsInput) {
  std::filesystem::create_symlink("7_4_3.2", path("link"));
  std::filesystem::create_hard_link(path("7_4_3.2"), path("hard"));
  const std::string original = tessera_test::readFile(path("7_4_3.2"));
  const std::pair<std::string, std::string> cases[] = {
      {"export 7_4_3.2 --format gap -o 7_4_3.2", "/dev/null"},
      {"export 7_4_3.2 --format gap -o link --force", "/dev/null"},
      {"export link --format magma --output hard", "/dev/null"},
      {"export - --format json -o 7_4_3.2 --force", "7_4_3.2"}};
  for (const auto& [arguments, input] : cases) {
    const ProgramRun result = run(arguments, input);
    EXPECT_EQ(result.status, kUsage) << arguments;
    EXPECT_NE(result.err.find("is the input"), std::string::npos) << result.err;
    EXPECT_EQ(tessera_test::readFile(path("7_4_3.2")), original) << arguments;
  }
}

TEST_F(Inputs, ExportReplacesAResultFileOnlyWithForce) {
  const std::string h = tessera_test::readFile(path("7_4_3.2h"));
  const ProgramRun refused = run("export 7_4_3.2 --format json -o 7_4_3.2h");
  EXPECT_EQ(refused.status, kUsage);
  EXPECT_EQ(refused.err,
            "tessera export: 7_4_3.2h holds the results of a run; give --force to replace it\n");
  EXPECT_EQ(tessera_test::readFile(path("7_4_3.2h")), h);

  tessera_test::writeFile(path("7_4_3.2inf"), "   5     2      1\n   7     4      1\nRES 1 1\n");
  EXPECT_EQ(run("export 7_4_3.2 --format json -o 7_4_3.2inf").status, kUsage);

  const ProgramRun forced = run("export 7_4_3.2 --format json -o 7_4_3.2h --force");
  EXPECT_EQ(forced.status, kSuccess) << forced.err;
  EXPECT_EQ(tessera_test::readFile(path("7_4_3.2h")).rfind("{\n  \"source\"", 0), 0u);
  // An earlier export is no result file: writing it again needs nothing.
  const ProgramRun again = run("export 7_4_3.2 --format gap -o 7_4_3.2h");
  EXPECT_EQ(again.status, kSuccess) << again.err;
}

// Rows that do not span the stated dimension generate another code: info
// and export both say so and exit with 1; export leaves the record out.
TEST_F(Inputs, ARankDeficientRecordIsReportedNotExported) {
  auto text = generated_runs::linesOf(tessera_test::readFile(path("7_4_3.2")));
  std::size_t header = 0;
  while (text[header].empty() || text[header][0] != '?') ++header;
  std::string sum;
  for (std::size_t c = 0; c < text[header + 1].size(); ++c)
    sum += static_cast<char>('0' + ((text[header + 1][c] - '0') ^ (text[header + 2][c] - '0')));
  text[header + 4] = sum;
  tessera_test::writeFile(path("7_4_3.2"), generated_runs::joined(text));
  const std::string where = "7_4_3.2:" + std::to_string(header + 1) + ": record 1 [7,4;2]: rank 3";

  const ProgramRun info = run("info 7_4_3.2");
  EXPECT_EQ(info.status, kProblem);
  EXPECT_NE(info.out.find(where), std::string::npos) << info.out;
  const std::pair<const char*, const char*> exports[] = {{"gap", "GeneratorMatCode"},
                                                         {"json", "\"record\": 1"}};
  for (const auto& [format, code] : exports) {
    const ProgramRun exported = run(std::string("export 7_4_3.2 --format ") + format);
    EXPECT_EQ(exported.status, kProblem) << format;
    EXPECT_EQ(exported.err, where + ", not 4: the rows are linearly dependent; not exported\n");
    EXPECT_EQ(exported.out.find(code), std::string::npos) << exported.out;
  }
}

}  // namespace

// An export replaces an earlier one only once it is whole: one cut short by
// a full disk (here a file-size limit) leaves the earlier file and no
// leftovers, and a link to the output stays a link.
TEST_F(Inputs, ExportFailingPartWayKeepsTheEarlierOutput) {
  tessera_test::writeFile(path("codes.json"), "the earlier export\n");
  const ProgramRun cut = boundedShell(
      dir_.path(), "ulimit -f 1; " + tessera("export 7_4_3.2h --format json -o codes.json"));
  EXPECT_EQ(cut.status, kProblem) << cut.err;
  EXPECT_NE(cut.err.find("cannot write codes.json: File too large"), std::string::npos) << cut.err;
  EXPECT_EQ(tessera_test::readFile(path("codes.json")), "the earlier export\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("codes.json.", 0), std::string::npos)
        << entry.path();

  std::filesystem::create_symlink("codes.json", path("latest"));
  const ProgramRun linked = run("export 7_4_3.2 --format json -o latest");
  EXPECT_EQ(linked.status, kSuccess) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(path("latest")));
  EXPECT_EQ(tessera_test::readFile(path("codes.json")).rfind("{\n  \"source\"", 0), 0u);

  const ProgramRun discarded = run("export 7_4_3.2 --format gap -o /dev/null");
  EXPECT_EQ(discarded.status, kSuccess) << discarded.err;
}

}  // namespace tessera
