/*
 * Keeps only the first failure of a run: a file failure also tells any observer that is set, while
 * an interruption only sets the reason.
 */
#include "generation/run_failure.h"

#include "generation/run_observer.h"

namespace tessera {

void RunFailure::reportFileFailure(const std::string& path, const char* what) {
  if (failed_) return;
  failed_ = true;
  reason_ = path + ": " + what;
  if (observer_ != nullptr) observer_->fileFailure(path, what);
}

void RunFailure::reportInterruption() {
  if (failed_) return;
  failed_ = true;
  reason_ = "interrupted";
}

}  // namespace tessera
