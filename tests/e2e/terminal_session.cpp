/*
 * Drives a program through a pseudo-terminal and lets libvterm interpret what it draws, so a test
 * can ask about the screen as a user would see it. Bytes from the program come in through
 * read_output alone, which records them in output_ and feeds the emulator; the screen queries read
 * nothing new, so a test has to wait or pump before it looks. exit_status_ stays -1 until the
 * child has been reaped, and it decides whether the process may still be waited for or killed.
 * run_to_end shares none of this state: it collects output through two pipes, with no terminal.
 */
#include "tests/e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2500 gives E2 94 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The emulator's answers to the program's queries go back to the program.
void write_to_program(const char* bytes, size_t length, void* user) {
  int master = *static_cast<int*>(user);
  // write may take only part of the answer, so the rest is offered again until all is gone or the
  // terminal refuses it.
  while (length > 0) {
    ssize_t n = write(master, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

TerminalSession::TerminalSession(const std::filesystem::path& program, const std::filesystem::path& dir,
                                 const std::vector<std::string>& environment, bool utf8, int rows, int cols)
    : rows_(rows), cols_(cols) {
  std::vector<std::string> env = environment;
  auto inherit = [&env](const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is unset and has no fallback is left out altogether rather than passed on
    // empty.
    if (value != nullptr || fallback != nullptr) env.push_back(std::string(name) + "=" + (value ? value : fallback));
  };
  inherit("PATH", "/usr/bin:/bin");
  inherit("ASAN_OPTIONS", nullptr);
  inherit("UBSAN_OPTIONS", nullptr);
  inherit("LSAN_OPTIONS", nullptr);
  env.push_back("HOME=" + dir.string());
  bool term_given = false;
  // rfind with position 0 tests for a prefix only, so an entry that holds TERM= further along does
  // not count.
  for (const std::string& e : environment) term_given = term_given || e.rfind("TERM=", 0) == 0;
  if (!term_given) env.push_back("TERM=xterm-256color");
  // The pointers lead into the strings of env, so they are gathered only after the last push_back;
  // a later one could move the strings and leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::string directory = dir.string();
  char* argv[] = {path.data(), nullptr};

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  // The size is handed over here so that the program finds it already set at its first query. In
  // the child, the new terminal is standard input, output and error.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the signal tests end programs that would dump core
    // _exit leaves the child without running the exit handlers or flushing the stdio buffers it
    // copied from the test process. 126 tells a failed chdir from a failed execve, which gives
    // 127.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  // The callback gets the address of master_, not its value, so it sees the -1 that hang_up
  // stores. The session cannot be copied or moved, which keeps the address valid.
  vterm_output_set_callback(vt_, write_to_program, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

TerminalSession::~TerminalSession() {
  // Once the child has been reaped its process number may belong to another process, so it is
  // killed only while no status is stored. The waitpid after the kill leaves no zombie behind.
  if (pid_ > 0 && exit_status_ == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void TerminalSession::send(std::string_view bytes) {
  ASSERT_GE(master_, 0);
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

int TerminalSession::read_output(int wait_ms) {
  if (master_ < 0) return -1;
  pollfd fd{master_, POLLIN, 0};
  // A timeout and an interrupted poll both count as no output; the caller decides whether to try
  // again.
  if (poll(&fd, 1, wait_ms) <= 0) return 0;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return 0;
  if (n <= 0) return -1;  // EIO: the program's side is closed
  output_.append(buffer, static_cast<size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  return static_cast<int>(n);
}

// Tests `done` before the first read, so a condition that already holds succeeds without taking in
// newer output.
bool TerminalSession::pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Waits in slices of at most 100 ms and tests again after each. Once the terminal is closed
    // nothing more can arrive, so the last look at the condition is final.
    if (read_output(static_cast<int>(std::min<long long>(left.count(), 100))) < 0) return done();
  }
  return true;
}

::testing::AssertionResult TerminalSession::wait_for_text_at(int x, int y, std::string_view text) {
  int length = 0;
  // Counts characters, not bytes, because text_at measures in cells: UTF-8 continuation bytes
  // (10xxxxxx) are skipped, so C3 A9 counts as one.
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  if (pump_until([&] { return text_at(x, y, length) == text; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" did not appear at (" << x << ", " << y
                                       << "); the screen:\n"
                                       << screen_text();
}

::testing::AssertionResult TerminalSession::wait_for_text(std::string_view text) {
  // Every row ends in a line feed in screen_text, so a text that wraps from one row to the next is
  // not found.
  if (pump_until([&] { return screen_text().find(text) != std::string::npos; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" did not appear; the screen:\n" << screen_text();
}

::testing::AssertionResult TerminalSession::wait_until_gone(int x, int y, std::string_view text) {
  int length = 0;
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  // This holds at once if the text has not been drawn yet, so a test should first wait for it to
  // appear.
  if (pump_until([&] { return text_at(x, y, length) != text; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" stayed at (" << x << ", " << y << "); the screen:\n"
                                       << screen_text();
}

void TerminalSession::settle() {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // Ends on a quiet spell of kQuietMs or a closed terminal; the deadline stops it for a program
  // that never ceases drawing.
  while (read_output(kQuietMs) > 0 && std::chrono::steady_clock::now() < deadline) {
  }
}

::testing::AssertionResult TerminalSession::wait_for_screen(const std::string& expected) {
  // The comparison is exact: `expected` needs every row, padded with blanks to the full width and
  // ended by a line feed.
  if (pump_until([&] { return screen_text() == expected; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen did not show; expected:\n" << expected << "shown:\n" << screen_text();
}

::testing::AssertionResult TerminalSession::wait_for_cursor(int x, int y) {
  if (pump_until([&] { return cursor_x() == x && cursor_y() == y; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the cursor stands at (" << cursor_x() << ", " << cursor_y()
                                       << "), not at (" << x << ", " << y << ")";
}

char32_t TerminalSession::char_at(int x, int y) const {
  VTermScreenCell cell;
  // VTermPos takes the row first and counts from 0, so column 80, row 25 becomes {24, 79}.
  VTermPos pos{y - 1, x - 1};
  if (vterm_screen_get_cell(screen_, pos, &cell) == 0) return U'?';
  // A cell never written to holds 0 and reads as a blank, so callers need not tell erased cells
  // from spaces.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

TerminalSession::CellLook TerminalSession::look_at(int x, int y) const {
  VTermScreenCell cell;
  VTermPos pos{y - 1, x - 1};
  if (vterm_screen_get_cell(screen_, pos, &cell) == 0) return {-2, -2, false, false};
  auto palette_number = [](const VTermColor& color, bool is_default) {
    // The default colour is tested first, since a colour marked as default also carries an indexed
    // or RGB value.
    if (is_default) return -1;
    return VTERM_COLOR_IS_INDEXED(&color) ? int{color.indexed.idx} : -2;
  };
  return {palette_number(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
          palette_number(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)), cell.attrs.bold != 0,
          cell.attrs.reverse != 0};
}

std::string TerminalSession::text_at(int x, int y, int length) const {
  std::string out;
  // Stops at the right edge: from x = 78 on 80 columns, a length of 5 gives three characters. A
  // longer text expected there can never match.
  for (int i = 0; i < length && x + i <= cols_; ++i) append_utf8(out, char_at(x + i, y));
  return out;
}

std::string TerminalSession::screen_text() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) out += text_at(1, y, cols_) + "\n";
  return out;
}

bool TerminalSession::in_ordinary_mode() const {
  termios modes{};
  // The master side answers with the modes of the program's side.
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return false;
  const tcflag_t cooked = ICANON | ECHO | ISIG;
  // All three flags must be set; a program that restored only some of them has not put the
  // terminal back.
  return (modes.c_lflag & cooked) == cooked;
}

int TerminalSession::cursor_x() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int TerminalSession::cursor_y() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// Keeps reading while it waits, because a program blocked on writing to a full terminal would
// never end. The answer is the raw wait status, to be taken apart with WIFEXITED and its kin.
int TerminalSession::wait_exit() {
  if (exit_status_ != -1) return exit_status_;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // What the program wrote just before it ended may still be in the terminal, so it is read
      // before the status is answered.
      while (read_output(50) > 0) {
      }
      exit_status_ = status;
      return status;
    }
    // On a closed terminal read_output returns at once; the sleep keeps this loop from spinning
    // until the program is gone.
    if (read_output(20) < 0) usleep(20000);
  }
  return -1;
}

void TerminalSession::signal(int sig) { kill(pid_, sig); }

void TerminalSession::pump_for(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A closed terminal ends the wait before `ms` has passed.
    if (left.count() <= 0 || read_output(static_cast<int>(left.count())) < 0) return;
  }
}

int TerminalSession::unread_input() const {
  const char* name = master_ < 0 ? nullptr : ptsname(master_);
  // 0 also answers a question that could not be put, as after hang_up.
  if (name == nullptr) return 0;
  // The program's side of the terminal, opened only for the question.
  int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  int unread = 0;
  if (ioctl(fd, FIONREAD, &unread) != 0) unread = 0;
  close(fd);
  return unread;
}

bool TerminalSession::has_ended() {
  if (exit_status_ != -1) return true;
  int status = 0;
  // While the program runs, nothing is read here, so a loop around has_ended must pump the output
  // itself or the program may block on a full terminal.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  while (read_output(50) > 0) {
  }
  // A child can be reaped only once, so the status is kept for wait_exit and the destructor.
  exit_status_ = status;
  return true;
}

void TerminalSession::resize(int rows, int cols) {
  while (read_output(0) > 0) {
  }
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the ioctl raises SIGWINCH, so what the program redraws meets
  // a screen of the new size.
  vterm_set_size(vt_, rows_, cols_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0) << std::strerror(errno);
}

void TerminalSession::hang_up() {
  if (master_ >= 0) close(master_);
  // With -1 here, read_output reports a closed terminal and the destructor does not close the
  // descriptor a second time.
  master_ = -1;
}

ProgramOutput run_to_end(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         const std::vector<std::string>& environment, std::chrono::seconds timeout) {
  std::vector<std::string> env = environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The name keeps its '=', so a given PATH=/bin replaces PATH but not PATHEXT.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& given : environment) overridden = overridden || given.rfind(name, 0) == 0;
    if (!overridden) env.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> args_p;
  for (std::string& a : args) args_p.push_back(a.data());
  args_p.push_back(nullptr);
  const std::string directory = dir.string();

  ProgramOutput result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execvpe(args_p[0], args_p.data(), envp.data());
    _exit(127);
  }
  // The parent gives up its write ends; while it held them, the reads below would never see the
  // end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool timed_out = false;
  // Both pipes are polled together, since a program blocked on a full error pipe would never
  // finish its standard output, and the other way round.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // revents is also set when the writer hangs up, so the read that follows finds the end of
      // file and the descriptor is retired.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;  // poll passes over a negative descriptor
      } else {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  // Output closed early, or the time is up: the program gets until the deadline to end.
  int status = 0;
  // waitpid answers 0 while the program still runs. If the time ran out above, this loop is
  // skipped and the program is killed at once.
  while (!timed_out && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) timed_out = true;
    else usleep(10000);
  }
  if (timed_out) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // status stays -1 here, but what the program wrote before the deadline is kept in the result.
    return result;
  }
  result.status = status;
  return result;
}

std::filesystem::path make_scratch_folder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the name it chose over the X's, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void remove_scratch_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, so a folder that cannot be
  // fully removed does not fail the test.
  std::filesystem::remove_all(folder, ignored);
}
