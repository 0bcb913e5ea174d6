// The command line the store's programs share. `--help` and `--version` are answered
// on standard output before anything else happens, so they touch nothing in the
// working folder; an argument a program does not take is refused with its usage on
// standard error. Without arguments each program runs as it always does.
#pragma once

#include <optional>

// The exit status of a command line a program does not take.
constexpr int kExitBadUsage = 2;

struct ProgramUsage {
  const char* name;         // "zam"
  const char* forms;        // what follows the name on each usage line, one form a line
  const char* description;  // what the program does, one or more whole lines
};

// Answers `--help` and `--version` wherever they stand, then refuses any other
// argument that begins with "-" except the program's `own_option` (nullptr: none),
// and any operand when the program takes none. Answers the exit status to end with,
// or nothing when the program is to run.
std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramUsage& usage,
                                       const char* own_option = nullptr, bool takes_operands = false);

// The usage on standard error, after the line `complaint` when there is one; answers
// kExitBadUsage.
int refuse_command_line(const ProgramUsage& usage, const char* complaint = nullptr);
