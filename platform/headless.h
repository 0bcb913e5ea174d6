// The test backend: keys from a script, time from a clock the test sets, and every
// frame, tone and bell recorded. A script that runs out ends the run at once.
#pragma once

#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"

struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the key script ran out") {}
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

 private:
  void snapshot();
  void close_tone();

  std::deque<int> keys_;
  std::time_t seconds_;
  long long ms_ = 0;  // milliseconds since start, the tone clock
  long long tone_start_ms_ = 0;
  int tone_hz_ = 0;
};
