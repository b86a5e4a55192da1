// A run stops when one of its files cannot be opened, written or read: the
// first failure goes to the run's observer, later ones only keep the flag.
#pragma once

#include <string>

namespace tessera {

class RunObserver;

class RunFailure {
 public:
  // Failures go to `observer` (nullptr: nobody is told, the flag alone is kept).
  explicit RunFailure(RunObserver* observer = nullptr) : observer_(observer) {}

  // Marks the run as failed and tells the observer "<path>: <what>" the first
  // time in a run.
  void reportFileFailure(const std::string& path, const char* what);
  // Marks the run as stopped by the operator; its reason is "interrupted".
  void reportInterruption();
  bool failed() const { return failed_; }
  // The reason of the first failure, "<path>: <what>", empty while none.
  const std::string& reason() const { return reason_; }
  // Who hears of the first failure from now on.
  void tell(RunObserver* observer) { observer_ = observer; }

 private:
  bool failed_ = false;
  std::string reason_;
  RunObserver* observer_;
};

}  // namespace tessera
