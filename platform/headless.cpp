/*
 * Runs a program without a terminal: read_key hands out queued keys and wait_ms moves the clock
 * without sleeping, each recording a frame if record_frames is set. Time is kept twice, in ms_ for
 * tone lengths and in seconds_ for now(), and set_time changes only the second.
 */
#include "platform/headless.h"

#include <cstring>

HeadlessBackend::HeadlessBackend(std::time_t start) : seconds_(start) {}

HeadlessBackend& HeadlessBackend::type(std::string_view keys) {
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::key(int k) {
  keys_.push_back(k);
  return *this;
}

HeadlessBackend& HeadlessBackend::extended(int scan) {
  keys_.push_back(kExtendedKey | scan);
  return *this;
}

void HeadlessBackend::snapshot() {
  if (!record_frames) return;
  Frame f;
  std::memcpy(f.cells, console.cells, sizeof f.cells);
  f.cursor_x = console.cursor_x;
  f.cursor_y = console.cursor_y;
  frames.push_back(f);
}

void HeadlessBackend::count_poll() {
  // With a limit of 3, the fourth poll or wait in a row throws.
  if (poll_limit > 0 && ++polls_since_key_ > poll_limit) throw ProgramHangs();
}

int HeadlessBackend::read_key() {
  snapshot();
  polls_since_key_ = 0;
  if (before_read_key) before_read_key();
  if (keys_.empty()) throw KeyScriptExhausted();
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

bool HeadlessBackend::key_waiting() {
  count_poll();
  return !keys_.empty();
}

void HeadlessBackend::wait_ms(int ms) {
  count_poll();
  snapshot();
  if (before_wait) before_wait();
  if (ms <= 0) return;
  ms_ += ms;
  // Adds the whole seconds crossed, so short waits add up: from 900 ms, a wait of 200 gives 1 - 0
  // = 1.
  seconds_ += (ms_ / 1000) - ((ms_ - ms) / 1000);
}

std::time_t HeadlessBackend::now() { return seconds_; }

void HeadlessBackend::set_time(std::time_t t) { seconds_ = t; }

void HeadlessBackend::close_tone() {
  if (tone_hz_ == 0) return;
  tones.push_back(Tone{tone_hz_, static_cast<int>(ms_ - tone_start_ms_)});
  tone_hz_ = 0;
}

void HeadlessBackend::tone(int hz) {
  // A change of pitch while a tone sounds is not a new ring, though it closes one Tone and starts
  // another.
  if (tone_hz_ == 0) ++bells;
  close_tone();
  tone_hz_ = hz;
  tone_start_ms_ = ms_;
}

void HeadlessBackend::silence() { close_tone(); }
