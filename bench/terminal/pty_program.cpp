/*
 * Runs a program on a pseudo-terminal and keeps what it draws in two forms: the raw bytes in
 * output_ and a libvterm screen fed from them. read_some appends to output_, and show_pending
 * brings the emulator up to date from shown_ onwards. Timed reads skip the emulator so its work
 * stays out of the measurement; the other reads feed it as they go. The constructor starts the
 * program before it makes the emulator, so nothing may be read until it is done.
 */
#include "bench/terminal/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

// Gives -1 for the default, the palette index for an indexed colour, and 1000 or more for direct
// RGB so that it cannot clash with an index: blue 5 alone becomes 1005. The default is tested
// first because libvterm marks it beside the colour's type.
int colour_number(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

}  // namespace

PtyProgram::PtyProgram(const PtySetup& setup) {
  if (setup.record_writes) {
    // PTRACE_TRACEME makes the forking thread the tracer, so whichever thread runs this callback
    // is the one able to follow the program.
    recorder_ = std::make_unique<WriteRecorder>([this, &setup](std::string& terminal) {
      start(setup, true);
      if (pid_ > 0) terminal = ptsname(master_);
      return pid_;
    });
  } else {
    start(setup, false);
  }
  if (pid_ < 0) throw std::runtime_error("cannot start " + setup.program.string() + " on a pseudo-terminal");
  emulator_ = std::make_unique<Emulator>(setup.rows, setup.cols, setup.utf8);
}

void PtyProgram::start(const PtySetup& setup, bool traced) {
  std::vector<std::string> env = setup.environment;
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  env.push_back("HOME=" + setup.dir.string());
  env.push_back("TERM=" + setup.term);
  // The pointers are taken after the last push_back, since growing env could move the strings they
  // point into.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = setup.program.string();
  std::string dir = setup.dir.string();
  char* argv[] = {program.data(), nullptr};

  winsize size{};
  size.ws_row = static_cast<unsigned short>(setup.rows);
  size.ws_col = static_cast<unsigned short>(setup.cols);
  // The size is set before the program starts, so curses finds the right rows and columns at its
  // first look.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // Asked for before execve, which then stops the child with SIGTRAP before the program's first
    // instruction.
    if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    // _exit keeps the child from flushing stdio buffers copied from the parent. A failed execve
    // therefore shows up as a closed terminal, not as a negative pid_.
    _exit(127);
  }
}

PtyProgram::~PtyProgram() {
  // Killed first, because waitpid would block on a program still waiting for a key.
  if (pid_ > 0) kill(pid_, SIGKILL);
  recorder_.reset();
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (master_ >= 0) close(master_);
}

BenchClock::time_point PtyProgram::send(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type into the terminal");
  return BenchClock::now();
}

// Answers the bytes read, 0 when nothing came in time or a signal interrupted, and -1 once the
// terminal is closed.
int PtyProgram::read_some(int wait_ms, bool show) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, wait_ms) <= 0) return 0;
  char buffer[16384];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return 0;
  if (n <= 0) return -1;  // EIO: the program's side is closed
  output_.append(buffer, static_cast<size_t>(n));
  if (show) show_pending();
  return static_cast<int>(n);
}

void PtyProgram::show_pending() {
  emulator_->feed(std::string_view(output_).substr(shown_));
  shown_ = output_.size();
}

bool PtyProgram::read_until(const std::function<bool()>& done, int timeout_ms) {
  // An earlier read_until_total may have left bytes the emulator has not seen.
  show_pending();
  const auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
    if (left <= 0) return false;
    // Waits at most 50 ms at a time so that `done` is asked again even in silence: 120 ms left
    // become waits of about 50, 50 and 20.
    if (read_some(static_cast<int>(std::min<long long>(left, 50)), true) < 0) return done();
  }
  return true;
}

std::optional<BenchClock::time_point> PtyProgram::read_until_total(size_t total, int timeout_ms) {
  const auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  // One read may bring more than `total`, so a caller needing an exact count has to compare
  // output().size() afterwards.
  while (output_.size() < total) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
    if (left <= 0) return std::nullopt;
    // Waiting on the terminal itself, as a terminal would: no polling with a clock.
    if (read_some(static_cast<int>(left), false) < 0) return std::nullopt;
  }
  return BenchClock::now();
}

void PtyProgram::settle(int quiet_ms) {
  // The limit ends the loop for a program that never falls quiet.
  const auto deadline = BenchClock::now() + std::chrono::seconds(10);
  while (read_some(quiet_ms, true) > 0 && BenchClock::now() < deadline) {
  }
  // Needed when no new byte came but read_until_total left some unshown.
  show_pending();
}

std::vector<size_t> PtyProgram::writes() const { return recorder_ ? recorder_->writes() : std::vector<size_t>(); }

bool PtyProgram::read_until_shown(std::u32string_view text, int timeout_ms) {
  // The text has to lie within one row, since screen_text puts a line feed between rows.
  return read_until([&] { return emulator_->screen_text().find(text) != std::u32string::npos; }, timeout_ms);
}

const Emulator& PtyProgram::shown() {
  show_pending();
  return *emulator_;
}

Emulator::Emulator(int rows, int cols, bool utf8) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm ignores the switch to the alternate screen unless this is enabled.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() { vterm_free(vt_); }

void Emulator::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

ShownScreen Emulator::screen() const {
  ShownScreen s;
  s.rows = rows_;
  s.cols = cols_;
  s.cells.resize(static_cast<size_t>(rows_ * cols_));
  for (int row = 0; row < rows_; ++row)
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      ShownCell& c = s.cells[static_cast<size_t>(row * cols_ + col)];
      // A cell never written holds 0; as a space it compares equal to one blanked by the program.
      c.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      c.fore = colour_number(cell.fg, true);
      c.back = colour_number(cell.bg, false);
      c.bold = cell.attrs.bold != 0;
      c.reverse = cell.attrs.reverse != 0;
    }
  VTermState* state = vterm_obtain_state(vt_);
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  s.cursor_row = cursor.row;
  s.cursor_col = cursor.col;
  // The pen comes from the parser's state, because cells only tell how past characters were drawn.
  VTermValue value{};
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  s.pen.bold = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
  s.pen.reverse = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  s.pen.fore = colour_number(value.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  s.pen.back = colour_number(value.color, false);
  return s;
}

std::u32string Emulator::screen_text() const {
  std::u32string out;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      out += cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    }
    out += U'\n';
  }
  return out;
}

// The pieces point into `output`, which has to outlive them. A write not yet read in full ends the
// list: sizes 5 and 3 over 6 bytes give one piece of 5.
std::vector<std::string_view> split_at_writes(const std::string& output, const std::vector<size_t>& writes) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  for (size_t size : writes) {
    if (at + size > output.size()) break;
    pieces.emplace_back(output.data() + at, size);
    at += size;
  }
  return pieces;
}
