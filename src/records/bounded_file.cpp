/*
 * Reads a user-named file into memory with limits on size, line length and content. The file is
 * opened read-only and non-blocking, and anything that is not a regular file is refused before a
 * read is tried. A file already larger than the limit is refused from its size alone. Otherwise
 * the descriptor goes through readTextStream, which reads fixed blocks and passes each to
 * LimitedText. LimitedText carries the line count and the current line length from one block to
 * the next, and refuses on the first byte that breaks a limit.
 */
#include "records/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessera {

namespace {

// Memory held at once is bounded by maxBytes of accepted text plus this one read buffer.
constexpr std::size_t kReadBlock = 1 << 16;

std::string byteCount(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

// Appends one block to `file.text`, checking the limits byte by byte for
// NULs and line lengths. False (with the reason) when the block breaks one.
class LimitedText {
 public:
  explicit LimitedText(const TextLimits& limits) : limits_(limits) {}

  bool append(const char* block, std::size_t size, TextFile& file) {
    if (file.text.size() + size > limits_.maxBytes)
      return refuse(file, "larger than " + byteCount(limits_.maxBytes));
    for (std::size_t i = 0; i < size; ++i) {
      const char c = block[i];
      if (c == '\0')
        return refuse(file, "holds a NUL byte on line " + line() + ": not a text file");
      // The newline itself is not counted, so a line of exactly maxLineBytes characters passes.
      if (c == '\n') {
        ++lines_;
        lineBytes_ = 0;
      } else if (++lineBytes_ > limits_.maxLineBytes) {
        return refuse(file, "line " + line() + " is longer than " +
                                byteCount(limits_.maxLineBytes) + ": not a file it reads");
      }
    }
    file.text.append(block, size);
    return true;
  }

 private:
  // Lines are numbered from 1 for messages: lines_ counts completed lines, so the line being
  // scanned is lines_ + 1.
  std::string line() const { return std::to_string(lines_ + 1); }
  // Clears and shrinks the text so a refused file holds no partial content and keeps no memory.
  static bool refuse(TextFile& file, std::string reason) {
    file.outcome = TextOutcome::Refused;
    file.reason = std::move(reason);
    file.text.clear();
    file.text.shrink_to_fit();
    return false;
  }

  TextLimits limits_;
  std::size_t lines_ = 0;
  std::size_t lineBytes_ = 0;
};

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// The self-test stops a self-move from closing the descriptor it is about to keep.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// fd_ becomes -1 whatever ::close returns, so the destructor never closes the number a second
// time.
int FileDescriptor::close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

std::string fileTypeName(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

OpenedFile openRegularFile(const std::string& path) {
  OpenedFile file;
  if (path.empty()) {
    file.reason = "an empty file name";
    return file;
  }
  // O_NONBLOCK makes the open of a FIFO with no writer return at once instead of waiting. The type
  // check below then refuses the FIFO.
  FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!descriptor.isOpen()) {
    // Only ENOENT counts as Missing; every other open error is Refused with the system's text.
    file.outcome = errno == ENOENT ? OpenOutcome::Missing : OpenOutcome::Refused;
    file.reason = std::strerror(errno);
    return file;
  }
  struct stat info {};
  // Checking the open descriptor, not the path, makes the type test apply to the very file that
  // was opened. A failure here leaves the default outcome Refused.
  if (::fstat(descriptor.get(), &info) != 0) {
    file.reason = std::strerror(errno);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.outcome = OpenOutcome::NotRegular;
    file.reason = "is " + fileTypeName(info.st_mode) + ", not a regular file";
    return file;
  }
  // Reads from here on wait for the disk as usual.
  const int flags = ::fcntl(descriptor.get(), F_GETFL);
  // If F_GETFL fails the flags are left alone and the file is still returned as Opened.
  if (flags >= 0) ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);
  file.outcome = OpenOutcome::Opened;
  file.descriptor = std::move(descriptor);
  return file;
}

TextFile readTextStream(int fd, const TextLimits& limits) {
  TextFile file;
  LimitedText text(limits);
  std::string block(kReadBlock, '\0');
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    // A read interrupted by a signal is simply retried.
    if (got < 0 && errno == EINTR) continue;
    // A read error drops any text gathered so far; the outcome stays at its default, Refused.
    if (got < 0) {
      file.reason = std::strerror(errno);
      file.text.clear();
      return file;
    }
    if (got == 0) break;
    if (!text.append(block.data(), static_cast<std::size_t>(got), file)) return file;
  }
  // End of input with no refusal gives Read; an empty file yields Read with empty text.
  file.outcome = TextOutcome::Read;
  return file;
}

TextFile readTextFile(const std::string& path, const TextLimits& limits) {
  OpenedFile opened = openRegularFile(path);
  if (opened.outcome != OpenOutcome::Opened) {
    TextFile file;
    file.outcome = opened.outcome == OpenOutcome::Missing      ? TextOutcome::Missing
                   : opened.outcome == OpenOutcome::NotRegular ? TextOutcome::NotRegular
                                                               : TextOutcome::Refused;
    file.reason = std::move(opened.reason);
    return file;
  }
  struct stat info {};
  // A file whose size already exceeds the limit is refused without reading a byte. If fstat fails,
  // this test is skipped and the stream checks still apply.
  if (::fstat(opened.descriptor.get(), &info) == 0 &&
      static_cast<std::size_t>(info.st_size) > limits.maxBytes) {
    TextFile file;
    file.reason = "larger than " + byteCount(limits.maxBytes);
    return file;
  }
  return readTextStream(opened.descriptor.get(), limits);
}

}  // namespace tessera
