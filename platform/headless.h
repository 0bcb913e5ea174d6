// The test backend: keys from a script, time from a clock the test sets, and every
// frame, tone and bell recorded. A script that runs out ends the run at once.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"

struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the key script ran out") {}
};

// Thrown when the program polls for keys or waits `poll_limit` times in a row without
// reading one: it would wait for ever for something no key can bring.
struct ProgramHangs : std::runtime_error {
  ProgramHangs() : std::runtime_error("hang: the program polls and waits without reading a key") {}
};

struct Tone {
  int hz;
  int ms;  // how long it sounded, by the test clock
};

struct Frame {
  Cell cells[kScreenRows][kScreenCols];
  int cursor_x, cursor_y;
};

class HeadlessBackend : public ConsoleBackend {
 public:
  explicit HeadlessBackend(std::time_t start = 1767225600 /* 2026-01-01 00:00 UTC */);

  // Queues every byte of `keys` as an ordinary key.
  HeadlessBackend& type(std::string_view keys);
  HeadlessBackend& key(int k);
  HeadlessBackend& extended(int scan);

  int read_key() override;
  bool key_waiting() override;
  void wait_ms(int ms) override;
  std::time_t now() override;
  void tone(int hz) override;
  void silence() override;

  void set_time(std::time_t t);
  size_t keys_left() const { return keys_.size(); }

  // One per ring of the speaker, counted as a terminal bell would be.
  int bells = 0;
  std::vector<Tone> tones;
  // A snapshot of the grid each time the program waited (for a key or a delay).
  std::vector<Frame> frames;
  bool record_frames = true;

  // Called each time the program reads a key, before the key is taken and before an
  // empty script ends the run: a test checks the program's state there, or types the
  // keys the program is to read next.
  std::function<void()> before_read_key;
  // Called each time the program waits (a delay), the grid then shown.
  std::function<void()> before_wait;
  // How many calls of key_waiting and wait_ms in a row, with no key read between, count
  // as a hang; 0 for no limit.
  int poll_limit = 0;

 private:
  void snapshot();
  void close_tone();

  void count_poll();

  std::deque<int> keys_;
  int polls_since_key_ = 0;
  std::time_t seconds_;
  long long ms_ = 0;  // milliseconds since start, the tone clock
  long long tone_start_ms_ = 0;
  int tone_hz_ = 0;
};
