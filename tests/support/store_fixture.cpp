/*
 * Drives the store program with scripted keys, standing in for the repair program with a runner
 * that counts its calls and reports success. A test calls `start_store` before it runs the main
 * loop.
 */
#include "tests/support/store_fixture.h"

#include "common/ui/window_stack.h"
#include "platform/commands.h"
#include "store/menus.h"
#include "store/startup.h"

void StoreTest::SetUp() {
  HeadlessTest::SetUp();
  set_program_runner([this](const std::string& name) {
    EXPECT_EQ(name, "zamfix");
    ++repair_runs;
    if (while_repair_runs) while_repair_runs();
    return 0;
  });
}

void StoreTest::TearDown() {
  // The runner captures this fixture, so it must not outlive it.
  set_program_runner(nullptr);
  HeadlessTest::TearDown();
}

void StoreTest::start_store() {
  keys.type("yy ");
  show_title_and_initialize();
  ASSERT_EQ(keys.keys_left(), 0u);
  ASSERT_EQ(widx(), 1);
}

bool StoreTest::run_main_menu() {
  try {
    main_menu_loop();
  } catch (const KeyScriptExhausted&) {
    return widx() == 2;
  }
  return false;
}

void StoreTest::run_to_exit() {
  keys.key(27).type("y");
  main_menu_loop();
  EXPECT_EQ(keys.keys_left(), 0u);
}
