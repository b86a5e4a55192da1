// Reading a text file named by a user, who may name anything: a directory, a
// FIFO that nobody writes to, /dev/zero, a file of NUL bytes, a file that
// never ends a line. Every reader of the program's own files goes through
// here, so that each of these ends in one line saying why, at once, instead
// of a hang, an abort or memory without bound.
#pragma once

#include <cstddef>
#include <string>

namespace tessera {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that the result of the close can be checked.
  int close();

 private:
  int fd_;
};

// How much of a file a reader takes: more is refused, not read.
struct TextLimits {
  std::size_t maxBytes;
  std::size_t maxLineBytes;
};

// NotRegular: a directory, FIFO, device or socket stands at the path.
enum class OpenOutcome { Opened, Missing, NotRegular, Refused };

struct OpenedFile {
  OpenOutcome outcome = OpenOutcome::Refused;
  FileDescriptor descriptor;  // open only when Opened
  std::string reason;         // why not, without the path: "is a directory", ...
};

// Opens `path` for reading, accepting only a regular file. The open does not
// block, so that a FIFO in the file's place is refused like a directory, a
// device or a socket. An empty path is refused with its own reason.
OpenedFile openRegularFile(const std::string& path);

enum class TextOutcome { Read, Missing, NotRegular, Refused };

struct TextFile {
  TextOutcome outcome = TextOutcome::Refused;
  std::string text;    // the whole file when Read
  std::string reason;  // why not, without the path
};

// The whole of a regular file within `limits`. A file larger than
// limits.maxBytes, a line longer than limits.maxLineBytes or a NUL byte (no
// text file holds one) is refused as soon as it is seen.
TextFile readTextFile(const std::string& path, const TextLimits& limits);

// The same for what an open descriptor delivers (standard input, say, which
// may be a pipe): read to its end within `limits`.
TextFile readTextStream(int fd, const TextLimits& limits);

// "a directory", "a FIFO", ... for a file mode that is not a regular file.
std::string fileTypeName(unsigned mode);

}  // namespace tessera
