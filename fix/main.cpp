// zamfix: the repair program of the store's data files in the working directory.
#include "common/data_files.h"
#include "common/program_variant.h"
#include "fix/repair_menu.h"
#include "platform/command_line.h"
#include "platform/program_run.h"

namespace {

constexpr ProgramUsage kUsage{
    "zamfix", "",
    "Repairs the video store's data files in the working directory; the store program starts it\n"
    "with F at its main menu.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = answer_command_line(argc, argv, kUsage)) return *status;
  program = &repair_variant;
  return run_on_terminal(
      "zamfix",
      [] {
        repair_main();
        return true;
      },
      [] {
        sync_data_files_quietly();
        close_all_files();
      });
}
