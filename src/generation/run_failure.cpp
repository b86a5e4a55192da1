#include "generation/run_failure.h"

#include "generation/run_observer.h"

namespace {
bool failed = false;
std::string reason;
RunObserver* failureObserver = nullptr;
}  // namespace

void reportFileFailure(const std::string& path, const char* what) {
  if (failed) return;
  failed = true;
  reason = path + ": " + what;
  if (failureObserver != nullptr) failureObserver->fileFailure(path, what);
}

void reportInterruption() {
  if (failed) return;
  failed = true;
  reason = "interrupted";
}

bool runFailed() { return failed; }

const std::string& runFailureReason() { return reason; }

void clearRunFailure(RunObserver* observer) {
  failed = false;
  reason.clear();
  failureObserver = observer;
}
