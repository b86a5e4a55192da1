// A run stops when one of its files cannot be opened, written or read: the
// first failure is reported on the console, later ones only keep the flag.
#pragma once

#include <string>

// Prints " File error: <path>: <what>" the first time in a run and marks the
// run as failed.
void reportFileFailure(const std::string& path, const char* what);
bool runFailed();
// At the start of every run.
void clearRunFailure();
