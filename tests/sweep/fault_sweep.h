// The fault sweep: one scripted session of a command that writes, run once to count
// its file operations and then again from the same fixture with each operation in
// turn failing. Every run must end with the files as the command found them or as
// the fault-free run left them, or else with the user told what failed.
#pragma once

#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"

// Keys as the headless backend takes them: a byte, or kExtendedKey | scan.
using KeyScript = std::vector<int>;
KeyScript typed(std::string_view keys);
KeyScript extended(int scan, int times = 1);
KeyScript operator+(KeyScript a, const KeyScript& b);

enum class SweptProgram { store, repair };

struct StoreRecords;

struct SweepRow {
  const char* name;
  SweptProgram program;
  // The keys that reach the command through the menus, then the command's own. The
  // store program's main menu reads the first menu key; the repair program's menu
  // reads every one (its moves and the choice).
  KeyScript menu;
  KeyScript command;
  // Every message the command may show, exact; a failed line of the command
  // processor's output on the screen tells the user too.
  std::vector<std::string> messages = {};
  std::vector<std::string> notices = {};
  // Changes to the fixture's records before they are written, and to its files after.
  void (*arrange_store)(StoreRecords&) = nullptr;
  void (*arrange_files)() = nullptr;

  size_t outer_keys() const { return program == SweptProgram::store ? 1 : menu.size(); }
};

inline void PrintTo(const SweepRow& row, std::ostream* os) { *os << row.name; }

// Every regular file of the working directory but the repair program's scratch
// files, by name.
using FolderFiles = std::map<std::string, std::vector<uint8_t>>;
FolderFiles folder_files();

struct SessionOutcome {
  enum class End { at_menu, keys_ran_out, hung, threw };
  End end = End::threw;
  std::string what;                   // for hung and threw
  long operations = -1;               // file operations from the first key to the end
  size_t keys_left = 0;               // of the script, unread
  std::vector<std::string> messages;  // message windows, in the order shown
  std::set<std::string> notices;      // of the row's notices, those the screen showed
  std::string screen;                 // the screen at the end
  FolderFiles files;                  // once every file is closed
  std::vector<std::string> broken;    // the store invariants that do not hold

  bool told() const { return !messages.empty() || !notices.empty(); }
};

// The keys of one session. It fails the `fail_at`-th file operation from the first
// key on (0: none), answers every message window with ESC (and the extra ESC the
// fatal-error message waits for), leaves an inner menu the command returned to with
// ESC, and ends the session when the outer menu asks again.
class SweepKeys : public HeadlessBackend {
 public:
  SweepKeys(const SweepRow& row, long fail_at);
  int read_key() override;
  void wait_ms(int ms) override;
  long operations_since_first_key() const;

  SessionOutcome outcome;

 private:
  struct ReadState {
    int depth, left, top, right, bottom;
    auto operator<=>(const ReadState&) const = default;
  };
  static ReadState state_now();
  void note_notices();

  const SweepRow& row_;
  long fail_at_;
  size_t script_size_;
  long first_operation_ = -1;
  std::optional<ReadState> outer_;
  std::set<ReadState> inner_menus_;
  bool fatal_pending_ = false;
  int answered_ = 0;
  long reads_ = 0;
};

// Runs the row's session in the working directory (the fixture already written).
SessionOutcome run_session(const SweepRow& row, long fail_at);

// What went wrong in a run with a failing operation; empty when nothing did.
std::vector<std::string> sweep_faults(const SweepRow& row, const SessionOutcome& run, const FolderFiles& before,
                                      const FolderFiles& after);
// The same for the fault-free run, which must have written and ended at the menu.
std::vector<std::string> fault_free_faults(const SessionOutcome& run, const FolderFiles& before);
