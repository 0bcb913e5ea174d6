// zam: the store program, used all day at the counter, over the data files of the
// working directory.
#include "common/data_files.h"
#include "platform/command_line.h"
#include "platform/program_run.h"
#include "store/menus.h"
#include "store/startup.h"

namespace {

constexpr ProgramUsage kUsage{"zam", "",
                              "Runs the video store's counter program on the data files of the working directory.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = answer_command_line(argc, argv, kUsage)) return *status;
  return run_on_terminal(
      "zam",
      [] {
        // A data file that could not be opened, at start or after the repair program,
        // or a folder another copy took while the repair program ran, ends the program
        // after its message, with every file closed, nothing written and status 1.
        if (!show_title_and_initialize()) return false;
        const bool left_by_the_user = main_menu_loop();
        // A last save that failed was shown; the exit status says so too.
        const bool saved = sync_data_files() == 0;
        close_all_files();
        return left_by_the_user && saved;
      },
      [] {
        sync_data_files_quietly();
        close_all_files();
      });
}
