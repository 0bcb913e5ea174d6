// What a console backend provides: keys, showing the grid, time, waiting and the
// speaker. The terminal backend shows a real terminal; the headless one serves tests.
#pragma once

#include <cstdint>
#include <ctime>

// Keys as the backend delivers them: 1-255 for an ordinary key, kExtendedKey | scan
// for an extended key, which getch hands out as 0 followed by the scan code.
constexpr int kExtendedKey = 0x100;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the grid, then blocks until a key arrives.
  virtual int read_key() = 0;
  // Whether a key is waiting, without taking it.
  virtual bool key_waiting() = 0;
  // Shows the grid, then waits `ms` milliseconds (keys typed meanwhile are kept).
  virtual void wait_ms(int ms) = 0;
  // The system's time.
  virtual std::time_t now() = 0;
  // The speaker: a tone of `hz` until the next tone or silence.
  virtual void tone(int hz) = 0;
  virtual void silence() = 0;
  // Lends the terminal to another program and takes it back afterwards.
  virtual void suspend() {}
  virtual void resume() {}
  // Shows the grid now, without waiting: a screen to look at while the program works
  // on. The test backend records its frames only when the program waits.
  virtual void show() {}
};

// The backend in use, program-wide. Set once at start (or by a test).
ConsoleBackend& backend();
void set_backend(ConsoleBackend* b);
// The grid on the terminal at once (ConsoleBackend::show).
void show_screen();
