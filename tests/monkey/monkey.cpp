#include "tests/monkey/monkey.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/program_variant.h"
#include "common/record_fields.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/repair_menu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/startup.h"
#include "tests/support/store_invariants.h"

namespace fs = std::filesystem;

namespace {

// The window stack of the design holds eight windows.
constexpr int kWindowStackLimit = 8;
// Polls and waits in a row without a key read that count as a hang. The longest
// honest run between two keys (a repair's copies, each shown for a second) is a few.
constexpr int kPollLimit = 2000;

// Where each program reads the key of its next command. The store's main menu window
// is (26, 8, 56, 18), its text area from column 28, row 9; the key is read at (25, 8)
// of that area. The repair program's menu selector has its text area at column 3, row 3.
constexpr int kMainMenuLeft = 28, kMainMenuTop = 9, kMainMenuKeyX = 28 + 24, kMainMenuKeyY = 9 + 7;
constexpr int kRepairMenuLeft = 3, kRepairMenuTop = 3;

bool reads_command_key(MonkeyProgram program) {
  if (widx() != 2) return false;
  if (program == MonkeyProgram::store)
    return console.left == kMainMenuLeft && console.top == kMainMenuTop && console.cursor_x == kMainMenuKeyX &&
           console.cursor_y == kMainMenuKeyY;
  return console.left == kRepairMenuLeft && console.top == kRepairMenuTop;
}

// The owner's editors of raw records, which check nothing they write: a store they
// leave unsound is no fault of theirs, and it is not checked again until the program's
// next start puts the fixture back.
const char* const kRawEditorTitles[] = {" Reset Tapes ", " Reset Cust ", " change record"};

// ---- the keys ------------------------------------------------------------------

constexpr int extended(int scan) { return kExtendedKey | scan; }

struct KeyName {
  int key;
  const char* name;
};
const KeyName kKeyNames[] = {
    {key::kEnter, "Enter"},
    {key::kEsc, "Esc"},
    {key::kBackspace, "Bksp"},
    {extended(key::kUp), "Up"},
    {extended(key::kDown), "Down"},
    {extended(key::kLeft), "Left"},
    {extended(key::kRight), "Right"},
    {extended(key::kPgUp), "PgUp"},
    {extended(key::kPgDn), "PgDn"},
    {extended(key::kHome), "Home"},
    {extended(key::kEnd), "End"},
    {extended(key::kIns), "Ins"},
    {extended(key::kDel), "Del"},
    {extended(key::kF1), "F1"},
    {extended(key::kF1 + 1), "F2"},
    {extended(key::kF1 + 2), "F3"},
    {extended(key::kF1 + 3), "F4"},
    {extended(key::kF1 + 4), "F5"},
    {extended(key::kF1 + 5), "F6"},
    {extended(key::kF1 + 6), "F7"},
    {extended(key::kF1 + 7), "F8"},
    {extended(key::kF1 + 8), "F9"},
    {extended(key::kF10), "F10"},
};
constexpr std::string_view kNextDay = "Day";

bool stands_for_itself(int k) {
  return k >= 32 && k <= 126 && std::string_view("{}[]\"\\").find(static_cast<char>(k)) == std::string_view::npos;
}

std::string key_text(int k) {
  if (stands_for_itself(k)) return std::string(1, static_cast<char>(k));
  for (const KeyName& n : kKeyNames)
    if (n.key == k) return std::string("{") + n.name + "}";
  if (k >= 1 && k <= 26) return std::string("{^") + static_cast<char>('A' + k - 1) + "}";
  if (k & kExtendedKey) return "{Ext" + std::to_string(k & 0xFF) + "}";
  return "{#" + std::to_string(k) + "}";
}

int key_of_name(std::string_view name) {
  for (const KeyName& n : kKeyNames)
    if (name == n.name) return n.key;
  if (name.size() == 2 && name[0] == '^' && name[1] >= 'A' && name[1] <= 'Z') return name[1] - 'A' + 1;
  auto number_after = [&](std::string_view lead, int low, int high) {
    if (name.substr(0, lead.size()) != lead || name.size() == lead.size()) return -1;
    int value = 0;
    for (char c : name.substr(lead.size())) {
      if (c < '0' || c > '9' || value > high) return -1;
      value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
  };
  if (int scan = number_after("Ext", 1, 255); scan >= 0) return extended(scan);
  if (int byte = number_after("#", 1, 255); byte >= 0) return byte;
  throw std::invalid_argument("no key is named {" + std::string(name) + "}");
}

// Draws from one generator whatever the standard library, so that a seed means the
// same keys everywhere.
class Draw {
 public:
  explicit Draw(uint32_t seed) : rng_(seed) {}
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool one_in(int n) { return below(n) == 0; }
  char pick(std::string_view from) { return from[static_cast<size_t>(below(static_cast<int>(from.size())))]; }

 private:
  std::mt19937 rng_;
};

char either_case(Draw& d, char upper) { return d.one_in(3) ? static_cast<char>(upper - 'A' + 'a') : upper; }

void type(KeySequence& out, int k) { out.push_back(Stroke{{k}, false}); }
void type_text(KeySequence& out, std::string_view text) {
  for (char c : text) type(out, static_cast<unsigned char>(c));
}
void type_line(KeySequence& out, std::string_view text) {
  type_text(out, text);
  type(out, key::kEnter);
}

// A number the store's screens ask for: a tape or a customer, now and then one past
// the end, 0, or with a leading zero (which the counter refuses).
std::string some_number(Draw& d, const MonkeyStore& store) {
  int most = d.one_in(2) ? store.tapes : store.customers;
  int n = d.one_in(12) ? d.below(3) : 1 + d.below(most + 3);
  return (d.one_in(15) ? "0" : "") + std::to_string(n);
}

// One key of no particular meaning, as a burst is made of.
int any_key(Draw& d) {
  switch (d.below(10)) {
    case 0: return key::kEnter;
    case 1: return key::kEsc;
    case 2: return d.pick("0123456789");
    case 3: return kKeyNames[3 + d.below(static_cast<int>(std::size(kKeyNames)) - 3)].key;
    case 4: return 1 + d.below(31);
    case 5: return d.one_in(4) ? 127 + d.below(129) : key::kBackspace;
    default: return 32 + d.below(95);
  }
}

void type_burst(KeySequence& out, Draw& d) {
  Stroke burst;
  for (int i = 0; i < 20; ++i) burst.keys.push_back(any_key(d));
  out.push_back(burst);
}

void type_password(KeySequence& out, const MonkeyStore& store, Draw& d) {
  // Now and then a wrong one, which the program must refuse.
  type_line(out, d.one_in(8) ? std::string("WRONG") : store.password);
}

std::string some_name(Draw& d) {
  std::string name;
  for (int n = 1 + d.below(10); n > 0; --n) name += d.pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ ");
  return name;
}

std::string some_tape(Draw& d, const MonkeyStore& store) { return std::to_string(1 + d.below(store.tapes + 2)); }
std::string some_customer(Draw& d, const MonkeyStore& store) {
  return std::to_string(1 + d.below(store.customers + 2));
}

// The answer to a confirmation: mostly yes; now and then a correction of one line.
void confirm(KeySequence& out, Draw& d, int lines) {
  if (d.one_in(4)) {
    type(out, either_case(d, 'N'));
    type(out, '1' + d.below(lines));
    type_line(out, d.one_in(2) ? some_name(d) : std::to_string(d.below(100)));
  }
  type(out, either_case(d, d.one_in(8) ? 'N' : 'Y'));
}

// A whole command as a clerk would type it, so that the monkey gets past the first
// question of each; what the store's state makes of the keys is left to chance.
void store_command(KeySequence& out, Draw& d, const MonkeyStore& store) {
  switch (d.below(14)) {
    case 0:
    case 1:
    case 2:  // a rental of one to three tapes, paid or not
      type(out, either_case(d, 'R'));
      type_line(out, some_customer(d, store));
      for (int n = 1 + d.below(3); n > 0; --n) type_line(out, some_tape(d, store));
      type(out, key::kEnter);
      confirm(out, d, 1);
      return type(out, either_case(d, d.pick("YN")));
    case 3:
    case 4:  // a return of one to three tapes
      type(out, either_case(d, 'T'));
      for (int n = 1 + d.below(3); n > 0; --n) type_line(out, some_tape(d, store));
      type(out, key::kEnter);
      confirm(out, d, 1);
      for (int n = d.below(3); n > 0; --n) type(out, either_case(d, d.pick("YN")));
      return;
    case 5:  // a new title, one or two copies
      type(out, either_case(d, 'V'));
      type(out, either_case(d, 'A'));
      type_line(out, some_name(d));
      for (int n = 0; n < 3; ++n) type_line(out, some_name(d));
      type_line(out, std::string(1, d.pick("0123456789")));
      type_line(out, std::string(1, d.pick("ABCDEFGHX")));
      type_line(out, std::to_string(1 + d.below(4)) + ".50");
      type_line(out, std::to_string(1 + d.below(2)));
      confirm(out, d, 7);
      return type(out, key::kEsc);
    case 6:  // a new customer
      type(out, either_case(d, 'C'));
      type(out, either_case(d, 'A'));
      for (int n = 0; n < 4; ++n) type_line(out, some_name(d));
      type_line(out, "201-555-" + std::to_string(1000 + d.below(9000)));
      confirm(out, d, 5);
      return type(out, key::kEsc);
    case 7:  // a tape's or a customer's status, with a correction now and then
    case 8: {
      bool tape = d.one_in(2);
      type(out, either_case(d, tape ? 'V' : 'C'));
      type(out, either_case(d, 'S'));
      type_line(out, tape ? some_tape(d, store) : some_customer(d, store));
      confirm(out, d, 5);
      return type(out, key::kEsc);
    }
    case 9: {  // a tape or a customer deleted
      bool tape = d.one_in(2);
      type(out, either_case(d, tape ? 'V' : 'C'));
      type(out, either_case(d, 'D'));
      type_line(out, tape ? some_tape(d, store) : some_customer(d, store));
      type(out, either_case(d, d.pick("YYN")));
      return type(out, key::kEsc);
    }
    case 10:  // a customer's history, the overdue list, the search by star
      type(out, either_case(d, d.one_in(2) ? 'C' : 'V'));
      type(out, either_case(d, d.pick("HLT")));
      type_line(out, d.one_in(2) ? some_customer(d, store) : some_name(d));
      for (int n = d.below(4); n > 0; --n) type(out, d.one_in(2) ? key::kEnter : key::kEsc);
      return;
    case 11:  // the sort
      type(out, either_case(d, 'M'));
      return type(out, either_case(d, 'Y'));
    default: {  // the owner's business functions
      type(out, either_case(d, 'B'));
      type_password(out, store, d);
      char function = d.pick("SDVCMHILAM");
      type(out, either_case(d, function));
      if (function == 'M' || function == 'H') type_line(out, some_customer(d, store));
      if (function == 'V') type_line(out, std::string(1, d.pick("0123456789")));
      if (function == 'S')
        for (int n = d.below(12); n > 0; --n) type_line(out, d.one_in(3) ? std::to_string(d.below(20)) : "");
      if (function == 'I' || function == 'L') type(out, either_case(d, d.pick("SAM")));
      confirm(out, d, 3);
      return type(out, key::kEsc);
    }
  }
}

void store_move(KeySequence& out, Draw& d, const MonkeyStore& store) {
  int roll = d.below(100);
  if (roll < 10) return type(out, either_case(d, d.pick("VCRTMBXF")));
  if (roll < 22) {
    const char* const openers[] = {"VA", "VD", "VS", "VL", "VT", "CA", "CD", "CS", "CH", "R", "T", "M"};
    for (char c : std::string_view(openers[d.below(12)])) type(out, either_case(d, c));
    return;
  }
  if (roll < 38) return store_command(out, d, store);
  if (roll < 39) {
    const int maintenance_keys[] = {key::kCtrlD, key::kCtrlE, key::kCtrlZ};
    int maintenance = maintenance_keys[d.below(3)];
    type(out, maintenance);
    type_password(out, store, d);
    if (maintenance == key::kCtrlZ)
      for (int steps = 1 + d.below(4); steps > 0; --steps) type(out, key::kCtrlN);
    return;
  }
  if (roll < 50) return type_line(out, some_number(d, store));
  if (roll < 56) return type(out, d.pick("YNyn"));
  if (roll < 64) return type(out, key::kEnter);
  if (roll < 74) return type(out, key::kEsc);
  if (roll < 78) return type_line(out, some_name(d));
  if (roll < 84) return type(out, 32 + d.below(95));
  if (roll < 88) return type(out, d.pick("0123456789"));
  if (roll < 90) return type(out, key::kBackspace);
  if (roll < 95) return type(out, kKeyNames[3 + d.below(static_cast<int>(std::size(kKeyNames)) - 3)].key);
  if (roll < 96) return type(out, any_key(d));
  if (roll < 98) return type_burst(out, d);
  if (roll < 99) return type_password(out, store, d);
  out.push_back(Stroke{{}, true});
}

void repair_move(KeySequence& out, Draw& d, const MonkeyStore& store) {
  int roll = d.below(100);
  if (roll < 22) {
    const int arrows[] = {key::kUp, key::kDown, key::kLeft, key::kRight};
    return type(out, extended(arrows[d.below(4)]));
  }
  if (roll < 38) return type(out, key::kEnter);
  if (roll < 48) return type(out, key::kEsc);
  if (roll < 58) return type(out, d.pick("YNyn"));
  if (roll < 68) return type_line(out, some_number(d, store));
  if (roll < 72) return type(out, d.pick("0123456789"));
  if (roll < 80) return type(out, 32 + d.below(95));
  if (roll < 85) return type(out, kKeyNames[3 + d.below(static_cast<int>(std::size(kKeyNames)) - 3)].key);
  if (roll < 88) return type(out, key::kBackspace);
  if (roll < 94) return type_line(out, "");
  if (roll < 97) return type(out, any_key(d));
  if (roll < 99) return type_burst(out, d);
  out.push_back(Stroke{{}, true});
}

// ---- one run in a child process ------------------------------------------------

// What the child leaves for the parent, in memory both share: it outlives a child that
// dies, so the parent learns how far the keys got.
struct SharedRun {
  size_t strokes_used;
  int32_t now;  // the clock, carried from one start of the program to the next
  bool failed, ended, finished;
  bool store_sound;  // sound at the last check, so the next check holds the program to it
  bool reference_taken;
  int commands_checked, commands_unchecked;
  char kind[32];
  char failure[16384];
  char windows[8192];  // titles, one a line
  Cell reference[kScreenRows][kScreenCols];  // the main menu's screen as first shown
  Cell last_screen[kScreenRows][kScreenCols];
};

struct MonkeyFailure {
  std::string kind, text;
};

// A cell as plain text: the frame and shade characters of code page 437 in ASCII.
char plain(uint8_t ch) {
  switch (ch) {
    case 218: case 191: case 192: case 217: return '+';
    case 196: return '-';
    case 179: return '|';
    case 176: case 177: case 178: return '#';
    default: return ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
  }
}

std::string screen_lines(const Cell (&cells)[kScreenRows][kScreenCols]) {
  std::string out;
  for (int y = 0; y < kScreenRows; ++y) {
    std::string row;
    for (int x = 0; x < kScreenCols; ++x) row += plain(cells[y][x].ch);
    row.erase(row.find_last_not_of(' ') + 1);
    out += "    |" + row + "\n";
  }
  return out;
}

// The lines of a text whose every line ends in a line feed.
std::set<std::string> lines_of(const char* text) {
  std::set<std::string> lines;
  for (const char* end; (end = std::strchr(text, '\n')) != nullptr; text = end + 1) lines.emplace(text, end);
  return lines;
}

void copy_text(char* to, size_t size, const std::string& text) {
  size_t n = std::min(size - 1, text.size());
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// The titles on the top borders of the windows shown: text between runs of "─" from a
// "┌" to a "┐".
std::vector<std::string> window_titles() {
  std::vector<std::string> titles;
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenCols; ++x) {
      if (console.cells[y][x].ch != 218) continue;
      int i = x + 1;
      while (i < kScreenCols && console.cells[y][i].ch == 196) ++i;
      int start = i;
      while (i < kScreenCols && console.cells[y][i].ch != 196 && console.cells[y][i].ch != 191 &&
             console.cells[y][i].ch != 218)
        ++i;
      int end = i;
      while (i < kScreenCols && console.cells[y][i].ch == 196) ++i;
      if (end == start || i == kScreenCols || console.cells[y][i].ch != 191) continue;
      std::string title;
      for (int k = start; k < end; ++k) title += plain(console.cells[y][k].ch);
      titles.push_back(title);
    }
  return titles;
}

struct ChildRun {
  MonkeyProgram program;
  const KeySequence& keys;
  size_t next;
  HeadlessBackend& backend;
  SharedRun& shared;
  std::set<std::string> windows;           // all of the run's, as in `shared`
  std::set<std::string> command_windows;   // those of the command under way
  bool digits_typed = false;               // in the command under way
  unsigned hang_seconds;
};

void note_windows(ChildRun& run) {
  for (const std::string& title : window_titles()) {
    run.command_windows.insert(title);
    if (!run.windows.insert(title).second) continue;
    std::string all = run.shared.windows;
    copy_text(run.shared.windows, sizeof run.shared.windows, all + title + "\n");
  }
}

std::string listed(const std::vector<std::string>& lines, size_t most) {
  std::string out;
  for (size_t i = 0; i < lines.size() && i < most; ++i) out += "\n  " + lines[i];
  if (lines.size() > most) out += "\n  ... and " + std::to_string(lines.size() - most) + " more";
  return out;
}

// Owner's raw editing or typed record numbers may leave the store unsound by design;
// anything else that does so is a fault.
bool may_leave_store_unsound(const ChildRun& run) {
  if (run.program == MonkeyProgram::repair) return run.digits_typed;
  for (const char* title : kRawEditorTitles)
    if (run.command_windows.count(title) != 0) return true;
  return false;
}

struct DataFile {
  const char* name;
  size_t record_size;
};
const DataFile kDataFiles[] = {
    {"tapes", sizeof(VIDEO_STRUCT)},   {"star", sizeof(VIDEO2_STRUCT)},   {"cust", sizeof(CUST_STRUCT)},
    {"rental", sizeof(RENTED_STRUCT)}, {"hist", sizeof(HIST_STRUCT)},     {"setup", sizeof(SETUP_STRUCT)},
    {"tally", sizeof(TALLY_STRUCT)},   {"cust.index", sizeof(CUST_INDEX)}, {"video.index", sizeof(VIDEO_INDEX)},
    {"alpha.ind", sizeof(ALPHA_STRUCT)}, {"invet", sizeof(ITEMS_STRUCT)},
};

// Records on disk: -1 for a file that is not there.
long records_in(const char* name, size_t record_size, std::vector<std::string>& broken) {
  std::error_code error;
  uintmax_t size = fs::file_size(name, error);
  if (error) return -1;
  if (size % record_size != 0)
    broken.push_back(std::string("\"") + name + "\" holds " + std::to_string(size) + " bytes, no whole number of " +
                     std::to_string(record_size) + "-byte records");
  return static_cast<long>(size / record_size);
}

// Beside the rules of the counter: every data file holds whole records, a tape has its
// star record and a customer a history.
std::vector<std::string> file_shape_violations() {
  std::vector<std::string> broken;
  long counts[std::size(kDataFiles)];
  for (size_t i = 0; i < std::size(kDataFiles); ++i)
    counts[i] = records_in(kDataFiles[i].name, kDataFiles[i].record_size, broken);
  // A file that is not there holds no records; start-up creates "setup" when it goes on.
  auto held = [&](size_t i) { return std::max(0L, counts[i]); };
  const long tapes = held(0), stars = held(1), customers = held(2), histories = held(4), setups = counts[5];
  if (tapes != stars)
    broken.push_back(std::to_string(tapes) + " tapes but " + std::to_string(stars) + " star records");
  if (histories < customers)
    broken.push_back(std::to_string(customers) + " customers but " + std::to_string(histories) + " histories");
  if (setups == 0 || setups > 1)
    broken.push_back("\"setup\" holds " + std::to_string(setups) + " records, not 1");
  return broken;
}

// Whether two cells look the same: a blank shows its background only.
bool look_alike(const Cell& a, const Cell& b) {
  auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; };
  return a.ch == b.ch && (a.attr >> 4) == (b.attr >> 4) && (blank(a.ch) || (a.attr & 15) == (b.attr & 15));
}

void check_after_command(ChildRun& run) {
  std::vector<std::string> broken = store_invariant_violations();
  std::vector<std::string> shape = file_shape_violations();
  broken.insert(broken.end(), shape.begin(), shape.end());
  if (broken.empty()) {
    run.shared.store_sound = true;
    ++run.shared.commands_checked;
  } else if (!run.shared.store_sound || may_leave_store_unsound(run)) {
    run.shared.store_sound = false;
    ++run.shared.commands_unchecked;
  } else {
    throw MonkeyFailure{"store", "the store is not sound after a command:" + listed(broken, 8)};
  }
  run.command_windows.clear();
  run.digits_typed = false;

  // Every window above the menu is closed again: the screen is the one the menu first
  // showed. The repair program's menu is compared with its first entry marked, as it
  // shows itself after every command.
  if (run.program == MonkeyProgram::repair && console.cells[kRepairMenuTop - 1][kRepairMenuLeft - 1].ch != '<')
    return;
  if (!run.shared.reference_taken) {
    std::memcpy(run.shared.reference, console.cells, sizeof console.cells);
    run.shared.reference_taken = true;
    return;
  }
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenCols; ++x)
      if (!look_alike(console.cells[y][x], run.shared.reference[y][x]))
        throw MonkeyFailure{"screen", "back at the menu, the screen differs from the menu's first showing at "
                                      "column " + std::to_string(x + 1) + ", row " + std::to_string(y + 1) +
                                      "; it showed:\n" + screen_lines(run.shared.reference)};
}

void type_next_stroke(ChildRun& run) {
  while (run.next < run.keys.size()) {
    const Stroke& stroke = run.keys[run.next++];
    run.shared.strokes_used = run.next;
    if (stroke.next_day) {
      run.backend.set_time(run.backend.now() + 86400);
      continue;
    }
    for (int k : stroke.keys) {
      run.backend.key(k);
      run.digits_typed = run.digits_typed || (k >= '0' && k <= '9');
    }
    return;
  }
}

void before_key(ChildRun& run) {
  alarm(run.hang_seconds);
  run.backend.tones.clear();  // heard, not kept: a long run would hold millions
  if (widx() > kWindowStackLimit)
    throw MonkeyFailure{"windows", std::to_string(widx()) + " windows are open, more than the window stack's " +
                                       std::to_string(kWindowStackLimit)};
  note_windows(run);
  if (reads_command_key(run.program)) check_after_command(run);
  std::memcpy(run.shared.last_screen, console.cells, sizeof console.cells);
  if (run.backend.keys_left() == 0) type_next_stroke(run);
}

void record_failure(SharedRun& shared, const std::string& kind, const std::string& text) {
  shared.failed = true;
  copy_text(shared.kind, sizeof shared.kind, kind);
  copy_text(shared.failure, sizeof shared.failure, text);
}

[[noreturn]] void run_child(MonkeyProgram program_kind, const KeySequence& keys, size_t first,
                            const fs::path& work, HeadlessBackend& backend, SharedRun& shared,
                            const MonkeyOptions& options) {
  if (options.quiet) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  if (chdir(work.c_str()) != 0) _exit(3);
  alarm(options.hang_seconds);
  backend.record_frames = false;
  backend.poll_limit = kPollLimit;
  backend.set_time(shared.now);
  ChildRun run{program_kind, keys, first, backend, shared, lines_of(shared.windows), {}, false, options.hang_seconds};
  backend.before_read_key = [&run] { before_key(run); };
  backend.before_wait = [&run] { note_windows(run); };
  try {
    if (program_kind == MonkeyProgram::store) {
      if (!show_title_and_initialize())
        throw MonkeyFailure{"start-up", "the store program did not start on the files its last run left"};
      main_menu_loop();
      sync_data_files();
      close_all_files();
    } else {
      program = &repair_variant;
      repair_main();
    }
    shared.ended = true;
  } catch (const KeyScriptExhausted&) {
    shared.finished = true;
  } catch (const ProgramHangs& e) {
    record_failure(shared, "hang", std::string(e.what()) + " (" + std::to_string(kPollLimit) + " times in a row)");
  } catch (const MonkeyFailure& f) {
    record_failure(shared, f.kind, f.text);
  } catch (const std::exception& e) {
    record_failure(shared, "exception", std::string("the program threw: ") + e.what());
  }
  std::memcpy(shared.last_screen, console.cells, sizeof console.cells);
  shared.now = static_cast<int32_t>(backend.now());
  _exit(0);
}

std::string how_it_died(int status, unsigned hang_seconds) {
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGALRM)
      return "hang: the program read no key for " + std::to_string(hang_seconds) + " s (a loop that never waits)";
    return std::string("crash: the program died of signal ") + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "crash: the program ended with exit status " + std::to_string(WEXITSTATUS(status)) +
         " (a sanitizer's report, when the output above shows one)";
}

}  // namespace

const char* program_name(MonkeyProgram which) {
  return which == MonkeyProgram::store ? "the store program" : "the repair program";
}

size_t count_keys(const KeySequence& keys) {
  size_t n = 0;
  for (const Stroke& s : keys) n += s.keys.size();
  return n;
}

KeySequence random_keys(MonkeyProgram which, uint32_t seed, size_t key_count, const MonkeyStore& store) {
  Draw d(seed);
  KeySequence out;
  size_t typed = 0;
  while (typed < key_count) {
    size_t before = out.size();
    if (which == MonkeyProgram::store)
      store_move(out, d, store);
    else
      repair_move(out, d, store);
    for (size_t i = before; i < out.size(); ++i) typed += out[i].keys.size();
  }
  return out;
}

std::string format_keys(const KeySequence& keys) {
  std::string out;
  for (const Stroke& s : keys) {
    if (s.next_day) {
      out += "{" + std::string(kNextDay) + "}";
      continue;
    }
    if (s.keys.size() > 1) out += "[";
    for (int k : s.keys) out += key_text(k);
    if (s.keys.size() > 1) out += "]";
  }
  return out;
}

KeySequence parse_keys(std::string_view text) {
  KeySequence out;
  Stroke* burst = nullptr;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '[') {
      if (burst != nullptr) throw std::invalid_argument("a burst inside a burst");
      out.push_back(Stroke{});
      burst = &out.back();
      continue;
    }
    if (c == ']') {
      if (burst == nullptr) throw std::invalid_argument("a ] without its [");
      burst = nullptr;
      continue;
    }
    int k = static_cast<unsigned char>(c);
    if (c == '{') {
      size_t end = text.find('}', i);
      if (end == std::string_view::npos) throw std::invalid_argument("a { without its }");
      std::string_view name = text.substr(i + 1, end - i - 1);
      i = end;
      if (name == kNextDay) {
        if (burst != nullptr) throw std::invalid_argument("{Day} inside a burst");
        out.push_back(Stroke{{}, true});
        continue;
      }
      k = key_of_name(name);
    } else if (!stands_for_itself(k)) {
      throw std::invalid_argument(std::string("the character '") + c + "' is written in braces");
    }
    if (burst != nullptr)
      burst->keys.push_back(k);
    else
      out.push_back(Stroke{{k}, false});
  }
  if (burst != nullptr) throw std::invalid_argument("a [ without its ]");
  return out;
}

MonkeyResult run_monkey(MonkeyProgram program_kind, const KeySequence& keys, const fs::path& fixture,
                        const fs::path& work, HeadlessBackend& backend, const MonkeyOptions& options) {
  fs::remove_all(work);
  fs::copy(fixture, work, fs::copy_options::recursive);

  void* memory = mmap(nullptr, sizeof(SharedRun), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("no shared memory for the monkey's run");
  auto* shared = static_cast<SharedRun*>(memory);
  std::memset(shared, 0, sizeof *shared);
  shared->store_sound = true;  // the fixture is sound: the first check holds it to that
  shared->now = static_cast<int32_t>(backend.now());

  MonkeyResult result;
  auto fail = [&](const std::string& kind, const std::string& text) {
    result.failed = true;
    result.kind = kind;
    result.failure = text;
  };
  for (size_t next = 0;;) {
    std::fflush(stdout);
    std::fflush(stderr);
    shared->ended = shared->finished = false;
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("the monkey cannot fork");
    if (pid == 0) run_child(program_kind, keys, next, work, backend, *shared, options);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ++result.starts;
    if (shared->failed) {
      fail(shared->kind, shared->failure);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::string text = how_it_died(status, options.hang_seconds);
      fail(text.substr(0, text.find(':')), text);
    } else if (shared->ended && shared->strokes_used == next) {
      fail("start-up", std::string(program_name(program_kind)) + " ended without reading a key");
    } else if (shared->ended) {
      next = shared->strokes_used;
      // A store the owner's raw editing left unsound is put back before the next
      // start, so that the rest of the run is checked again.
      if (!shared->store_sound) {
        fs::remove_all(work);
        fs::copy(fixture, work, fs::copy_options::recursive);
        shared->store_sound = true;
      }
      continue;
    } else if (!shared->finished) {
      fail("crash", "the run ended without saying how");
    }
    break;
  }
  if (result.failed) result.failure += "\n  the screen at the last key read:\n" + screen_lines(shared->last_screen);
  result.strokes_used = shared->strokes_used;
  result.commands_checked = shared->commands_checked;
  result.commands_unchecked = shared->commands_unchecked;
  result.windows = lines_of(shared->windows);
  munmap(memory, sizeof(SharedRun));
  fs::remove_all(work);
  return result;
}

namespace {

// One key of a sequence, with the stroke it belongs to (a next day is a key of none).
struct KeyItem {
  int key;
  size_t stroke;
  bool next_day;
};

std::vector<KeyItem> flatten(const KeySequence& keys) {
  std::vector<KeyItem> items;
  for (size_t s = 0; s < keys.size(); ++s) {
    if (keys[s].next_day) items.push_back(KeyItem{0, s, true});
    for (int k : keys[s].keys) items.push_back(KeyItem{k, s, false});
  }
  return items;
}

KeySequence regroup(const std::vector<KeyItem>& items) {
  KeySequence keys;
  size_t current = SIZE_MAX;
  for (const KeyItem& item : items) {
    if (item.next_day) {
      keys.push_back(Stroke{{}, true});
      current = SIZE_MAX;
      continue;
    }
    if (item.stroke != current) keys.push_back(Stroke{});
    keys.back().keys.push_back(item.key);
    current = item.stroke;
  }
  return keys;
}

}  // namespace

KeySequence shrink_keys(MonkeyProgram program_kind, const KeySequence& failing, const std::string& kind,
                        const fs::path& fixture, const fs::path& work, HeadlessBackend& backend, int max_runs,
                        std::chrono::seconds max_time, int& runs_made, MonkeyOptions options) {
  runs_made = 0;
  options.quiet = true;
  const auto deadline = std::chrono::steady_clock::now() + max_time;
  auto time_left = [&] { return runs_made < max_runs && std::chrono::steady_clock::now() < deadline; };
  // Whether `keys` still fails the same way; on success `keys` is cut to the strokes
  // the failure needed.
  auto still_fails = [&](KeySequence& keys) {
    ++runs_made;
    MonkeyResult r = run_monkey(program_kind, keys, fixture, work, backend, options);
    if (!r.failed || r.kind != kind) return false;
    keys.resize(std::min(keys.size(), r.strokes_used));
    return true;
  };
  KeySequence best = failing;
  if (!still_fails(best)) return failing;
  std::vector<KeyItem> items = flatten(best);
  size_t parts = 2;
  while (items.size() >= 2 && time_left()) {
    size_t chunk = (items.size() + parts - 1) / parts;
    bool reduced = false;
    for (size_t start = 0; start < items.size() && time_left(); start += chunk) {
      std::vector<KeyItem> rest(items.begin(), items.begin() + static_cast<long>(start));
      rest.insert(rest.end(), items.begin() + static_cast<long>(std::min(items.size(), start + chunk)), items.end());
      KeySequence candidate = regroup(rest);
      if (still_fails(candidate)) {
        best = candidate;
        items = flatten(best);
        parts = std::max<size_t>(parts - 1, 2);
        reduced = true;
        break;
      }
    }
    if (reduced) continue;
    if (parts >= items.size()) break;
    parts = std::min(parts * 2, items.size());
  }
  return best;
}

void write_monkey_store(const fs::path& dir, const MonkeyStore& store, uint32_t seed) {
  GeneratedStore generated;
  generated.tapes = store.tapes;
  generated.customers = store.customers;
  generated.seed = seed;
  generated.long_chains = 1;
  generated.long_chain_tapes = 7;
  generate_store(dir, generated);
  // The owner's password as the store's installation gives it.
  SETUP_STRUCT setup{};
  std::FILE* fp = std::fopen((dir / "setup").c_str(), "r+b");
  bool written = fp != nullptr && std::fread(&setup, sizeof setup, 1, fp) == 1;
  copy_field(setup.password, store.password.c_str());
  written = written && std::fseek(fp, 0, SEEK_SET) == 0 && std::fwrite(&setup, sizeof setup, 1, fp) == 1;
  if (fp == nullptr || std::fclose(fp) != 0 || !written) throw std::runtime_error("cannot write the monkey's setup");
  fs::create_directories(dir / "backup");
  for (const char* name : {"tapes", "star", "cust", "rental", "setup"}) fs::copy_file(dir / name, dir / "backup" / name);
}
