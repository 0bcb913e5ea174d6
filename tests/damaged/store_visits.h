// The tours of the damaged-file tests and of the fuzzing of whole sessions: the store
// program's screens that only look, those that write, and the repair program's entries.
// The keys fit the sound store of the damaged-file tests (its customers 1 to 5, tapes 1
// to 14, the owner's password "OWNER"); on other files they go wherever the screens
// take them, and the tour leaves each with ESC.
#pragma once

#include <vector>

#include "tests/damaged/screen_tour.h"

// Every screen that reads, each left with ESC or N before anything is saved.
std::vector<Visit> looking_visits();
// Renting, returning, adding, the sort, and the lookups the sort rebuilt.
std::vector<Visit> working_visits();
// The repair program's editors and repairs, the rental compaction first.
std::vector<Visit> repair_visits();
std::vector<Visit> fix_everything_visits();
