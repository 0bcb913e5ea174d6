// A monkey at the keyboard: random keys from a seed into the whole store program or
// the whole repair program, headless, on a small store with tapes, customers and
// rentals. After every command the store must still be sound, the window stack within
// its eight levels and the program still reading keys; a failure is shrunk to a short
// key sequence that a regression test can replay.
//
// Every run happens in a child process, so that a crash, a sanitizer report or a
// program that never reads another key still leaves the test to say which keys led
// there. The program's state starts clean in each child, as in a fresh process; when
// the program ends (EXIT), the next child starts it again on the files it left.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"

enum class MonkeyProgram { store, repair };

// What the monkey types before the program reads again: one key, a burst of keys typed
// ahead (the program sees them waiting), or none with the clock moved on to the next day.
struct Stroke {
  std::vector<int> keys;  // ordinary keys 1-255, extended keys kExtendedKey | scan
  bool next_day = false;
};
using KeySequence = std::vector<Stroke>;

// The store the monkey works on, as far as its keys need to know it.
struct MonkeyStore {
  uint16_t tapes = 60;
  uint16_t customers = 40;
  std::string password = "OWNER";  // the owner's, typed now and then
};

// `key_count` keys for `program`, the same for the same seed: menu letters and the
// keys of the sub-menus more often than others, numbers of the store's tapes and
// customers, the owner's password now and then.
KeySequence random_keys(MonkeyProgram which, uint32_t seed, size_t key_count, const MonkeyStore& store);
size_t count_keys(const KeySequence& keys);

// Keys as text to paste into a test: a printable character stands for itself, other
// keys are named in braces ({Enter}, {Esc}, {Bksp}, {Up}, {F1}, {^D} for Ctrl-D, {#200}
// for any byte), a burst stands in brackets, {Day} is the next day.
std::string format_keys(const KeySequence& keys);
// The reverse of format_keys; throws std::invalid_argument on text it cannot read.
KeySequence parse_keys(std::string_view text);

struct MonkeyResult {
  bool failed = false;
  std::string kind;     // hang, crash, store, windows, screen, start-up, exception
  std::string failure;  // what went wrong, with the screen of that moment
  size_t strokes_used = 0;
  int starts = 0;             // program starts
  int commands_checked = 0;   // returns to the main menu with the store checked sound
  int commands_unchecked = 0; // returns after the owner's raw record editing left the store unsound
  std::set<std::string> windows;  // titles of the windows that were shown
};

struct MonkeyOptions {
  bool quiet = false;          // the child's own output (a sanitizer's report) silenced, as while shrinking
  unsigned hang_seconds = 10;  // reading no key this long is a hang
};

// Runs `keys` through `program` in a copy of the store in `fixture`, made in `work`.
MonkeyResult run_monkey(MonkeyProgram program, const KeySequence& keys, const std::filesystem::path& fixture,
                        const std::filesystem::path& work, HeadlessBackend& backend,
                        const MonkeyOptions& options = {});

// Delta debugging: a shortest sequence found, within `max_runs` runs and about
// `max_time`, that still fails with the same kind of failure as `failing`.
KeySequence shrink_keys(MonkeyProgram program, const KeySequence& failing, const std::string& kind,
                        const std::filesystem::path& fixture, const std::filesystem::path& work,
                        HeadlessBackend& backend, int max_runs, std::chrono::seconds max_time, int& runs_made,
                        MonkeyOptions options = {});

// Writes the monkey's small store into `dir`: tapes, customers, rentals (some late), a
// history, the setup record with the owner's password, and a "backup" folder holding
// the same files as the diskette of the repair program's restore.
void write_monkey_store(const std::filesystem::path& dir, const MonkeyStore& store, uint32_t seed);

const char* program_name(MonkeyProgram which);
