// A fixture for tests that drive parts of a run: a fresh temporary working
// directory in which a test makes the run's Search (with its data directory,
// code store and failure record).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generation/run_observer.h"
#include "support/temp_dir.h"

namespace tessera {

// An observer that keeps what the search hands it and says nothing.
class QuietObserver : public RunObserver {
 public:
  void fullDimensionCode(const std::int32_t[][kMaxPositions], const RunState&) override {
    ++fullDimension;
  }
  void acceptedCode(const std::int32_t[][kMaxPositions], const RunState&) override { ++accepted; }
  void fileFailure(const std::string& path, const std::string& reason) override {
    failures.push_back(path + ": " + reason);
  }
  void progress(const ProgressSnapshot&) override {}
  std::int64_t progressIntervalMs() const override { return INT64_MAX; }

  int fullDimension = 0;
  int accepted = 0;
  std::vector<std::string> failures;
};

class RunDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  TempDir dir_;

 private:
  std::filesystem::path previous_;
};

}  // namespace tessera
