// zamfix: the repair program of the store's data files in the working directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/data_files.h"
#include "common/program_variant.h"
#include "fix/repair_menu.h"
#include "platform/backend.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/settings.h"
#include "platform/terminal.h"

int main() {
  program = &repair_variant;
  load_settings();
  if (!take_store_lock()) {
    if (errno == EWOULDBLOCK)
      std::fputs("zamfix: the data files in this folder are in use by another copy of zam or zamfix\n", stderr);
    else
      std::fprintf(stderr, "zamfix: cannot lock the data files in this folder (.zam.lock): %s\n",
                   std::strerror(errno));
    return 1;
  }
  std::unique_ptr<ConsoleBackend> terminal = make_terminal_backend();
  if (terminal == nullptr) {
    release_store_lock();
    return 1;
  }
  set_shutdown_handler(close_all_files);
  set_backend(terminal.get());
  console_reset();
  repair_main();
  set_backend(nullptr);
  terminal.reset();
  release_store_lock();
  return 0;
}
