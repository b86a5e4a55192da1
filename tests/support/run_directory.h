// A fixture for tests that drive parts of a run: a fresh temporary working
// directory with its data directory, the code-store directory, and no failure
// left over from an earlier test; everything opened is closed again.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "generation/data_directory.h"
#include "generation/run_failure.h"
#include "generation/code_store.h"
#include "generation/run_observer.h"
#include "support/temp_dir.h"

// An observer that keeps what the search hands it and says nothing.
class QuietObserver : public RunObserver {
 public:
  void fullDimensionCode(const std::int32_t[][kMaxPositions], const RunState&) override { ++fullDimension; }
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
    useDataDirectory("");
    allocateStoreDirectory();
    clearRunFailure();
  }
  void TearDown() override {
    if (hashFiles[0] != nullptr) std::fclose(hashFiles[0]);
    hashFiles[0] = nullptr;
    bucketHead = releasePackedMatrix(bucketHead);
    bucketCount = releaseByteMatrix(bucketCount);
    clearRunFailure();
    std::filesystem::current_path(previous_);
  }

  TempDir dir_;

 private:
  std::filesystem::path previous_;
};
