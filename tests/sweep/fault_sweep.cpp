/*
 * Plays one scripted session of the store or repair program in the working directory and judges
 * how it left the files. run_session installs a SweepKeys as the console backend, so the program's
 * own requests for keys drive everything: read_key answers messages, feeds the script and ends the
 * session by throwing through the program's menu loop back to run_session. The first request marks
 * where file operations start to count and arms the fault. sweep_faults and fault_free_faults then
 * turn the outcome into sentences. The backend and `program` are global, so one session must
 * finish before the next begins.
 */
#include "tests/sweep/fault_sweep.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tests/support/store_invariants.h"

namespace {

// The outer menu asks for a key again: the command has ended.
struct SessionEnded {};

// Derives from std::runtime_error for its text, so run_session must catch it before
// std::exception; the other way round a hang would be recorded as threw.
struct SessionHung : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A session that reads far more keys than its script holds, or answers message
// after message, is going round in a loop.
constexpr long kSpareReads = 200;
// One count covers messages answered and inner menus left, so 40 of the two together pass and the
// 41st throws.
constexpr int kMostAnswers = 40;

// The message window (left 5, top 10) as the window being read from: its text area
// starts at column 7 of row 11 and is exactly as wide as the message.
constexpr int kMessageLeft = 5, kMessageTop = 10, kMessageTextX = 7, kMessageTextY = 11;
constexpr unsigned char kTopLeftCorner = 218;
constexpr int kRed = 4;

std::string screen_row(int y, int x = 1, int length = kScreenCols) {
  std::string s;
  for (int i = 0; i < length && x + i <= kScreenCols; ++i) s += static_cast<char>(cell_at(x + i, y).ch);
  return s;
}

std::string whole_screen() {
  std::string s;
  for (int y = 1; y <= kScreenRows; ++y) s += screen_row(y) + "\n";
  return s;
}

std::optional<std::string> message_being_read() {
  if (console.left != kMessageTextX || console.top != kMessageTextY) return std::nullopt;
  if (cell_at(kMessageLeft, kMessageTop).ch != kTopLeftCorner) return std::nullopt;
  // The bits above the low four hold the background colour: 0x4F >> 4 is 4 and passes, while red
  // text on black, 0x04, gives 0.
  if ((cell_at(kMessageTextX, kMessageTextY).attr >> 4) != kRed) return std::nullopt;
  const std::string top = screen_row(kMessageTop);
  if (top.find(" Message ") == std::string::npos && top.find(" WARNING ") == std::string::npos) return std::nullopt;
  // The right edge is not part of the text: with console.right at 27, the 20 characters in columns
  // 7 to 26 are read.
  return screen_row(kMessageTextY, kMessageTextX, console.right - kMessageTextX);
}

// The messages every command of the program may show besides its own: the
// end-of-command flush of the store program and the fatal error of either.
std::vector<std::string> program_messages(SweptProgram swept) {
  if (swept == SweptProgram::repair) return {repair_variant.fatal_message};
  std::vector<std::string> messages{store_variant.fatal_message};
  for (const char* name : {"tapes", "star", "cust", "rental", "setup", "alpha.ind", "hist", "tally", "cust.index",
                           "video.index"})
    messages.push_back(std::string("Cannot save file ") + name + " to disk, <ESC> to continue ");
  return messages;
}

bool is_scratch_file(const std::string& name) { return name == "TEMPV" || name == "TEMPS"; }

std::vector<uint8_t> bytes_of_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Which files differ from `wanted`, each said with whether it is as it was before.
std::string differing_files(const FolderFiles& files, const FolderFiles& wanted, const FolderFiles& before) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  for (const auto& [name, bytes] : wanted) names.insert(name);
  std::string out;
  for (const std::string& name : names) {
    auto have = files.find(name), want = wanted.find(name), was = before.find(name);
    bool same_as_wanted = have != files.end() && want != wanted.end() && have->second == want->second;
    if (same_as_wanted || (have == files.end() && want == wanted.end())) continue;
    bool as_before = (have == files.end() && was == before.end()) ||
                     (have != files.end() && was != before.end() && have->second == was->second);
    if (!out.empty()) out += ", ";
    // Absence is tested first, so "as before" is said only of a file that is there, with its bytes
    // from before the session.
    out += "\"" + name + "\"" + (have == files.end() ? " missing" : as_before ? " as before" : " in neither state");
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "; ") + line;
  return out;
}

}  // namespace

KeyScript typed(std::string_view keys) {
  KeyScript script;
  // Without the cast a byte of 128 or more would become a negative key where char is signed.
  for (char c : keys) script.push_back(static_cast<unsigned char>(c));
  return script;
}

KeyScript extended(int scan, int times) { return KeyScript(static_cast<size_t>(times), kExtendedKey | scan); }

KeyScript operator+(KeyScript a, const KeyScript& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

FolderFiles folder_files() {
  FolderFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (!is_scratch_file(name)) files[name] = bytes_of_file(entry.path());
  }
  return files;
}

SweepKeys::SweepKeys(const SweepRow& row, long fail_at)
    : row_(row), fail_at_(fail_at), script_size_(row.menu.size() + row.command.size()) {
  record_frames = false;
  for (int k : row.menu) key(k);
  for (int k : row.command) key(k);
}

// A place that reads keys is known by its window depth and borders alone, not by what it shows.
SweepKeys::ReadState SweepKeys::state_now() {
  return {widx(), console.left, console.top, console.right, console.bottom};
}

void SweepKeys::note_notices() {
  if (row_.notices.empty()) return;
  const std::string screen = whole_screen();
  for (const std::string& notice : row_.notices)
    if (screen.find(notice) != std::string::npos) outcome.notices.insert(notice);
}

long SweepKeys::operations_since_first_key() const {
  return first_operation_ < 0 ? 0 : file_ops_made() - first_operation_;
}

int SweepKeys::read_key() {
  if (++reads_ > static_cast<long>(script_size_) + kSpareReads) throw SessionHung("it kept reading keys");
  if (std::optional<std::string> message = message_being_read()) {
    // Messages come before the script, so a script holds no keys for them, and before outer_ is
    // set, so one shown at startup does not start the count.
    outcome.messages.push_back(*message);
    if (++answered_ > kMostAnswers) throw SessionHung("it showed message after message");
    fatal_pending_ = *message == program->fatal_message;
    return key::kEsc;
  }
  // The fatal error waits for one more ESC once its window is closed.
  if (fatal_pending_) {
    fatal_pending_ = false;
    return key::kEsc;
  }
  note_notices();
  const ReadState now = state_now();
  const size_t consumed = script_size_ - keys_left();
  if (!outer_) {
    outer_ = now;
    // Operations of the program's startup lie before this point, so they are neither counted nor
    // made to fail.
    first_operation_ = file_ops_made();
    if (fail_at_ > 0) fail_nth_file_op(fail_at_);
  } else if (now == *outer_ && consumed >= row_.outer_keys()) {
    // The repair menu's moves are read in the same window as its choice, so the outer state alone
    // does not mean the end: Down, Down, Enter must all be consumed first. For the store one key
    // is enough.
    throw SessionEnded{};
  } else if (consumed >= row_.menu.size() && inner_menus_.count(now) != 0) {
    // With the menu keys "BOWNER\rS", S is read in an inner menu and its state is kept. Once all
    // menu keys are consumed, that state is taken for a return, so a command must not read from a
    // window with the same depth and borders.
    if (++answered_ > kMostAnswers) throw SessionHung("it kept returning to a menu");
    return key::kEsc;
  } else if (consumed < row_.menu.size()) {
    inner_menus_.insert(now);
  }
  return HeadlessBackend::read_key();
}

void SweepKeys::wait_ms(int ms) {
  // Output shown during a pause may be gone by the next key, so look before waiting.
  note_notices();
  HeadlessBackend::wait_ms(ms);
}

SessionOutcome run_session(const SweepRow& row, long fail_at) {
  ConsoleBackend* previous = &backend();
  SweepKeys keys(row, fail_at);
  set_backend(&keys);
  console_reset();
  keyboard_reset();
  window_stack_reset();
  close_all_files();
  clear_file_faults();
  SessionOutcome& out = keys.outcome;
  try {
    if (row.program == SweptProgram::store) {
      program = &store_variant;
      textcolor(0);
      clrscr();
      open_main_screen("<ESC> to exit the Program");
      if (!initialize()) throw std::runtime_error("the store program could not open its files");
      main_menu_loop();
      throw std::runtime_error("the store program ended");
    }
    program = &repair_variant;
    repair_main();
    throw std::runtime_error("the repair program ended");
  } catch (const SessionEnded&) {
    out.end = SessionOutcome::End::at_menu;
  } catch (const KeyScriptExhausted&) {
    out.end = SessionOutcome::End::keys_ran_out;
  } catch (const SessionHung& e) {
    out.end = SessionOutcome::End::hung;
    out.what = e.what();
  } catch (const std::exception& e) {
    out.end = SessionOutcome::End::threw;
    out.what = e.what();
  }
  // A fault whose operation was never reached is still armed here and could otherwise strike while
  // the files are closed and read back.
  clear_file_faults();
  out.operations = keys.operations_since_first_key();
  out.keys_left = keys.keys_left();
  out.screen = whole_screen();
  close_all_files();
  window_stack_reset();
  program = &store_variant;
  out.files = folder_files();
  out.broken = store_invariant_violations();
  // `keys` is local, so the backend must be switched back before it is destroyed.
  set_backend(previous);
  // `out` refers to a member of `keys`; without the move the whole outcome, files included, would
  // be copied.
  return std::move(out);
}

std::vector<std::string> sweep_faults(const SweepRow& row, const SessionOutcome& run, const FolderFiles& before,
                                      const FolderFiles& after) {
  std::vector<std::string> faults;
  if (run.end == SessionOutcome::End::hung) faults.push_back("it hung: " + run.what);
  if (run.end == SessionOutcome::End::threw) faults.push_back("it threw: " + run.what);
  const std::vector<std::string> common = program_messages(row.program);
  for (const std::string& m : run.messages) {
    bool known = std::find(row.messages.begin(), row.messages.end(), m) != row.messages.end() ||
                 std::find(common.begin(), common.end(), m) != common.end();
    if (!known) faults.push_back("it showed a message not its own: \"" + m + "\"");
  }
  // A silent run has to match `after`: files still as before count as a fault too, since the user
  // was not told the change is missing. One message or notice lifts this check and the next.
  if (!run.told() && run.files != after)
    faults.push_back("nothing was told, yet the files are not as the command leaves them: " +
                     differing_files(run.files, after, before));
  if (!run.told() && !run.broken.empty()) faults.push_back("nothing was told, yet the store is not sound: " + joined(run.broken));
  return faults;
}

std::vector<std::string> fault_free_faults(const SessionOutcome& run, const FolderFiles& before) {
  std::vector<std::string> faults;
  // `what` is empty when the keys ran out; the text then ends at the colon.
  if (run.end != SessionOutcome::End::at_menu) faults.push_back("it did not end at the menu: " + run.what);
  if (run.keys_left != 0) faults.push_back(std::to_string(run.keys_left) + " keys were left over");
  for (const std::string& m : run.messages) faults.push_back("it showed \"" + m + "\"");
  for (const std::string& n : run.notices) faults.push_back("the screen showed \"" + n + "\"");
  if (run.files == before) faults.push_back("it changed no file");
  if (!run.broken.empty()) faults.push_back("the store is not sound: " + joined(run.broken));
  return faults;
}
