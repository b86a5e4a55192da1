// A fresh temporary directory for tests that touch the working directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tessera {

// Makes a uniquely named directory under the system temp directory on construction and removes it
// with its contents on destruction; copying is deleted so one owner removes it once.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random draws make name clashes between concurrent tests unlikely.
    path_ = std::filesystem::temp_directory_path() /
            ("tessera-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::string read(const std::string& name) const {
    // A missing file yields an empty string.
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tessera
