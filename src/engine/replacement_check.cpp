#include "engine/replacement_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/provenance.h"
#include "engine/result_files.h"

namespace tessera {

namespace {

// The header and provenance lines of any result file fit in this many bytes
// (the longest is the list of allowed weights, under 4 kB).
constexpr std::size_t kHeaderBytes = 1 << 16;

std::string headerTextOf(const RunParameters& p) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return "";
  writeResultHeader(memory, p);
  std::fclose(memory);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

enum class Existing { absent, readable, unreadable };

// The first bytes of the file at `path`, read without waiting on a FIFO or
// following a link.
Existing readBeginning(const std::string& path, std::string& text) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT ? Existing::absent : Existing::unreadable;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return Existing::unreadable;
  }
  text.resize(kHeaderBytes);
  const ssize_t got = read(descriptor, text.data(), text.size());
  close(descriptor);
  if (got < 0) return Existing::unreadable;
  text.resize(static_cast<std::size_t>(got));
  return Existing::readable;
}

// The header before the first record or provenance line.
std::string headerPart(const std::string& text) {
  std::size_t end = 0;
  while (end < text.size()) {
    if (text[end] == '?' || text.compare(end, 3, "== ") == 0) break;
    const std::size_t lineEnd = text.find('\n', end);
    if (lineEnd == std::string::npos) return text;
    end = lineEnd + 1;
  }
  return text.substr(0, end);
}

// The value of the provenance line "== <key>: value", or empty.
std::string provenanceValue(const std::string& text, const std::string& key) {
  const std::string marker = "\n== " + key + ": ";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size();
  return text.substr(start, text.find('\n', start) - start);
}

// What the existing file classifies, in as few words as it allows.
std::string describedBy(const std::string& text) {
  const std::string restrictions = provenanceValue(text, "Restrictions");
  if (!restrictions.empty()) {
    const std::string equivalence = provenanceValue(text, "Equivalence");
    return restrictions + (equivalence.empty() ? "" : ", " + equivalence + " equivalence");
  }
  const std::string header = headerPart(text);
  const std::size_t start = header.find_first_not_of("\n ");
  if (start == std::string::npos) return "no header";
  return header.substr(start, header.find('\n', start) - start);
}

}  // namespace

std::string replacementConflict(const std::string& mainPath, const RunParameters& p,
                                int doublyEven) {
  std::string text;
  switch (readBeginning(mainPath, text)) {
    case Existing::absent:
      return "";
    case Existing::unreadable:
      return mainPath + " is there but cannot be read to see what it holds; --force replaces it";
    case Existing::readable:
      break;
  }
  const std::string equivalence = provenanceValue(text, "Equivalence");
  const bool sameHeader = headerPart(text) == headerTextOf(p);
  const bool sameEquivalence = equivalence.empty() || equivalence == equivalenceText(p);
  if (sameHeader && sameEquivalence) return "";
  return mainPath + " holds another classification (" + describedBy(text) +
         "); this run: " + restrictionsText(p, doublyEven) + ", " + equivalenceText(p) +
         " equivalence; --force replaces it";
}

}  // namespace tessera
