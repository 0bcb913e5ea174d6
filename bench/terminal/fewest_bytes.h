// The fewest bytes a terminal needs to go from one screen to another, reckoned from
// the strings of its terminfo description: the changed cells written in reading
// order; each gap between two changed cells of a row either jumped with the shortest
// of the description's cursor movements or written over with what it shows; the
// description's attribute strings wherever the attributes change; and the cursor
// moved to where it stands at the end. After a character in the last column the
// cursor's place counts as unknown, as curses counts it, since terminals differ
// there. Characters are counted in UTF-8.
#pragma once

#include <cstddef>
#include <string>

#include "bench/terminal/pty_program.h"

// Loads the description of `term`; false when there is none.
bool load_terminal_description(const std::string& term);

// The fewest bytes from `before` to `after` (same size) on the loaded terminal.
size_t fewest_update_bytes(const ShownScreen& before, const ShownScreen& after);
