#include "store/rental_history.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "tests/support/harness.h"

namespace {

const std::string kPreviousMenuPrompt = prompt_line(24, "<ESC> to go to previous menu", 74);

class RentalHistoryTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The main screen and the main menu stay open under every command.
    put_window1(1, 3, 1, 1, 80, 24, " VIDEO INVENTORY ", prompt_line(27, "<ESC> to Exit the Program", 76).c_str());
    put_window1(4, 15, 26, 8, 56, 18, " MAIN MENU ", prompt_line(27, "<ESC> to exit the Program", 76).c_str());
  }

  // `customers` customers, tapes 1 to `tapes` named "TAPE 1" ..., and the given
  // histories for customers 1, 2, ... (empty ones for the rest).
  void make_store(int customers, int tapes, const std::vector<HIST_STRUCT>& histories) {
    write_records<CUST_STRUCT>("cust", std::vector<CUST_STRUCT>(static_cast<size_t>(customers)));
    std::vector<VIDEO_STRUCT> videos(static_cast<size_t>(tapes));
    for (int i = 0; i < tapes; ++i) std::snprintf(videos[i].name, sizeof videos[i].name, "TAPE %d", i + 1);
    write_records("tapes", videos);
    std::vector<HIST_STRUCT> all = histories;
    all.resize(static_cast<size_t>(customers));
    write_records("hist", all);
    open_files();
  }

  void open_files() {
    cust_fp = file_open("cust", "r+b");
    hist_fp = file_open("hist", "r+b");
    video_fp = file_open("tapes", "r+b");
  }

  // Tapes 1 to n in slots 0 to n-1.
  static HIST_STRUCT history_of(int n) {
    HIST_STRUCT h{};
    for (int i = 0; i < n; ++i) h.tape_num[i] = static_cast<uint16_t>(i + 1);
    return h;
  }

  static HIST_STRUCT hist_record(int cust) {
    return read_records<HIST_STRUCT>("hist").at(static_cast<size_t>(cust - 1));
  }

  void run_until_keys_run_out() { EXPECT_THROW(display_hist(), KeyScriptExhausted); }

  // The left list window's text area starts at screen column 3, the right one's at
  // 42; both at row 3.
  static std::string left_row(int row) { return trimmed(text_at(3, row + 2, 34)); }
  static std::string right_row(int row) { return trimmed(text_at(42, row + 2, 35)); }
  static std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

std::vector<Cell> screen_cells() {
  return std::vector<Cell>(&console.cells[0][0], &console.cells[0][0] + kScreenRows * kScreenCols);
}

TEST_F(RentalHistoryTest, AsksForTheCustomerNumberInItsOwnWindow) {
  make_store(1, 1, {history_of(1)});
  run_until_keys_run_out();

  EXPECT_EQ(widx(), 3);
  EXPECT_EQ(text_at(17, 2, 11), " Hist Menu ");
  EXPECT_EQ(text_at(3, 3, 24), "Enter Customer number : ");
  EXPECT_EQ(fore_at(3, 3), 6);
  EXPECT_EQ(back_at(3, 3), 7);
  EXPECT_EQ(text_at(3, 25, 76), prompt_line(29, "Enter the number or <ESC>", 76));
}

TEST_F(RentalHistoryTest, TwentyFiveEntriesFillTheLeftWindowThenTheRight) {
  make_store(2, 30, {HIST_STRUCT{}, history_of(25)});
  keys.type("2").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(widx(), 4);  // the input window made way for two list windows
  for (int slot = 0; slot < 20; ++slot)
    EXPECT_EQ(left_row(slot + 1), std::to_string(slot + 1) + " TAPE " + std::to_string(slot + 1));
  for (int slot = 20; slot < 24; ++slot)
    EXPECT_EQ(right_row(slot - 19), std::to_string(slot + 1) + " TAPE " + std::to_string(slot + 1));
  EXPECT_EQ(right_row(5), "25 TAPE 25 <==*");
  EXPECT_EQ(right_row(6), "");
  EXPECT_EQ(fore_at(3, 3), 1);   // the first list in blue
  EXPECT_EQ(fore_at(42, 3), 4);  // later ones in their window's red
  EXPECT_EQ(text_at(14, 2, 11), " Hist Menu ");
  EXPECT_EQ(text_at(54, 2, 11), " Hist Menu ");
  EXPECT_EQ(text_at(3, 25, 75), prompt_line(21, "<ESC> or any key to continue", 75));
  EXPECT_EQ(beeps(), 0);
}

TEST_F(RentalHistoryTest, EachKeyClosesOneWindowBackToTheDepthItStartedAt) {
  make_store(2, 30, {HIST_STRUCT{}, history_of(25)});
  std::vector<Cell> before = screen_cells();
  keys.type("2").key(13).type("a").extended(key::kDown);  // an extended key counts as one
  display_hist();

  EXPECT_EQ(widx(), 2);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(kbhit(), 0);  // nothing of the arrow key is left for the menu
  EXPECT_TRUE(screen_cells() == before);
}

TEST_F(RentalHistoryTest, MarkPointsAtTheNewestEntryOfAWrappedRing) {
  HIST_STRUCT h = history_of(120);
  h.tape_num[0] = 7;  // the 121st rental, which emptied slot 1
  h.tape_num[1] = 0;
  make_store(1, 120, {h});
  keys.type("1").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(left_row(1), "7 TAPE 7 <==*");
  EXPECT_EQ(left_row(2), "3 TAPE 3");  // the empty slot takes no row; the oldest follow
}

TEST_F(RentalHistoryTest, MarkStandsOnTheLastRowOfAPageToo) {
  make_store(1, 20, {history_of(20)});
  keys.type("1").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(left_row(20), "20 TAPE 20 <==*");
  EXPECT_EQ(left_row(19), "19 TAPE 19");
  EXPECT_EQ(widx(), 4);  // the right window opened, empty
  EXPECT_EQ(right_row(1), "");
}

TEST_F(RentalHistoryTest, SameTapeTwiceIsListedTwice) {
  HIST_STRUCT h{};
  h.tape_num[0] = 2;
  h.tape_num[1] = 2;
  make_store(1, 2, {h});
  keys.type("1").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(left_row(1), "2 TAPE 2");
  EXPECT_EQ(left_row(2), "2 TAPE 2 <==*");
}

// A row fills the list's width to its last cell, on the window's last row too,
// without wrapping or scrolling the list; a longer one is cut there, its title giving
// way to the mark. The left list is 34 columns wide, the right one 35.
TEST_F(RentalHistoryTest, RowsFillTheListWidthToTheLastCell) {
  std::vector<VIDEO_STRUCT> videos(1000);
  for (size_t i = 0; i < videos.size(); ++i) std::snprintf(videos[i].name, sizeof videos[i].name, "TAPE %zu", i + 1);
  const std::string n31(31, 'N'), k27(27, 'K');
  std::snprintf(videos[9].name, sizeof videos[9].name, "%s", n31.c_str());    // tape 10
  std::snprintf(videos[99].name, sizeof videos[99].name, "%s", n31.c_str());  // tape 100
  std::snprintf(videos[999].name, sizeof videos[999].name, "%s", n31.c_str());  // tape 1000
  std::snprintf(videos[10].name, sizeof videos[10].name, "%s", k27.c_str());  // tape 11
  write_records("tapes", videos);
  write_records("cust", std::vector<CUST_STRUCT>(1));
  HIST_STRUCT h{};
  for (int i = 0; i < 20; ++i) h.tape_num[i] = 1;
  h.tape_num[0] = 10;
  h.tape_num[1] = 100;
  h.tape_num[19] = 10;
  h.tape_num[20] = 100;
  h.tape_num[21] = 1000;
  h.tape_num[22] = 11;
  write_records("hist", std::vector<HIST_STRUCT>{h});
  open_files();
  keys.type("1").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(left_row(1), "10 " + n31);                     // 34 of 34
  EXPECT_EQ(left_row(2), "100 " + n31.substr(0, 30));      // one longer
  EXPECT_EQ(left_row(3), "1 TAPE 1");
  EXPECT_EQ(left_row(20), "10 " + n31);                    // the last row, not scrolled
  EXPECT_EQ(right_row(1), "100 " + n31);                   // 35 of 35
  EXPECT_EQ(right_row(2), "1000 " + n31.substr(0, 30));
  EXPECT_EQ(right_row(3), "11 " + k27 + " <==*");          // 35 of 35 with the mark
  EXPECT_EQ(text_at(3, 23, 34), std::string(34, '\xC4'));  // the frame below the list
}

TEST_F(RentalHistoryTest, TitleGivesWayToTheMark) {
  std::vector<VIDEO_STRUCT> videos(1);
  std::memset(videos[0].name, 'N', 31);
  write_records("tapes", videos);
  write_records("cust", std::vector<CUST_STRUCT>(1));
  HIST_STRUCT h{};
  h.tape_num[0] = 1;
  write_records("hist", std::vector<HIST_STRUCT>{h});
  open_files();
  keys.type("1").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(left_row(1), "1 " + std::string(27, 'N') + " <==*");
}

TEST_F(RentalHistoryTest, FullRingPagesThroughSixWindowsWithoutMark) {
  make_store(1, 120, {history_of(120)});
  keys.type("1").key(13).type("x").type("x");
  run_until_keys_run_out();

  EXPECT_EQ(widx(), 8);
  EXPECT_EQ(beeps(), 3);  // two page waits and the end of the list
  EXPECT_EQ(left_row(1), "81 TAPE 81");
  EXPECT_EQ(left_row(20), "100 TAPE 100");
  EXPECT_EQ(right_row(20), "120 TAPE 120");
  EXPECT_FALSE(on_screen("<==*"));
  EXPECT_TRUE(was_shown_at(3, 3, "41 TAPE 41 "));
  EXPECT_TRUE(was_shown_at(42, 22, "40 TAPE 40 "));
}

TEST_F(RentalHistoryTest, EscapeAtAPageWaitEndsAtOnce) {
  make_store(1, 45, {history_of(45)});
  keys.type("1").key(13).key(27);
  display_hist();

  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(widx(), 4);  // what is left the customer menu closes
  EXPECT_EQ(right_row(20), "40 TAPE 40");
}

TEST_F(RentalHistoryTest, EscapeAtTheNumberEndsAtOnce) {
  make_store(1, 1, {history_of(1)});
  keys.type("12").key(27);
  display_hist();

  EXPECT_EQ(widx(), 3);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(RentalHistoryTest, EmptyHistoryBeepsAndListsNothing) {
  make_store(2, 3, {history_of(3)});
  keys.type("2").key(13);
  display_hist();

  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(widx(), 3);  // the empty list window, for the menu to close
  EXPECT_EQ(text_at(14, 2, 11), " Hist Menu ");
  EXPECT_EQ(left_row(1), "");
}

// "Invalid number" follows the entry when it fits on the row, to its last cell, and
// takes the entry's place when it does not. The command then ends at once.
TEST_F(RentalHistoryTest, InvalidNumbersEndTheCommandAtOnce) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"0", "Enter Customer number : 0Invalid number"},
      {"", "Enter Customer number : Invalid number"},
      {"4", "Enter Customer number : 4Invalid number"},  // not below the next number
      {"-1", "Enter Customer number : -1Invalid number"},
      {"12", "Enter Customer number : 12Invalid number"},  // 40 of 40 columns
      {"123", "Enter Customer number : Invalid number"},
      {"99999", "Enter Customer number : Invalid number"},
  };
  make_store(3, 3, {history_of(3), history_of(3), history_of(3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int beeps_before = beeps();
    keys.type(c.typed).key(13);
    display_hist();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(trimmed(text_at(3, 3, 40)), c.shown);
    EXPECT_EQ(text_at(3, 4, 40), std::string(40, '\xC4'));  // nothing ran onto the frame
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_EQ(widx(), 3);  // the input window, for the menu to close
    pop_windows_to(2);
  }
}

TEST_F(RentalHistoryTest, ReadFailuresShowTheirMessageAndEndTheCommand) {
  struct Case {
    const char* what;
    int tapes;      // in "tapes"
    int histories;  // records in "hist"
    const char* message;
  };
  const Case cases[] = {
      {"history record missing", 5, 1, " Hist file read error, <ESC> to continue "},
      {"tape record missing", 2, 2, " Video file read error, <ESC> to continue "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close_all_files();
    write_records<CUST_STRUCT>("cust", std::vector<CUST_STRUCT>(2));
    std::vector<VIDEO_STRUCT> videos(static_cast<size_t>(c.tapes));
    write_records("tapes", videos);
    std::vector<HIST_STRUCT> hist(static_cast<size_t>(c.histories), history_of(5));
    write_records("hist", hist);
    open_files();
    keys.type("2").key(13).key(27);  // the ESC acknowledges the message
    display_hist();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    EXPECT_EQ(widx(), 3);
    pop_windows_to(2);
  }
}

// H at the customer menu: where the command ends, it returns at once and the menu
// closes what it left open; only a list that ran to its end waits, one key per window.
// Either way the key after the command is the main menu's.
TEST_F(RentalHistoryTest, FromTheCustomerMenuTheKeyAfterTheCommandIsLeftForTheMainMenu) {
  HIST_STRUCT missing_tape{};
  missing_tape.tape_num[0] = 99;
  // Customers 1 to 6; "hist" holds records for 1 to 5 only.
  make_store(6, 50, {history_of(3), HIST_STRUCT{}, missing_tape, history_of(45), history_of(25)});
  file_close(hist_fp);
  std::filesystem::resize_file("hist", 5 * sizeof(HIST_STRUCT));
  hist_fp = file_open("hist", "r+b");
  struct Case {
    const char* what;
    const char* keys;  // after the menu's H; "\r" is Enter, "\x1b" ESC
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"ESC at the number", "\x1b", {}},
      {"invalid number 0", "0\r", {}},
      {"invalid number, not below the next", "7\r", {}},
      {"empty history", "2\r", {}},
      {"history read error", "6\r\x1b", {}},
      {"tape read error", "3\r\x1b", {}},
      {"ESC at a page wait", "4\r\x1b", {}},
      {"list in one window, one key", "1\rx", {}},
      {"list in two windows, two keys", "5\rxy", {}},
      {"full customer file", "1\r\x1b",
       [] {
         file_close(cust_fp);
         std::filesystem::resize_file("cust", 65535u * sizeof(CUST_STRUCT));
         cust_fp = file_open("cust", "r+b");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prepare) c.prepare();
    std::vector<Cell> before = screen_cells();
    keys.type("H").type(c.keys).type("Z");
    cust_submenu();

    EXPECT_EQ(widx(), 2);
    EXPECT_TRUE(screen_cells() == before);
    EXPECT_EQ(keys.keys_left(), 1u);
    if (keys.keys_left() == 1) {
      EXPECT_EQ(getch(), 'Z');
    }
    while (keys.keys_left() > 0) getch();
  }
}

// With 65535 customers the next number wraps to 0.
TEST_F(RentalHistoryTest, FullCustomerFileIsAProblem) {
  make_store(1, 1, {history_of(1)});
  file_close(cust_fp);
  std::filesystem::resize_file("cust", 65535u * sizeof(CUST_STRUCT));
  cust_fp = file_open("cust", "r+b");
  keys.type("1").key(13).key(27);
  display_hist();
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(was_shown_at(7, 11, "CUST FILE PROBLEM"));
  EXPECT_EQ(widx(), 3);

  pop_windows_to(2);
  keys.key(27);
  edit_hist(1);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(hist_record(1).tape_num[0], 1);
}

class ClearHistoryTest : public RentalHistoryTest {
 protected:
  void SetUp() override {
    RentalHistoryTest::SetUp();
    // The business menu's window around the number entry.
    put_window1(4, 15, 5, 15, 50, 18, " Business Functions ", kPreviousMenuPrompt.c_str());
  }
};

TEST_F(ClearHistoryTest, EmptiesOneRecordWithDotsAndARisingTone) {
  make_store(3, 5, {history_of(5), history_of(4), history_of(3)});
  std::vector<uint8_t> before = file_bytes("hist");
  edit_hist(2);

  std::vector<uint8_t> expected = before;
  std::fill(expected.begin() + 240, expected.begin() + 480, 0);
  EXPECT_EQ(file_bytes("hist"), expected);
  ASSERT_EQ(keys.tones.size(), 120u);
  for (int slot = 0; slot < kHistSlots; ++slot) EXPECT_EQ(keys.tones[slot].hz, 2000 + 10 * slot);
  EXPECT_EQ(beeps(), 1);  // one chirp, no pause between its steps
  // 120 dots on a one-row area of 41 columns: the row has scrolled twice.
  EXPECT_EQ(text_at(7, 16, 41), std::string(38, '.') + "   ");
}

TEST_F(ClearHistoryTest, ClearedHistoryShowsNoList) {
  make_store(2, 5, {history_of(5), history_of(4)});
  edit_hist(2);
  pop_windows_to(2);
  keys.type("2").key(13);
  display_hist();

  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(beeps(), 2);  // the clearing chirp, then the empty history
  EXPECT_FALSE(was_shown_at(3, 3, "1 TAPE 1"));
}

TEST_F(ClearHistoryTest, InvalidNumbersChangeNothing) {
  make_store(3, 5, {history_of(5), history_of(4), history_of(3)});
  std::vector<uint8_t> before = file_bytes("hist");
  for (int number : {0, -5, 4, 5, 70000}) {
    SCOPED_TRACE(number);
    keys.type("x").key(13).key(27);  // the message window ignores all but ESC
    edit_hist(number);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(was_shown_at(7, 11, "Invalid number, <ESC> to continue.."));
  }
  EXPECT_EQ(file_bytes("hist"), before);
  EXPECT_TRUE(std::none_of(keys.tones.begin(), keys.tones.end(), [](const Tone& t) { return t.hz >= 2000; }));
}

TEST_F(ClearHistoryTest, WriteFailureIsReported) {
  struct Case {
    FileOp op;
    const char* what;
  };
  for (const Case& c : {Case{FileOp::write, "write"}, Case{FileOp::flush, "flush"}}) {
    SCOPED_TRACE(c.what);
    make_store(1, 5, {history_of(5)});
    keys.key(27);
    fail_file_op(c.op, 1);
    edit_hist(1);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(was_shown_at(7, 11, " Hist file write error, <ESC> to go back"));
    close_all_files();
  }
}

// Renting appends through update_hist; here the record is checked in the file.
TEST_F(RentalHistoryTest, UpdateAppendsToTheCustomersOwnRecord) {
  HIST_STRUCT full = history_of(120);
  make_store(3, 1, {history_of(2), full, history_of(1)});
  std::vector<uint8_t> before = file_bytes("hist");
  update_hist(2, 500);

  // Flushed: the file already holds the new ring.
  HIST_STRUCT expected = full;
  expected.tape_num[0] = 500;
  expected.tape_num[1] = 0;
  std::vector<uint8_t> after = before;
  std::memcpy(after.data() + 240, &expected, sizeof expected);
  EXPECT_EQ(file_bytes("hist"), after);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(RentalHistoryTest, UpdateFailuresShowTheirMessageAndWriteNothing) {
  struct Case {
    const char* what;
    FileOp op;
    int nth;
    const char* message;
  };
  const Case cases[] = {
      {"read", FileOp::read, 1, " Hist file read error, <ESC> to continue "},
      {"write", FileOp::write, 1, "Hist file write error, <ESC> to go back"},
      {"flush", FileOp::flush, 1, "Hist file write error, <ESC> to go back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_store(1, 1, {history_of(3)});
    keys.key(27);
    fail_file_op(c.op, c.nth);
    update_hist(1, 9);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    if (c.op != FileOp::flush) {
      EXPECT_EQ(hist_record(1).tape_num[3], 0);
    }
    close_all_files();
  }
}

}  // namespace
