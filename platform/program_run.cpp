/*
 * Takes settings, lock and terminal in that order around a program's body, then gives the last two
 * back in reverse.
 */
#include "platform/program_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/settings.h"
#include "platform/terminal.h"

int run_on_terminal(const char* program_name, bool (*body)(), void (*on_shutdown)()) {
  load_settings();
  // A setting that cannot be used is told before the screen is taken, and nothing runs.
  if (report_bad_settings(program_name, stderr)) return 1;
  if (!take_store_lock()) {
    if (errno == EWOULDBLOCK)
      std::fprintf(stderr, "%s: the data files in this folder are in use by another copy of zam or zamfix\n",
                   program_name);
    else
      std::fprintf(stderr, "%s: cannot lock the data files in this folder (.zam.lock): %s\n", program_name,
                   std::strerror(errno));
    return 1;
  }
  auto terminal = make_terminal_backend();
  if (!terminal) {
    // The backend has already told the reason on standard error.
    release_store_lock();
    return 1;
  }
  // A shutdown signal ends the process from inside the body, so the steps after it are then
  // skipped.
  set_shutdown_handler(on_shutdown);
  set_backend(terminal.get());
  console_reset();
  const bool ended_in_order = body();
  // Detached before the terminal is destroyed, so no dangling pointer stays behind.
  set_backend(nullptr);
  terminal.reset();
  release_store_lock();
  return ended_in_order ? 0 : 1;
}
