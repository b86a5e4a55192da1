// A run stops when one of its files cannot be opened, written or read: the
// first failure goes to the run's observer, later ones only keep the flag.
#pragma once

#include <string>

class RunObserver;

// Marks the run as failed and tells the observer "<path>: <what>" the first
// time in a run.
void reportFileFailure(const std::string& path, const char* what);
// Marks the run as stopped by the operator; its reason is "interrupted".
void reportInterruption();
bool runFailed();
// The reason of the first failure, "<path>: <what>", empty while none.
const std::string& runFailureReason();
// At the start of every run: clears the flag; failures go to `observer`
// (nullptr: nobody is told, the flag alone is kept).
void clearRunFailure(RunObserver* observer = nullptr);
