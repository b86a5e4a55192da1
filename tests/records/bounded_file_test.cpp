/*
 * Tests a bounded text reader. readTextFile classifies a path before reading it and returns an
 * outcome, a reason string and the text. readTextStream applies the same byte and line limits to
 * an open descriptor such as a pipe. openRegularFile hands back a descriptor only for a regular
 * file. Each test gets its own temporary directory, and an alarm armed in SetUp and cleared in
 * TearDown, so a read that blocks ends the binary instead of hanging the suite.
 */
#include "records/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace tessera {

namespace {

// The first field is the byte limit and the second the line-length limit, as the expected reasons
// "larger than 1048576 bytes" and "longer than 1000 bytes" show.
constexpr TextLimits kLimits{1 << 20, 1000};
// A reader that blocks on a FIFO or reads /dev/zero to its end would hang
// the suite; the alarm ends the test binary instead.
constexpr unsigned kBoundSeconds = 10;

class Bounded : public testing::Test {
 protected:
  // alarm replaces any pending alarm, so each test gets a fresh bound. TearDown's alarm(0) cancels
  // it so that it cannot fire during a later test.
  void SetUp() override { alarm(kBoundSeconds); }
  void TearDown() override { alarm(0); }

  // Names resolve inside the fixture's TempDir, which is made anew for each test, so a name such
  // as "x" never meets a file left by another test.
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is returned, so the reader sees the whole text.
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

  TempDir dir_;
};

TEST_F(Bounded, ReadsARegularFileWhole) {
  const TextFile file = readTextFile(write("f", "one\ntwo\n"), kLimits);
  EXPECT_EQ(file.outcome, TextOutcome::Read) << file.reason;
  EXPECT_EQ(file.text, "one\ntwo\n");
}

// A refused case: make builds whatever is needed at the given path and returns the path to read,
// which may be another one, such as the empty name or /dev/zero.
struct Stand {
  const char* name;
  std::function<std::string(const std::string& path)> make;  // the path to read
  TextOutcome outcome;
  const char* reason;
};

class StandIns : public Bounded, public testing::WithParamInterface<Stand> {};

// On any refusal the text must stay empty, even when part of the file was read before the reason
// was found.
TEST_P(StandIns, AreRefusedAtOnceWithAReason) {
  const TextFile file = readTextFile(GetParam().make(path("x")), kLimits);
  EXPECT_EQ(file.outcome, GetParam().outcome);
  EXPECT_EQ(file.reason, GetParam().reason);
  EXPECT_EQ(file.text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandIns,
    testing::Values(
        Stand{"Missing", [](const std::string& p) { return p; }, TextOutcome::Missing,
              "No such file or directory"},
        Stand{"EmptyName", [](const std::string&) { return std::string(); }, TextOutcome::Refused,
              "an empty file name"},
        Stand{"Directory",
              [](const std::string& p) {
                std::filesystem::create_directory(p);
                return p;
              },
              TextOutcome::NotRegular, "is a directory, not a regular file"},
        Stand{"Fifo",
              [](const std::string& p) {
                mkfifo(p.c_str(), 0600);
                return p;
              },
              TextOutcome::NotRegular, "is a FIFO, not a regular file"},
        Stand{"EndlessDevice", [](const std::string&) { return std::string("/dev/zero"); },
              TextOutcome::NotRegular, "is a character device, not a regular file"},
        Stand{"LinkToEndlessDevice",
              [](const std::string& p) {
                // The link points at a character device, so the reader must classify the link's
                // target and refuse it just as it refuses /dev/zero named directly.
                std::filesystem::create_symlink("/dev/zero", p);
                return p;
              },
              TextOutcome::NotRegular, "is a character device, not a regular file"},
        Stand{"NulBytes",
              [](const std::string& p) {
                std::ofstream(p, std::ios::binary) << "line 1\nline 2\n" << std::string(5000, '\0');
                return p;
              },
              TextOutcome::Refused, "holds a NUL byte on line 3: not a text file"},
        Stand{"EndlessLine",
              [](const std::string& p) {
                std::ofstream(p, std::ios::binary) << "short\n" << std::string(5000, 'x');
                return p;
              },
              TextOutcome::Refused, "line 2 is longer than 1000 bytes: not a file it reads"},
        Stand{"SparseGiant",
              [](const std::string& p) {
                std::ofstream{p};
                // This extends the empty file to 8 << 30 = 8589934592 bytes without writing data.
                // The reason shows the reader refuses it by size instead of reading its zeros.
                std::filesystem::resize_file(p, std::uintmax_t{8} << 30);
                return p;
              },
              TextOutcome::Refused, "larger than 1048576 bytes"}),
    [](const testing::TestParamInfo<Stand>& test) { return test.param.name; });

// Standard input may be a pipe: read to its end, under the same limits.
TEST_F(Bounded, ReadsAPipeWithinTheLimits) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string text = "?4 7 2 1\n1111000\n";
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  // The write end is closed before reading, so the reader meets end of file after the text; with
  // it open, readTextStream would block until the alarm.
  const TextFile file = readTextStream(ends[0], kLimits);
  ::close(ends[0]);
  EXPECT_EQ(file.outcome, TextOutcome::Read);
  EXPECT_EQ(file.text, text);
}

TEST_F(Bounded, StopsAPipeThatOutgrowsTheLimit) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Each of the 2000 lines is empty, well under the 10-byte line limit, so only the 1500-byte
  // total can refuse them.
  const std::string lines(2000, '\n');  // short lines, more of them than the limit holds
  const TextLimits small{1500, 10};
  ASSERT_EQ(::write(ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(ends[1]);
  const TextFile file = readTextStream(ends[0], small);
  ::close(ends[0]);
  EXPECT_EQ(file.outcome, TextOutcome::Refused);
  EXPECT_EQ(file.reason, "larger than 1500 bytes");
}

TEST_F(Bounded, OpensOnlyRegularFilesForOthersToStreamFrom) {
  OpenedFile regular = openRegularFile(write("r", "text"));
  ASSERT_EQ(regular.outcome, OpenOutcome::Opened) << regular.reason;
  char buffer[8] = {};
  // Reading 4 bytes, the length of "text", shows that the descriptor is open at the start of the
  // file.
  EXPECT_EQ(::read(regular.descriptor.get(), buffer, sizeof buffer), 4);
  mkfifo(path("fifo").c_str(), 0600);
  // The FIFO has no writer, so an open that waited for one would hang until the alarm; a closed
  // descriptor shows it was refused without being opened.
  const OpenedFile fifo = openRegularFile(path("fifo"));
  EXPECT_EQ(fifo.outcome, OpenOutcome::NotRegular);
  EXPECT_FALSE(fifo.descriptor.isOpen());
}

}  // namespace

}  // namespace tessera
