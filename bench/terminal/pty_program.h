// A program on a pseudo-terminal with a terminal emulator (libvterm) reading what it
// draws, for the terminal benchmarks. Keys are sent as a terminal sends them and the
// program's output is read the moment it arrives. On request every write(2) the
// program makes to the terminal is recorded by following its system calls (ptrace):
// that slows the program, so such runs are never timed.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/terminal/write_recorder.h"

using BenchClock = std::chrono::steady_clock;

struct PtySetup {
  std::filesystem::path program;
  std::filesystem::path dir;             // the program's working directory
  std::vector<std::string> environment;  // NAME=value, besides PATH, HOME and TERM
  std::string term = "xterm-256color";
  bool utf8 = true;
  bool record_writes = false;
  int rows = 25, cols = 80;
};

// One cell as the emulator shows it: the character and how it is drawn.
struct ShownCell {
  uint32_t ch = ' ';
  int fore = -1, back = -1;  // colour numbers; -1 the terminal's default
  bool bold = false, reverse = false;

  bool operator==(const ShownCell&) const = default;
};

// A whole screen, the cursor, and the attributes the next character would get.
struct ShownScreen {
  int rows = 0, cols = 0;
  std::vector<ShownCell> cells;
  int cursor_row = 0, cursor_col = 0;
  ShownCell pen;

  const ShownCell& at(int row, int col) const { return cells[static_cast<size_t>(row * cols + col)]; }
};

// A terminal emulator's screen, fed the bytes a program wrote.
class Emulator {
 public:
  Emulator(int rows, int cols, bool utf8);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes);
  ShownScreen screen() const;
  // Every row, each ended by a line feed.
  std::u32string screen_text() const;

 private:
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};

class PtyProgram {
 public:
  explicit PtyProgram(const PtySetup& setup);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Writes keys to the terminal; answers the moment they were sent.
  BenchClock::time_point send(std::string_view keys);

  // Reads until `done` holds (asked after every read, with the emulator up to date),
  // or `timeout_ms` passes. Whether it held.
  bool read_until(const std::function<bool()>& done, int timeout_ms = 10000);
  // Reads until `text` shows anywhere on the screen.
  bool read_until_shown(std::u32string_view text, int timeout_ms = 10000);
  // Reads, without showing it to the emulator, until `total` bytes have come since the
  // start: the moment the last of them arrived, or nothing after the timeout.
  std::optional<BenchClock::time_point> read_until_total(size_t total, int timeout_ms);
  // Reads until nothing has come for `quiet_ms`.
  void settle(int quiet_ms);

  // Every byte the program has written to the terminal.
  const std::string& output() const { return output_; }
  // The size of every write(2) to the terminal so far, in order (record_writes).
  std::vector<size_t> writes() const;

  // The emulator, up to date.
  const Emulator& shown();

 private:
  void start(const PtySetup& setup, bool traced);
  int read_some(int wait_ms, bool show);
  void show_pending();

  pid_t pid_ = -1;
  int master_ = -1;
  std::unique_ptr<WriteRecorder> recorder_;
  std::unique_ptr<Emulator> emulator_;
  std::string output_;
  size_t shown_ = 0;  // bytes of output_ the emulator has read
};

// The bytes of `output` cut where the program's writes ended.
std::vector<std::string_view> split_at_writes(const std::string& output, const std::vector<size_t>& writes);
