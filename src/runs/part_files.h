// Reading what the parts of a split run left behind without trusting it: a
// part's directory may have been edited, truncated or replaced by anything
// (a directory, a FIFO, a device, an endless file). Only regular files are
// read, in bounded pieces, and every byte read goes into a SHA-256 digest so
// that a file can be compared with the digest its part recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tessera {

// The SHA-256 digest of a byte stream, as 64 lowercase hexadecimal digits.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const char* bytes, std::size_t size);
  // The digest of everything added; the object is spent afterwards.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256Of(const std::string& text);

enum class Opened { yes, absent, refused };

// One file of a part, read line by line.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Opens `path` without waiting (a FIFO does not block) and only when it is
  // a regular file; otherwise reason() says why, in words that follow the
  // path ("is a directory").
  Opened open(const std::filesystem::path& path);
  const std::string& reason() const { return reason_; }

  enum class Line { read, tooLong, end, failed };
  // The next line without its newline. A line longer than `maxLength` is
  // skipped to its end and reported as tooLong (`line` then holds its start).
  Line next(std::string& line, std::size_t maxLength);

  std::int64_t bytesRead() const { return bytesRead_; }
  // The digest of the bytes read so far: of the whole file once next()
  // has returned end.
  std::string digest() { return sha_.hex(); }

 private:
  bool fill();

  int descriptor_ = -1;
  std::string reason_;
  Sha256 sha_;
  static constexpr std::size_t kBufferSize = 1 << 16;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  std::int64_t bytesRead_ = 0;
};

// Reads a whole small file (a completion record) of at most `maxBytes`.
// Opened::yes with the text, or absent, or refused with one line naming the
// path and the reason in `reason`. `sha256`, when given, gets the digest of
// the bytes read, taken as they were read.
Opened readSmallFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text,
                     std::string& reason, std::string* sha256 = nullptr);

// The size and digest of a whole file; "" or why not (one line naming it).
std::string digestOfFile(const std::filesystem::path& path, std::int64_t& size,
                         std::string& digest);

}  // namespace tessera
