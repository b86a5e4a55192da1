/*
 * Reads the files a split run's parts left behind through a read-only, non-blocking descriptor,
 * accepting only regular files, and hashes every byte with OpenSSL's SHA-256 as it is read.
 * PartFile keeps a 64 KiB buffer whose unread bytes lie between start_ and end_; next() scans it
 * for newlines and calls fill() for more, so each byte is hashed exactly once, in file order.
 * readSmallFile gathers lines up to a byte limit, and digestOfFile reads to the end keeping
 * nothing. Both report a problem as one line naming the path, and take the digest only after
 * next() returns end, since hex() spends the hasher.
 */
#include "runs/part_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessera {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  // If EVP_MD_CTX_new fails, md stays null; add() then ignores input and hex() returns
  // "unavailable".
  if (context_->md != nullptr) EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_->md); }

void Sha256::add(const char* bytes, std::size_t size) {
  if (context_->md != nullptr && size > 0) EVP_DigestUpdate(context_->md, bytes, size);
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Without a context (no memory for it) the digest matches no file.
  if (context_->md == nullptr || EVP_DigestFinal_ex(context_->md, digest, &size) != 1)
    return "unavailable";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Each byte becomes two digits, high nibble first: 0xa5 gives "a5", so 32 bytes give 64
  // characters.
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

std::string sha256Of(const std::string& text) {
  Sha256 sha;
  sha.add(text.data(), text.size());
  return sha.hex();
}

PartFile::~PartFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Opened PartFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO with no writer from hanging the open; O_NOCTTY keeps a terminal device
  // from becoming the controlling terminal.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    if (errno == ENOENT) return Opened::absent;
    reason_ = std::string("cannot be opened: ") + std::strerror(errno);
    return Opened::refused;
  }
  struct stat status {};
  // fstat on the open descriptor checks the very file that will be read; if fstat fails, status
  // stays zeroed and the reason is "is not a regular file".
  if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason_ = S_ISDIR(status.st_mode) ? "is a directory, not a file" : "is not a regular file";
    ::close(descriptor_);
    descriptor_ = -1;
    return Opened::refused;
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  return Opened::yes;
}

bool PartFile::fill() {
  if (atEnd_ || failed_ || descriptor_ < 0) return false;
  if (start_ > 0) {
    // From next(), start_ already equals end_, so nothing moves and the whole buffer is free for
    // the read.
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer_.get() + end_, kBufferSize - end_);
    if (got > 0) {
      // Hashing here covers every byte read, including the parts of lines next() drops for being
      // too long.
      sha_.add(buffer_.get() + end_, static_cast<std::size_t>(got));
      bytesRead_ += got;
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    // A read interrupted by a signal is retried; any other error sets failed_, so every later
    // fill() returns false at once.
    if (errno != EINTR) {
      failed_ = true;
      reason_ = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
  }
}

PartFile::Line PartFile::next(std::string& line, std::size_t maxLength) {
  line.clear();
  bool tooLong = false;
  for (;;) {
    const char* from = buffer_.get() + start_;
    const void* newline = std::memchr(from, '\n', end_ - start_);
    const std::size_t piece =
        newline != nullptr ? static_cast<const char*>(newline) - from : end_ - start_;
    if (!tooLong) {
      if (line.size() + piece > maxLength) {
        line.append(from, maxLength - line.size());
        tooLong = true;
      } else {
        line.append(from, piece);
      }
    }
    if (newline != nullptr) {
      start_ += piece + 1;
      return tooLong ? Line::tooLong : Line::read;
    }
    start_ = end_;
    if (!fill()) {
      if (failed_) return Line::failed;
      if (tooLong) return Line::tooLong;
      // A last line without a newline still comes back as read: "a\nb" yields "a", "b", then end.
      return line.empty() ? Line::end : Line::read;
    }
  }
}

Opened readSmallFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text,
                     std::string& reason, std::string* sha256) {
  PartFile file;
  const Opened opened = file.open(path);
  if (opened != Opened::yes) {
    if (opened == Opened::refused) reason = path.string() + " " + file.reason();
    return opened;
  }
  text.clear();
  std::string line;
  for (;;) {
    const PartFile::Line got = file.next(line, maxBytes);
    if (got == PartFile::Line::end) {
      if (sha256 != nullptr) *sha256 = file.digest();
      return Opened::yes;
    }
    if (got == PartFile::Line::failed) {
      reason = path.string() + " " + file.reason();
      return Opened::refused;
    }
    // The +1 counts the newline appended below, even after a last line that had none, so text
    // never exceeds maxBytes.
    if (got == PartFile::Line::tooLong || text.size() + line.size() + 1 > maxBytes) {
      reason = path.string() + " is longer than " + std::to_string(maxBytes) + " bytes";
      return Opened::refused;
    }
    text.append(line).push_back('\n');
  }
}

std::string digestOfFile(const std::filesystem::path& path, std::int64_t& size,
                         std::string& digest) {
  PartFile file;
  const Opened opened = file.open(path);
  if (opened == Opened::absent) return path.string() + " is missing";
  if (opened == Opened::refused) return path.string() + " " + file.reason();
  std::string line;
  // Lines are not kept: only their bytes go into the digest.
  constexpr std::size_t kNothingKept = 0;
  for (;;) {
    // With a limit of 0 a non-empty line comes back as tooLong; that is ignored, as only the
    // hashed bytes matter.
    const PartFile::Line got = file.next(line, kNothingKept);
    if (got == PartFile::Line::end) break;
    if (got == PartFile::Line::failed) return path.string() + " " + file.reason();
  }
  size = file.bytesRead();
  digest = file.digest();
  return "";
}

}  // namespace tessera
