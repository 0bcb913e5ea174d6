// zamfix: the repair program of the store's data files in the working directory.
#include "common/data_files.h"
#include "common/program_variant.h"
#include "fix/repair_menu.h"
#include "platform/program_run.h"

int main() {
  program = &repair_variant;
  return run_on_terminal("zamfix", repair_main, [] {
    sync_data_files_quietly();
    close_all_files();
  });
}
