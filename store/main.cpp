// The store program: the counter's all-day program over the data files of the
// working directory.
#include <cstdio>

#include "common/data_files.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "store/menus.h"
#include "store/startup.h"

int main() {
  load_settings();
  if (!take_store_lock()) {
    std::fputs("zam: another copy of the store program is using this folder.\n", stderr);
    return 1;
  }
  auto terminal = make_terminal_backend();
  if (!terminal) return 1;
  set_backend(terminal.get());
  set_shutdown_handler([] {
    sync_data_files_quietly();
    close_all_files();
  });
  console_reset();
  show_title_and_initialize();
  main_menu_loop();
  sync_data_files();
  close_all_files();
  set_backend(nullptr);
  terminal.reset();
  release_store_lock();
  return 0;
}
