// A fixture for tests that drive parts of a run: a fresh temporary working
// directory with its data directory, the code-store directory, and no failure
// left over from an earlier test; everything opened is closed again.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "control/data_directory.h"
#include "control/run_failure.h"
#include "generation/code_store.h"
#include "support/temp_dir.h"

class RunDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    prepareDataDirectory();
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
