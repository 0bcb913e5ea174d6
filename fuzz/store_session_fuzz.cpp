// Whole sessions of both programs, headless, on data files of any bytes: the store
// program visits every screen and the repair program every entry, each left with ESC.
// Neither may crash, read out of bounds, hang, or fail to come back to its menu.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "fuzz/fuzz_files.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "tests/damaged/screen_tour.h"
#include "tests/damaged/store_visits.h"

namespace {

const std::vector<std::string> kFiles = {"cust",  "tapes",      "star",        "rental",    "hist",
                                         "setup", "tally",      "cust.index", "video.index", "alpha.ind"};

// The settings a test run has: no printer but a file, the owner's password for a setup
// record start-up writes, and a repair program that is not run.
void prepare_programs() {
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("ZAM_INITIAL_PASSWORD", "OWNER", 1);
  setenv("ZAM_PRINTER", "file:printer.out", 1);
  load_settings();
  set_program_runner([](const std::string&) { return 0; });
}

void run_tour(TouredProgram program, const std::vector<Visit>& visits, const uint8_t* data, size_t size) {
  write_files_from(data, size, kFiles);
  HeadlessBackend keys;
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  keyboard_reset();
  window_stack_reset();
  close_all_files();
  const TourOutcome outcome = tour(program, visits, keys);
  set_backend(nullptr);
  if (!outcome.ended) fuzz_fault(outcome.failure);
}

std::vector<Visit> operator+(std::vector<Visit> a, const std::vector<Visit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = (prepare_programs(), true);
  static const std::vector<Visit> store_visits = looking_visits() + working_visits();
  static const std::vector<Visit> repair = repair_visits() + fix_everything_visits();
  (void)prepared;
  enter_fuzz_folder();
  run_tour(TouredProgram::store, store_visits, data, size);
  run_tour(TouredProgram::repair, repair, data, size);
  return 0;
}
