#include "generation/search.h"

#include "generation/data_directory.h"
#include "generation/extension.h"
#include "generation/run_observer.h"
#include "generation/seed_file.h"

namespace tessera {

Search::Search(const RunParameters& runParameters, std::int32_t doublyEvenFlag,
               const std::string& resultPrefix)
    : parameters_(runParameters),
      doublyEven_(doublyEvenFlag),
      dataDirectory_(makeDataDirectory(resultPrefix)),
      state_(runStateOf(runParameters)),
      store_(dataDirectory_ + kStoreFileName, failure_),
      field_(runParameters.q),
      generator_(makeZeroed<GeneratorRows>()),
      tables_(makeZeroed<SplitTables>()),
      candidates_(std::make_unique<CandidateTest>(field_)) {}

void Search::run(RunObserver& observer) {
  if (!writeSeeds(*this)) return;
  // real_sol.1 is a byte copy of the seed file: one list stands for both.
  if (!readRecordFile(failure_, seedFilePath(*this), state_.q, records_[1])) return;
  records_.markSaved(1);
  if (state_.k == 1) candidates_->writeDimensionOneCodes(*this, observer);
  observer.childrenListed(1, records_[1], rows());
  extendDimension(*this, 1, observer);
  finish();
}

void Search::runFrom(int dimension, const SplitRecordList& children,
                     const std::int32_t rows[][kMaxPositions], RunObserver& observer) {
  // The rows above the records' dimension are the parent's; the seeds of
  // dimension 1 are not read below them.
  if (!startAfresh(*this)) return;
  for (int r = 1; r < dimension; ++r)
    for (int c = 1; c <= parameters_.n && c < kMaxPositions; ++c) this->rows()[r][c] = rows[r][c];
  records_.restart(dimension, state_.q) = children;
  extendDimension(*this, dimension, observer);
  // A start below records is a piece of a run whose record lists the run
  // that listed them keeps; writing them out again for every piece would
  // cost a file per dimension each time.
  if (!failure_.failed()) store_.flush();
}

void Search::finish() {
  // Written even after a failure: they show how far the search came.
  records_.save(failure_, dataDirectory_);
  // The store file is left holding the last parent's records.
  if (!failure_.failed()) store_.flush();
}

}  // namespace tessera
