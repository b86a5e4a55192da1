// What a run does when something around it goes wrong: a second writer in
// its directory, a memory or file-size limit, a link planted at its partial
// names. Each case runs the program itself, as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "control/program_runner.h"

extern char** environ;

namespace tessera {

namespace {

namespace fs = std::filesystem;
using tessera_test::ProgramRun;
using tessera_test::ProgramSandbox;
using tessera_test::readFile;

// A run in the background that lasts long enough to be caught holding its
// lock; stopped at the end of the test.
class BackgroundRun {
 public:
  BackgroundRun(const fs::path& directory, const std::string& n, const std::string& k,
                const std::string& d, const std::string& q) {
    const std::string dir = directory.string();
    const char* argv[] = {TESSERA_BINARY, "run",     n.c_str(), k.c_str(),   d.c_str(),
                          q.c_str(),      "--quiet", "--dir",   dir.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, TESSERA_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) !=
        0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BackgroundRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// True once the holder has written its process id into the lock file.
bool waitForLockOf(const fs::path& directory, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(directory / ".tessera-lock") == std::to_string(pid) + "\n") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Two runs in one directory would write the same names and share RES_DIR's
// working files; the second is refused at once and touches nothing, whatever
// it classifies.
TEST(RunIntegrity, SecondRunInTheSameDirectoryIsRefusedWhileTheFirstWrites) {
  ProgramSandbox box;
  const fs::path out = box.work() / "out";
  fs::create_directory(out);
  BackgroundRun first(out, "17", "8", "3", "2");  // runs for a minute or more
  ASSERT_GT(first.pid(), 0);
  ASSERT_TRUE(waitForLockOf(out, first.pid()));
  ASSERT_TRUE(first.running());

  for (const char* arguments : {"run 17 8 3 2 --dir out", "run 7 4 3 2 --dir out"}) {
    SCOPED_TRACE(arguments);
    const ProgramRun second = box.runArguments(arguments, 20);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("in use by another tessera process (process " +
                              std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(tessera_test::lineCount(second.err), 1) << second.err;
  }
  EXPECT_FALSE(fs::exists(out / "7_4_3.2.partial"));
  EXPECT_FALSE(fs::exists(out / "7_4_3.2"));
  EXPECT_TRUE(first.running());
}

// Memory or file size exhausted: one line with the reason, exit 1, the
// output kept under the partial names, an earlier result untouched.
struct LimitCase {
  const char* name;
  const char* limit;
  const char* arguments;
  const char* partial;
  const char* reason;
};

class RunUnderALimit : public testing::TestWithParam<LimitCase> {};

TEST_P(RunUnderALimit, StopsWithItsReasonAndKeepsEarlierResults) {
  const LimitCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer reserves terabytes of address space at start-up.
  if (std::string(c.limit).find("ulimit -v") != std::string::npos)
    GTEST_SKIP() << "a limit on address space stops the sanitizer itself";
#endif
  ProgramSandbox box;
  const std::string final =
      std::string(c.partial).substr(0, std::string(c.partial).find(".partial"));
  tessera_test::writeFile(box.work() / final, "earlier");
  const ProgramRun run = box.runLimited(c.limit, c.arguments);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(box.work() / c.partial));
  EXPECT_EQ(readFile(box.work() / final), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunUnderALimit,
    testing::Values(LimitCase{"memory", "ulimit -v 30000", "run 50 3 1 5 --quiet",
                              "50_3_1.5h.partial", "tessera: out of memory at dimension "},
                    LimitCase{"file_size", "ulimit -f 2", "run 10 5 3 2 --quiet",
                              "10_5_3.2h.partial", "10_5_3.2h.partial: File too large"}),
    [](const testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The names n_k_d.q cannot tell two classifications with other restrictions
// apart: the command line keeps a complete result of another one unless told
// --force, and says what each classifies.
struct ReplacementCase {
  const char* name;
  const char* first;   // arguments of the run that leaves its result
  const char* second;  // arguments of the run that comes after it
  const char* file;
  bool replaced;
  const char* reason;  // a piece of the refusal
};

class SecondRunUnderTheSameNames : public testing::TestWithParam<ReplacementCase> {};

TEST_P(SecondRunUnderTheSameNames, ReplacesOnlyTheSameClassificationOrWhenForced) {
  const ReplacementCase& c = GetParam();
  ProgramSandbox box;
  ASSERT_EQ(box.runArguments(c.first).status, 0);
  const std::string before = readFile(box.work() / c.file);
  const ProgramRun second = box.runArguments(c.second);
  if (c.replaced) {
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(readFile(box.work() / c.file).find("== Command: tessera " + std::string(c.second)),
              std::string::npos);
    return;
  }
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find(c.reason), std::string::npos) << second.err;
  EXPECT_EQ(tessera_test::lineCount(second.err), 1) << second.err;
  EXPECT_EQ(readFile(box.work() / c.file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondRunUnderTheSameNames,
    testing::Values(ReplacementCase{"same_classification", "run 9 3 4 3 --quiet",
                                    "run 9 3 4 3 --quiet", "9_3_4.3", true, ""},
                    ReplacementCase{"other_dual_distance", "run 9 3 4 3 --quiet",
                                    "run 9 3 4 3 --dual-distance 3 --quiet", "9_3_4.3", false,
                                    "9_3_4.3 holds another classification (n=9 k=3 d=4 q=3 dw=1 "
                                    "self-orthogonal=0 dual-distance=1"},
                    ReplacementCase{"other_weights", "run 12 4 4 2 --quiet",
                                    "run 12 4 4 2 --dw 2 --weights 4,8 --quiet", "12_4_4.2", false,
                                    "this run: n=12 k=4 d=4 q=2 dw=2"},
                    ReplacementCase{"other_equivalence", "run 7 3 3 4 --quiet",
                                    "run 7 3 3 4 --equivalence linear --quiet", "7_3_3.4", false,
                                    "semilinear equivalence); this run"},
                    ReplacementCase{"forced", "run 9 3 4 3 --quiet",
                                    "run 9 3 4 3 --dual-distance 3 --force --quiet", "9_3_4.3",
                                    true, ""}),
    [](const testing::TestParamInfo<ReplacementCase>& param) {
      return std::string(param.param.name);
    });

TEST(RunIntegrity, FileOfAnotherKindUnderTheResultNameIsKept) {
  ProgramSandbox box;
  tessera_test::writeFile(box.work() / "7_4_3.2", "my notes\n");
  const ProgramRun run = box.runArguments("run 7 4 3 2 --quiet");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("7_4_3.2 holds another classification (my notes)"), std::string::npos)
      << run.err;
  EXPECT_EQ(readFile(box.work() / "7_4_3.2"), "my notes\n");
}

}  // namespace

}  // namespace tessera
