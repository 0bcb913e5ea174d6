// One of the real programs in a pseudo-terminal, with a terminal emulator (libvterm)
// reading what it draws. Keys are sent as a terminal sends them; every wait ends
// after a few seconds, so no test hangs. The program is killed when the session ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What terminals send for the keys (the cursor keys in their normal mode).
namespace terminal_keys {
constexpr std::string_view kEsc = "\033";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kUp = "\033[A";
constexpr std::string_view kDown = "\033[B";
}  // namespace terminal_keys

class TerminalSession {
 public:
  // Starts `program` in `dir` with only `environment` (NAME=value entries) besides
  // PATH, HOME, TERM and the sanitizers' options. `utf8` sets the emulator's mode;
  // the terminal has `rows` by `cols` cells. TERM is xterm-256color unless
  // `environment` names another.
  TerminalSession(const std::filesystem::path& program, const std::filesystem::path& dir,
                  const std::vector<std::string>& environment, bool utf8, int rows = 25, int cols = 80);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void send(std::string_view bytes);

  // Reads what the program draws until `text` stands at column `x`, row `y`
  // (1-based), or fails after the timeout with the screen in the message.
  ::testing::AssertionResult wait_for_text_at(int x, int y, std::string_view text);
  // The same for `text` anywhere on the screen.
  ::testing::AssertionResult wait_for_text(std::string_view text);
  // Until `text` no longer stands at (x, y).
  ::testing::AssertionResult wait_until_gone(int x, int y, std::string_view text);

  // Until the whole screen reads `expected` (as screen_text gives it).
  ::testing::AssertionResult wait_for_screen(const std::string& expected);
  // Reads what the program draws until it has drawn nothing for a moment, so that
  // a screen that shows for an instant and is then wiped is not taken for the result.
  void settle();
  // Reads what the program draws for `ms` milliseconds, whatever it draws.
  void pump_for(int ms);
  // Whether the program has ended, without waiting; wait_exit then answers its status.
  bool has_ended();
  // How many bytes sent to the program it has not read yet.
  int unread_input() const;

  // Until the emulator's cursor stands at (x, y).
  ::testing::AssertionResult wait_for_cursor(int x, int y);

  // The screen as the emulator shows it now (UTF-8).
  std::string text_at(int x, int y, int length) const;
  char32_t char_at(int x, int y) const;
  // How the emulator shows the cell at (x, y): its colours as palette numbers (-1
  // for the terminal's default one, -2 for one given as RGB), bold and reverse video.
  struct CellLook {
    int fore, back;
    bool bold, reverse;

    bool operator==(const CellLook&) const = default;
    friend void PrintTo(const CellLook& look, std::ostream* out) {
      *out << "{fore " << look.fore << ", back " << look.back << (look.bold ? ", bold" : "")
           << (look.reverse ? ", reverse" : "") << "}";
    }
  };
  CellLook look_at(int x, int y) const;
  std::string screen_text() const;
  // Where the emulator's cursor stands, 1-based.
  int cursor_x() const;
  int cursor_y() const;
  // Whether the terminal is in the ordinary mode a shell leaves it in: lines edited
  // and echoed, Ctrl-C a signal.
  bool in_ordinary_mode() const;
  // Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }

  // Waits for the program to end and answers its wait status, or -1 after the timeout.
  int wait_exit();
  void signal(int sig);
  // Closes the terminal, as when the line drops or the window is closed.
  void hang_up();
  // Gives the terminal a new size, as a terminal window does when the user drags it:
  // the program is told by SIGWINCH. What the emulator shows so far is read first.
  void resize(int rows, int cols);

  static constexpr std::chrono::seconds kTimeout{10};
  static constexpr int kQuietMs = 200;

 private:
  // Feeds output into the emulator until `done` holds or the timeout passes.
  bool pump_until(const std::function<bool()>& done);
  // Reads what is there, waiting at most `wait_ms`: the bytes read, 0 for none, -1
  // once the program's side of the terminal is closed.
  int read_output(int wait_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_, cols_;
  int exit_status_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
};

// A new empty folder under the temporary directory, named from `prefix`; an empty
// path when it could not be made.
std::filesystem::path make_scratch_folder(const std::string& prefix);
// Removes the folder and all in it, whatever is left there.
void remove_scratch_folder(const std::filesystem::path& folder);

// A program run to its end without a terminal, standard input empty: its wait
// status (-1 when it had to be killed after the timeout) and what it wrote on
// standard output and standard error.
struct ProgramOutput {
  int status = -1;
  std::string out, err;
};
// Runs `argv` (the program first, looked up on PATH when it names no folder) in
// `dir`, with the test's environment and `environment` (NAME=value entries, which
// win over the inherited ones).
ProgramOutput run_to_end(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         const std::vector<std::string>& environment = {},
                         std::chrono::seconds timeout = TerminalSession::kTimeout);
