// A store program brought up to its main menu in a fresh folder, for screen tests of
// the menus and the commands behind them.
#pragma once

#include <functional>
#include <string>

#include "tests/support/harness.h"

class StoreTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates every data file (answers Y to both questions) and closes the title window:
  // the main screen is open and the main menu about to be shown.
  void start_store();
  // Runs the main loop on the queued keys. The script is expected to run out at the
  // main menu; answers whether it did so with exactly the two main windows open.
  bool run_main_menu();
  // Runs the main loop to its end through ESC and Y.
  void run_to_exit();

  // The repair program's runs, as the store program asked for them.
  int repair_runs = 0;
  std::function<void()> while_repair_runs;
};
