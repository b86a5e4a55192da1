#include "referee/code_classes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "referee/code_algebra.h"

namespace tessera::referee {

namespace {

// Codes are labelled in chunks, the chunk's codes in parallel, and joined
// to the classes in input order: the result does not depend on the threads,
// and only a chunk's keys are held at a time.
constexpr std::size_t kChunk = 64;
constexpr unsigned kMaxThreads = 8;

// work(i) for i = 0..count-1 on the machine's cores. Traces keeps its
// workspace per thread, and everything else here is the work's own.
template <class Work>
void inParallel(std::size_t count, const Work& work) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < count; ++t)
    pool.emplace_back([&worker] {
      worker();
      releaseThreadWorkspace();
    });
  worker();
  for (std::thread& thread : pool) thread.join();
}

// The canonical key is a list of 32-bit numbers, mostly small and sorted
// within each vertex's neighbours: written as variable-length differences
// it keeps the same information in a fraction of the memory, which counts
// when thousands of classes are kept.
std::string compacted(const std::string& key) {
  std::string out;
  out.reserve(key.size() / 3);
  std::int64_t previous = 0;
  for (std::size_t at = 0; at + sizeof(std::int32_t) <= key.size(); at += sizeof(std::int32_t)) {
    std::int32_t value = 0;
    std::memcpy(&value, key.data() + at, sizeof value);
    const std::int64_t difference = value - previous;
    previous = value;
    std::uint64_t zigzag = difference < 0 ? (static_cast<std::uint64_t>(-difference) << 1) - 1
                                          : static_cast<std::uint64_t>(difference) << 1;
    do {
      const auto low = static_cast<char>(zigzag & 0x7F);
      zigzag >>= 7;
      out += static_cast<char>(low | (zigzag != 0 ? 0x80 : 0));
    } while (zigzag != 0);
  }
  out.append(key, key.size() - key.size() % sizeof(std::int32_t), std::string::npos);
  return out;
}

// The key of a code's class and its group orders, from one labelling of
// the code (and for q = 4 under semilinear equivalence one of its
// conjugate, which joins the group exactly when it maps the code to an
// equivalent one).
struct Labelled {
  std::string failure;
  std::string key;
  mpz_class monomialGroupOrder;
  std::optional<mpz_class> semilinearGroupOrder;
};

Labelled label(const FiniteField& field, const Matrix& echelon, int length,
               Equivalence equivalence) {
  Labelled result;
  MonomialResult own = analyseMonomially(field, echelon, length);
  if (!own.failure.empty()) {
    result.failure = std::move(own.failure);
    return result;
  }
  result.key = std::move(own.canonicalKey);
  result.monomialGroupOrder = own.groupOrder;
  if (field.order() != 4 || equivalence != Equivalence::Semilinear) return result;
  const Matrix conjugate = reducedEchelon(field, conjugateRows(field, echelon));
  MonomialResult image = analyseMonomially(field, conjugate, length, {true, false});
  if (!image.failure.empty()) {
    result.failure = std::move(image.failure);
    return result;
  }
  const bool selfConjugate = image.canonicalKey == result.key;
  result.semilinearGroupOrder = own.groupOrder * (selfConjugate ? 2 : 1);
  result.key = std::min(result.key, image.canonicalKey);
  return result;
}

// By enumerating the smaller of the code and its dual (the labelling has
// already refused codes too large for that).
int minimumDistance(const FiniteField& field, const Matrix& echelon, int length) {
  const int dimension = static_cast<int>(echelon.size());
  if (dimension <= length - dimension)
    return minimumWeight(enumerateWeights(field, echelon, length));
  const Matrix dual = dualBasis(field, echelon, length);
  return minimumWeight(macWilliamsTransform(enumerateWeights(field, dual, length), field.order(),
                                            length - dimension));
}

}  // namespace

CodeClasses groupIntoClasses(const std::vector<const CodeRecord*>& codes, Equivalence equivalence) {
  CodeClasses result;
  result.classOf.assign(codes.size(), 0);
  std::unordered_map<std::string, std::size_t> classOfKey;
  std::vector<Labelled> chunk;
  for (std::size_t start = 0; start < codes.size(); start += kChunk) {
    chunk.assign(std::min(kChunk, codes.size() - start), Labelled{});
    inParallel(chunk.size(), [&](std::size_t j) {
      const CodeRecord& record = *codes[start + j];
      const FiniteField field(record.q);
      chunk[j] = label(field, reducedEchelon(field, record.rows), record.length, equivalence);
    });
    for (std::size_t j = 0; j < chunk.size(); ++j) {
      const std::size_t i = start + j;
      if (!chunk[j].failure.empty()) {
        result.failures.push_back({i, std::move(chunk[j].failure)});
        continue;
      }
      const auto [at, isNew] =
          classOfKey.try_emplace(compacted(chunk[j].key), result.classes.size());
      if (isNew)
        result.classes.push_back(CodeClass{i,
                                           {},
                                           0,
                                           std::move(chunk[j].monomialGroupOrder),
                                           std::move(chunk[j].semilinearGroupOrder)});
      result.classOf[i] = at->second;
      result.classes[at->second].members.push_back(i);
    }
  }
  inParallel(result.classes.size(), [&](std::size_t c) {
    const CodeRecord& record = *codes[result.classes[c].representative];
    const FiniteField field(record.q);
    result.classes[c].minimumDistance =
        minimumDistance(field, reducedEchelon(field, record.rows), record.length);
  });
  return result;
}

}  // namespace tessera::referee
