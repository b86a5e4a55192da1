#include "generation/search.h"

#include "generation/data_directory.h"
#include "generation/extension.h"
#include "generation/seed_file.h"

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
  extendDimension(*this, 1, observer);
  // Written even after a failure: they show how far the search came.
  records_.save(failure_, dataDirectory_);
  // The store file is left holding the last parent's records.
  if (!failure_.failed()) store_.flush();
}
