// zam: the store program, used all day at the counter, over the data files of the
// working directory.
#include "common/data_files.h"
#include "platform/program_run.h"
#include "store/menus.h"
#include "store/startup.h"

int main() {
  return run_on_terminal(
      "zam",
      [] {
        // A data file that could not be opened ends the program before the main menu,
        // with every file closed and nothing written.
        if (!show_title_and_initialize()) return;
        main_menu_loop();
        sync_data_files();
        close_all_files();
      },
      [] {
        sync_data_files_quietly();
        close_all_files();
      });
}
