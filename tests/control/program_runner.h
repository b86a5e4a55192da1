// Runs the built program the way an operator would: in a fresh working
// directory, with the answers piped into standard input.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tessera::tessera_test {

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A scratch directory holding the program's working directory `work` and,
// beside it, the piped input and the captured output.
class ProgramSandbox {
 public:
  ProgramSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directory(work());
  }
  ~ProgramSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path settings() const { return work() / "RES_DIR" / "settings"; }

  // The timeout only guards the test suite against a program that loops.
  ProgramRun run(const std::string& input, int timeoutSeconds = 60) const {
    return runWith("", input, "timeout " + std::to_string(timeoutSeconds));
  }

  // The program with command-line arguments (a shell word list) and no input.
  ProgramRun runArguments(const std::string& arguments, int timeoutSeconds = 60) const {
    return runWith(arguments, "", "timeout " + std::to_string(timeoutSeconds));
  }

  // The program under resource limits, e.g. "ulimit -v 300000" (a shell
  // command run before it in the same shell).
  ProgramRun runLimited(const std::string& limits, const std::string& arguments,
                        int timeoutSeconds = 60) const {
    return runWith(arguments, "", "timeout " + std::to_string(timeoutSeconds), limits + "; ");
  }

  // The program with arguments, sent SIGTERM after `seconds`: its own exit
  // status is returned.
  ProgramRun runTerminatedAfter(const std::string& arguments, double seconds) const {
    return runWith(arguments, "", "timeout --preserve-status -s TERM " + std::to_string(seconds));
  }

 private:
  ProgramRun runWith(const std::string& arguments, const std::string& input,
                     const std::string& timeout, const std::string& before = "") const {
    writeFile(root_ / "input", input);
    std::string command = "cd '" + work().string() + "' && " + before + timeout +
                          " '" TESSERA_BINARY "' " + arguments + " < '" +
                          (root_ / "input").string() + "' > '" + (root_ / "stdout").string() +
                          "' 2> '" + (root_ / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    ProgramRun result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = readFile(root_ / "stdout");
    result.err = readFile(root_ / "stderr");
    return result;
  }

  std::filesystem::path root_;
};

inline int countOccurrences(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

inline int lineCount(const std::string& text) {
  int count = 0;
  for (char c : text) count += (c == '\n');
  return count;
}

}  // namespace tessera::tessera_test
