// What the store program sends the terminal for each screen update, read through a
// real pseudo-terminal by a terminal emulator: the write(2) calls it takes (followed
// with ptrace), its bytes, and the fewest bytes an xterm-256color terminal needs for
// the cells that changed (fewest_bytes.h). Goals: one write per update; at most 1.2
// times the fewest bytes for the first paint and for a window; at most 12 bytes for a
// character typed into a field. Prints every figure and whether each goal is met.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/terminal/fewest_bytes.h"
#include "bench/terminal/store_on_pty.h"

namespace {

enum class Change { first_paint, window, typed };

struct Step {
  const char* what;
  const char* keys;
  Change change;
  std::u32string_view shows;  // a text the update shows, or nothing to wait for
};

const Step kSteps[] = {
    {"the title, the first paint", "", Change::first_paint, kTitleShows},
    {"the main menu after the title", " ", Change::window, kMainMenuShows},
    {"V opens the video library", "v", Change::window, U" Videotape Library "},
    {"ESC closes it", "\033", Change::window, {}},
    {"C opens the customer library", "c", Change::window, U" Customer Library "},
    {"ESC closes it", "\033", Change::window, {}},
    {"V opens the video library again", "v", Change::window, U" Videotape Library "},
    {"A opens Add Videotapes", "a", Change::window, U" Add Videotapes "},
    {"H typed into the title", "H", Change::typed, {}},
    {"E typed after it", "E", Change::typed, {}},
    {"Backspace", "\x7f", Change::typed, {}},
};

constexpr double kMostOverFewest = 1.2;
constexpr size_t kMostForATypedCharacter = 12;
// Long enough for the escape delay even with every system call of the program traced.
constexpr int kQuietMs = 150;

// How many of the writes that start the program change no cell: curses taking the
// terminal over (its modes, the alternate screen, the colours) before the first drawing.
size_t writes_before_drawing(const std::vector<std::string_view>& writes) {
  Emulator scratch(25, 80, true);
  const std::u32string blank = scratch.screen_text();
  for (size_t n = 0; n < writes.size(); ++n) {
    scratch.feed(writes[n]);
    if (scratch.screen_text() != blank) return n;
  }
  return writes.size();
}

}  // namespace

int main() {
  try {
    if (!load_terminal_description("xterm-256color")) {
      std::printf("terminal output: no terminfo description of xterm-256color, nothing measured\n");
      return 0;
    }
    BenchStoreFolder store;
    PtyProgram zam(store_on_pty(store.path(), true));
    std::printf("terminal output of %s (xterm-256color, UTF-8, 80 x 25), each update against the fewest bytes\n",
                store_program("zam").c_str());
    std::printf("  %-34s %7s %7s %7s %6s  %s\n", "update", "writes", "bytes", "fewest", "ratio", "goal");
    bool all_met = true;
    for (const Step& step : kSteps) {
      ShownScreen before = zam.shown().screen();
      size_t bytes_before = zam.output().size();
      size_t writes_before = zam.writes().size();
      if (*step.keys != '\0') zam.send(step.keys);
      if (!step.shows.empty() && !zam.read_until_shown(step.shows)) {
        std::printf("terminal output: not measured: %s did not show what it should\n", step.what);
        return 0;
      }
      zam.settle(kQuietMs);
      ShownScreen after = zam.shown().screen();

      std::vector<size_t> sizes = zam.writes();
      sizes.erase(sizes.begin(), sizes.begin() + static_cast<long>(writes_before));
      const std::string update = zam.output().substr(bytes_before);
      std::vector<std::string_view> pieces = split_at_writes(update, sizes);
      size_t takeover = step.change == Change::first_paint ? writes_before_drawing(pieces) : 0;
      size_t takeover_bytes = 0;
      for (size_t n = 0; n < takeover; ++n) takeover_bytes += pieces[n].size();
      size_t writes = sizes.size() - takeover;
      size_t bytes = update.size() - takeover_bytes;
      size_t fewest = fewest_update_bytes(before, after);
      double ratio = fewest > 0 ? static_cast<double>(bytes) / static_cast<double>(fewest) : 0;

      bool met = writes == 1;
      std::string goal = "1 write";
      if (step.change == Change::typed) {
        met = met && bytes <= kMostForATypedCharacter;
        goal += ", <= " + std::to_string(kMostForATypedCharacter) + " bytes";
      } else {
        met = met && ratio <= kMostOverFewest;
        char limit[32];
        std::snprintf(limit, sizeof limit, ", <= %.1f x fewest", kMostOverFewest);
        goal += limit;
      }
      all_met = all_met && met;
      std::printf("  %-34s %7zu %7zu %7zu %6.2f  %s: %s\n", step.what, writes, bytes, fewest, ratio, goal.c_str(),
                  met ? "met" : "MISSED");
      if (takeover > 0)
        std::printf("  %-34s %7zu %7zu   (curses taking the terminal over, before the first drawing)\n", "",
                    takeover, takeover_bytes);
    }
    std::printf("terminal output: %s\n", all_met ? "every goal met" : "GOALS MISSED (see above)");
  } catch (const std::exception& e) {
    std::printf("terminal output: not measured: %s\n", e.what());
  }
  return 0;
}
