// Replays a few thousand main-menu keys headless (sub-menus opened and closed, the
// X window, unknown keys) and reports the time the store program takes per key.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/data_files.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/settings.h"
#include "store/menus.h"
#include "store/startup.h"

// Starts the store program in an empty temporary folder on scripted keys, then times the main menu
// loop alone, with start-up and clean-up left outside the clock.
int main() {
  char pattern[] = "/tmp/zam-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::filesystem::current_path(pattern);
  setenv("ZAM_INITIAL_PASSWORD", "OWNER", 1);
  load_settings();

  HeadlessBackend keys;
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  keys.type("yy ");
  show_title_and_initialize();

  constexpr int kRounds = 1000;
  // Six keys a round, char(27) being ESC, so 1000 rounds queue 6000 keys.
  const std::string round = std::string("v") + char(27) + "c" + char(27) + "xq";
  for (int i = 0; i < kRounds; ++i) keys.type(round);
  // Counted before the loop, which uses the keys up; this is the divisor of the average.
  const size_t total = keys.keys_left();

  auto start = std::chrono::steady_clock::now();
  try {
    main_menu_loop();
  } catch (const KeyScriptExhausted&) {
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  double us = std::chrono::duration<double, std::micro>(elapsed).count();
  std::printf("menu keys: %zu keys, %.2f us per key\n", total, us / static_cast<double>(total));

  close_all_files();
  set_backend(nullptr);
  // Steps out of the temporary folder before deleting it; the pattern is an absolute path and
  // still names it from here.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(pattern);
  return 0;
}
