/*
 * Drives the store's main menu with queued keys and checks what is left behind: screen text and
 * colours, open windows, beeps and the global file handles. A test queues its script in keys and
 * then calls run_main_menu, which the tests expect to give true when the script ends at the main
 * menu and false when it ends inside a sub-menu or question. text_at reads the screen as it stands
 * afterwards, while was_shown_at also finds text that has since been replaced. The last two tests
 * leave the loop itself, through main_menu_loop and run_to_exit.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/ui/window_stack.h"
#include "platform/backend.h"
#include "platform/commands.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/store_fixture.h"

namespace {

class Menus : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Start-up asks two questions that beep, so beeps() already stands at 2 when a test body
    // begins.
    start_store();
  }
  static std::string main_menu_prompt() { return text_at(3, 25, 76); }
};

// 27 blanks, 25 characters of text and 24 blanks make the 76 columns main_menu_prompt reads, so
// leftovers of another prompt would show as a mismatch.
const std::string kExitPrompt = std::string(27, ' ') + "<ESC> to exit the Program" + std::string(24, ' ');

TEST_F(Menus, MainMenuWindowAndItsLines) {
  EXPECT_TRUE(run_main_menu());
  // The 11-character title is centred between columns 26 and 56: (56 - 26 - 11) / 2 is 9, so it
  // starts at column 35.
  EXPECT_EQ(text_at(26 + (56 - 26 - 11) / 2, 8, 11), " MAIN MENU ");
  struct Line {
    int row;
    const char* text;
    int color;
  };
  for (const Line& l : {Line{9, "(V)  Video Library", 1}, Line{10, "(C)  Customer Library", 1},
                        Line{11, "(R)  Renting", 5}, Line{12, "(T)  Returning", 0}, Line{13, "(M)  Sort Database", 2},
                        Line{16, "Select Desired Function", 6}}) {
    EXPECT_EQ(text_at(28, l.row, static_cast<int>(std::strlen(l.text))), l.text);
    EXPECT_EQ(fore_at(28, l.row), l.color) << l.text;
    EXPECT_EQ(back_at(28, l.row), 7);
  }
  EXPECT_EQ(main_menu_prompt(), kExitPrompt);
  EXPECT_EQ(console.cursor_x, 28 + 24);
  EXPECT_EQ(console.cursor_y, 16);
}

// Every main-menu command ends with exactly the two main windows open and the main
// menu's prompt back in row 25, whatever case its key was typed in.
TEST_F(Menus, EveryCommandReturnsToTheMainMenu) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"video library", {'v', 27}, 0},
      {"video library, unknown key", {'V', 'q', 27}, 1},
      // The star search leaves its window open: one key closes it before the menu's ESC.
      {"star search left at the name", {'v', 't', 27, 'x', 27}, 0},
      {"customer library", {'c', 27}, 0},
      {"customer history", {'C', 'h', 27}, 0},
      {"renting, left at the customer number", {'r', 27}, 0},
      {"returning, left at the first tape", {'T', 27}, 0},
      {"sort question, no", {'m', 'n'}, 0},
      {"X", {'x'}, 0},
      // The maintenance keys are the owner's: a wrong password stops them.
      {"reset tapes, wrong password", {key::kCtrlD, 'x', 13}, 1},
      {"reset customers, wrong password", {key::kCtrlE, 'x', 13}, 1},
      {"change record, password cancelled", {key::kCtrlZ, 27}, 1},
      {"unknown key", {'Q'}, 1},
      {"arrow key is one unknown key", {kExtendedKey | key::kUp}, 1},
      {"arrow key in the customer library", {'c', kExtendedKey | key::kUp, 27}, 1},
      {"exit refused", {27, 'n'}, 1},
      {"business, wrong password", {'b', 'x', 13}, 1},
      {"business, password cancelled", {'B', 27}, 1},
      {"business, list then ESC", {'b', 'o', 'w', 'n', 'e', 'r', 13, 27}, 0},
      // The video-type question beeps as it opens; the list's window closes after printing.
      {"business, songs printed", {'b', 'o', 'w', 'n', 'e', 'r', 13, 'v', 13, 'n', 27}, 1},
      {"business, inventory left", {'b', 'o', 'w', 'n', 'e', 'r', 13, 'i', 27, 27}, 0},
  };
  for (const Case& c : cases) {
    // The cases share one running store and beeps() keeps counting, so the difference is what this
    // case added. A case that left a window open would also upset the ones after it.
    int beeps_before = beeps();
    for (int k : c.keys) keys.key(k);
    EXPECT_TRUE(run_main_menu()) << c.what;
    EXPECT_EQ(widx(), 2) << c.what;
    EXPECT_EQ(main_menu_prompt(), kExitPrompt) << c.what;
    EXPECT_EQ(beeps() - beeps_before, c.beeps) << c.what;
    EXPECT_NE(cust_fp, nullptr) << c.what;
  }
}

TEST_F(Menus, SubMenusShowTheirLists) {
  keys.type("v");
  EXPECT_FALSE(run_main_menu());
  EXPECT_EQ(widx(), 3);
  EXPECT_EQ(text_at(12, 5, 19), " Videotape Library ");
  EXPECT_EQ(text_at(7, 6, 19), "(A) Add a Videotape");
  EXPECT_EQ(text_at(7, 10, 18), "(T) Search by Star");
  EXPECT_EQ(text_at(7, 12, 23), "Select Desired Function");
  EXPECT_EQ(fore_at(7, 12), 4);
  EXPECT_EQ(text_at(3, 25, 74), std::string(24, ' ') + "<ESC> to go to previous menu" + std::string(22, ' '));
}

TEST_F(Menus, BusinessFunctionsNeedThePassword) {
  // Capitals open the menu here, small letters in other tests. The password line has to be sought
  // among what was shown earlier, because the menu's first line now stands in the same place,
  // column 7 of row 6.
  keys.type("b").type("OWNER").key(13);
  EXPECT_FALSE(run_main_menu());
  EXPECT_TRUE(was_shown_at(7, 6, "Enter Password : XXXXX"));
  EXPECT_EQ(text_at(7, 6, 21), "(S) Setup Information");
  EXPECT_EQ(text_at(7, 11, 23), "(H) Clear History File ");
  EXPECT_EQ(fore_at(7, 11), 4);
  EXPECT_EQ(text_at(7, 14, 23), "Select Desired Function");
}

TEST_F(Menus, WrongPasswordShowsTheRefusalForOneSecond) {
  keys.type("b").type("nope").key(13);
  EXPECT_TRUE(run_main_menu());
  EXPECT_TRUE(was_shown_at(7, 7, " Incorrect Password"));
  ASSERT_FALSE(keys.tones.empty());
}

TEST_F(Menus, VideoTypeQuestion) {
  // ESC at the question leaves the business menu altogether.
  keys.type("b").type("owner").key(13).type("v").key(27);
  EXPECT_TRUE(run_main_menu());
  EXPECT_TRUE(was_shown_at(4, 11, "Enter Video Type to be Printed : "));
  EXPECT_TRUE(was_shown_at(4, 13, "1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj"));
  EXPECT_TRUE(was_shown_at(4, 14, "6=Tam 7=Others 8=Mal 9=Kan 0=Songs"));

  // 12 and a letter-led entry out of range beep; Enter on an empty entry is Songs.
  int before = beeps();
  // The first run ended at the main menu, so this script has to pass the password again. Its last
  // Enter answers the question and leaves the business menu open, hence false.
  keys.type("b").type("owner").key(13).type("v").type("12").key(13).key(13);
  EXPECT_FALSE(run_main_menu());
  EXPECT_EQ(beeps() - before, 2);  // the question's own beep and the refusal of 12
  EXPECT_EQ(text_at(7, 6, 21), "(S) Setup Information");
}

TEST_F(Menus, XOpensAndClosesTheSortWindow) {
  keys.type("x");
  EXPECT_TRUE(run_main_menu());
  EXPECT_EQ(beeps(), 2);  // start-up's two questions only
}

TEST_F(Menus, SortQuestion) {
  keys.type("M");
  EXPECT_FALSE(run_main_menu());
  EXPECT_EQ(text_at(12, 20, 35), "Do You Want to Sort database ?(Y/N)");
  EXPECT_EQ(text_at(3, 25, 74), std::string(23, ' ') + "<ESC> to go back" + std::string(35, ' '));
}

TEST_F(Menus, IllegalMenuNumberShowsAWarningWindow) {
  for (int illegal : {0, 6, 14, 23}) {
    display_menu(illegal);
    // (55 - 9) / 2 is 23, which puts the title at column 28. The window stays open after
    // display_menu, so the loop pops it before trying the next number.
    EXPECT_EQ(text_at(5 + (55 - 9) / 2, 5, 9), " WARNING ");
    // One character longer than the text area: the full stop wraps.
    EXPECT_EQ(text_at(7, 6, 51), "Error in display_menu() function. Illegal parameter");
    EXPECT_EQ(text_at(7, 7, 1), ".");
    pop_window();
  }
}

TEST_F(Menus, RepairProgramRunsWithEveryFileAndWindowClosed) {
  int depth_during = -1;
  bool files_closed = false;
  // Called during the repair run, the one moment when the closed state can be seen. The starting
  // values -1 and false make the test fail if it is never called.
  while_repair_runs = [&] {
    depth_during = widx();
    files_closed = cust_fp == nullptr && video_fp == nullptr && rent_fp == nullptr && setup_fp == nullptr;
  };
  keys.type("f");
  EXPECT_TRUE(run_main_menu());
  EXPECT_EQ(repair_runs, 1);
  EXPECT_EQ(depth_during, 0);
  EXPECT_TRUE(files_closed);
  EXPECT_NE(cust_fp, nullptr);
  EXPECT_NE(alpha_fp, nullptr);
  EXPECT_EQ(text_at(3, 25, 76), kExitPrompt);
}

TEST_F(Menus, ARepairProgramThatCannotRunLeavesItsMessageOnScreen) {
  // With no runner set the command is looked up on PATH, which here leads nowhere, so starting the
  // program really fails.
  set_program_runner(nullptr);
  setenv("PATH", "/nonexistent", 1);
  keys.type("f");
  EXPECT_TRUE(run_main_menu());
  EXPECT_TRUE(was_shown_at(1, 1, "Bad command or file name"));
  EXPECT_NE(cust_fp, nullptr);
}

TEST_F(Menus, AFolderTakenWhileTheRepairProgramRanIsNeitherReopenedNorWritten) {
  int other_copy = -1;
  while_repair_runs = [&] {
    // A flock lock belongs to the open file, not to the process, so this second open competes as
    // another copy would. Getting the lock at once, with LOCK_NB, also shows that the store let go
    // of it for the repair run.
    other_copy = open(".zam.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other_copy, 0);
    ASSERT_EQ(flock(other_copy, LOCK_EX | LOCK_NB), 0);
  };
  keys.type("f").key(key::kEsc);
  main_menu_loop();  // ends: the folder is another copy's now
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(message_window_was_shown(keys, "Another copy of zam now uses this folder, <ESC> to end "));
  EXPECT_EQ(cust_fp, nullptr);
  EXPECT_EQ(video_fp, nullptr);
  EXPECT_EQ(rent_fp, nullptr);
  close(other_copy);
}

TEST_F(Menus, ExitShowsTheBackupReminder) {
  run_to_exit();
  EXPECT_TRUE(was_shown_at(20, 19, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  EXPECT_TRUE(was_shown_at(20, 11, "Please backup the Following Files "));
  EXPECT_TRUE(was_shown_at(20, 13, "Tapes, Star, Cust, Rental, Setup, hist"));
  EXPECT_EQ(widx(), 0);
  // Start-up's two beeps and two more on the way out.
  EXPECT_EQ(beeps(), 4);
}

}  // namespace
