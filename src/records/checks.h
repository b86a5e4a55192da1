// Internal checks. A failed check is fatal everywhere in the program and is
// reported the same way: one line in "ERRORm.txt", then the process halts for
// the operator.
#pragma once

namespace tessera {

// Exit status of a halted process whose standard input has ended.
inline constexpr int kHaltExitStatus = 3;

// Writes "mivo file <module>: line <line>: assertion failed: (<condition>)" to
// ERRORm.txt in the working directory, then halts.
[[noreturn]] void failCheck(const char* module, int line, const char* condition);

// Prints `message` and a newline on the console, then behaves as failCheck.
[[noreturn]] void failCheckWithMessage(const char* message, const char* module, int line,
                                       const char* condition);

// Prints `message` and a newline on the console and halts without writing the file.
[[noreturn]] void haltWithMessage(const char* message);

// The operator halt: prints "ERROR" and reads an integer, for ever. When
// standard input has ended (a script or a pipe) the process exits with
// kHaltExitStatus instead of spinning.
[[noreturn]] void haltForOperator();

// Without an operator (a command-line run) a failed check still writes
// ERRORm.txt, then says so on standard error and exits with kHaltExitStatus
// at once instead of waiting at the console.
void setNoOperator();

}  // namespace tessera
