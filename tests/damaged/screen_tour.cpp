#include "tests/damaged/screen_tour.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/ui/window_stack.h"
#include "fix/repair_menu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/startup.h"

namespace {

// Start-up asks nothing of a folder that holds every file; what it does ask (a message,
// the title's key) ESC answers, a few times at most.
constexpr int kStartupKeys = 20;
// A visit that has not come back after this many ESC never will.
constexpr int kEscapesPerVisit = 30;
// Reads of one visit beyond its script and its ESCs: a screen that asks again and again.
constexpr int kSpareReads = 60;
// Polls or waits in a row without a key read: a loop no key can end.
constexpr int kPollLimit = 20000;
// Seconds without a key read: a loop that neither polls nor waits.
constexpr unsigned kWatchdogSeconds = 30;

struct TourStuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a program reads a key: the window stack and the text area with its cursor.
struct ReadState {
  int depth, left, top, right, bottom, x, y;
  bool operator==(const ReadState&) const = default;
};

ReadState state_now() {
  return {widx(), console.left, console.top, console.right, console.bottom, console.cursor_x, console.cursor_y};
}

// What the watchdog says when it ends the process; written before it can be needed,
// since a signal handler may do little more than write it.
char watchdog_note[200];

void on_watchdog(int) {
  ssize_t ignored = write(STDERR_FILENO, watchdog_note, std::strlen(watchdog_note));
  (void)ignored;
  _exit(1);
}

class Guide {
 public:
  Guide(TouredProgram which, const std::vector<Visit>& visits, HeadlessBackend& keys, TourOutcome& outcome)
      : visits_(visits), keys_(keys), outcome_(outcome) {
    if (which == TouredProgram::store)
      leaving_ = {key::kEsc, 'Y'};
    else
      leaving_ = {kExtendedKey | key::kUp, key::kEnter};
    note_visit("start-up");
  }

  void start_menu() { at_startup_ = false; }
  bool toured_all() const { return leave_pos_ == leaving_.size(); }
  std::string where() const {
    return current_ < 0 ? "start-up" : current_ < static_cast<int>(visits_.size()) ? visits_[current_].name : "leaving";
  }

  // Types the one key the program reads next.
  void before_read() {
    alarm(kWatchdogSeconds);
    if (keys_.keys_left() > 0) return;
    if (at_startup_) {
      if (++startup_keys_ > kStartupKeys) throw TourStuck("start-up kept asking");
      keys_.key(key::kEsc);
      return;
    }
    const ReadState now = state_now();
    if (!menu_) menu_ = now;  // the first read after start-up is the menu's
    const bool at_menu = now == *menu_;
    if (leave_pos_ > 0) {
      if (leave_pos_ == leaving_.size()) throw TourStuck("the program did not end when told to");
      keys_.key(leaving_[leave_pos_++]);
      return;
    }
    if (at_menu && (current_ < 0 || pos_ >= visits_[current_].menu_keys)) {
      if (current_ >= 0) note_reached();
      ++current_;
      pos_ = 0;
      escapes_ = reads_ = 0;
      if (current_ == static_cast<int>(visits_.size())) {
        keys_.key(leaving_[leave_pos_++]);
        return;
      }
      note_visit(visits_[current_].name);
      first_frame_ = keys_.frames.size();
    }
    const Visit& visit = visits_[current_];
    if (++reads_ > static_cast<int>(visit.keys.size()) + kEscapesPerVisit + kSpareReads)
      throw TourStuck("it kept reading keys");
    if (pos_ < visit.keys.size()) {
      keys_.key(visit.keys[pos_++]);
      return;
    }
    if (++escapes_ > kEscapesPerVisit)
      throw TourStuck("it did not come back to the menu after " + std::to_string(kEscapesPerVisit) + " ESC");
    keys_.key(key::kEsc);
  }

 private:
  // Whether a frame of the visit just ended showed its text.
  void note_reached() {
    const Visit& visit = visits_[current_];
    if (visit.reached.empty()) return;
    for (size_t f = first_frame_; f < keys_.frames.size(); ++f)
      if (frame_shows(keys_.frames[f], visit.reached)) {
        outcome_.reached.insert(visit.name);
        return;
      }
  }
  static void note_visit(const char* name) {
    std::snprintf(watchdog_note, sizeof watchdog_note,
                  "\nthe tour hung in \"%s\": no key was read for %u s, a loop that neither polls nor waits\n", name,
                  kWatchdogSeconds);
  }

  const std::vector<Visit>& visits_;
  HeadlessBackend& keys_;
  TourOutcome& outcome_;
  TourKeys leaving_;
  size_t leave_pos_ = 0;
  bool at_startup_ = true;
  int startup_keys_ = 0;
  std::optional<ReadState> menu_;
  int current_ = -1;
  size_t first_frame_ = 0;
  size_t pos_ = 0;
  int escapes_ = 0;
  int reads_ = 0;
};

}  // namespace

bool frame_shows(const Frame& frame, const std::string& text) {
  std::string screen;
  for (const auto& row : frame.cells) {
    for (const Cell& cell : row) screen += static_cast<char>(cell.ch);
    screen += '\n';
  }
  return screen.find(text) != std::string::npos;
}

TourKeys tour_keys(const std::string& typed) {
  TourKeys keys;
  for (char c : typed) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

TourKeys operator+(TourKeys a, const TourKeys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Visit repair_visit(const char* name, int entry, const TourKeys& keys, const std::string& reached) {
  TourKeys moves(static_cast<size_t>(entry), kExtendedKey | key::kDown);
  moves.push_back(key::kEnter);
  return {name, moves + keys, reached, moves.size()};
}

TourOutcome tour(TouredProgram which, const std::vector<Visit>& visits, HeadlessBackend& keys) {
  TourOutcome outcome;
  Guide guide(which, visits, keys, outcome);
  keys.poll_limit = kPollLimit;
  keys.before_read_key = [&guide] { guide.before_read(); };
  struct sigaction watchdog {}, previous {};
  watchdog.sa_handler = on_watchdog;
  sigaction(SIGALRM, &watchdog, &previous);
  try {
    if (which == TouredProgram::store) {
      program = &store_variant;
      if (!show_title_and_initialize()) throw TourStuck("start-up ended the store program");
      guide.start_menu();
      main_menu_loop();
      sync_data_files();
    } else {
      program = &repair_variant;
      guide.start_menu();
      repair_main();
    }
    outcome.ended = guide.toured_all();
    if (!outcome.ended) outcome.failure = "the program ended in \"" + guide.where() + "\"";
  } catch (const std::exception& e) {
    outcome.failure = std::string(e.what()) + ", in \"" + guide.where() + "\"";
  }
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  keys.before_read_key = nullptr;
  close_all_files();
  clear_file_faults();
  program = &store_variant;
  return outcome;
}
