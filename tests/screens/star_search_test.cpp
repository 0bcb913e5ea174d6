#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/star_search.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The star window's one row starts at screen column 3, row 11; the list window's
// text area at column 7, row 3, 69 columns wide and 20 rows high.
constexpr int kNameLeft = 3, kNameTop = 11;
constexpr int kListLeft = 7, kListTop = 3, kListWidth = 69;
constexpr const char* kNoMore = " No futher videotapes of the same star found";
constexpr const char* kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
constexpr const char* kStarReadError = " Star file read error, <ESC> to continue ";
constexpr const char* kVideoReadError = " Video file read error, <ESC> to continue";
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist"};

class StarSearchTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    add_customer_record(store, "SMITH", "JOHN");
  }

  // The files as the command finds them, under the video menu's window.
  void start() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    open_store_files();
    for (const char* name : kDataFiles) files_before[name] = file_bytes(name);
    display_menu(2);
    depth = widx();
  }
  // Runs the command until it waits for a key the script does not hold: the screen is
  // then what the clerk sees at that moment.
  void run_until_waiting() {
    start();
    EXPECT_THROW(by_star(), KeyScriptExhausted);
  }
  // Runs the command to its end on the queued keys, which it must all use.
  void run() {
    start();
    by_star();
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  void expect_files_unchanged() {
    close_all_files();
    for (const char* name : kDataFiles) EXPECT_EQ(file_bytes(name), files_before[name]) << name << " changed";
  }
  // Tapes 1 to n with a star `star1`.
  void tapes_with_star(int n, const std::string& star1) {
    for (int i = 0; i < n; ++i) add_tape_record(store, "TAPE " + std::to_string(store.tapes.size() + 1), star1);
  }

  static std::string list_row(int y) { return rtrim(text_at(kListLeft, kListTop + y - 1, kListWidth)); }
  static int list_fore(int x, int y) { return fore_at(kListLeft + x - 1, kListTop + y - 1); }
  // A result line as the list shows it.
  std::string result(uint16_t tape) {
    const VIDEO_STRUCT& t = store.tape(tape);
    const VIDEO2_STRUCT& s = store.star(tape);
    unsigned number = t.number;
    return std::to_string(number) + "  " + field_text(t.name) + "(" + field_text(s.star1) + "," +
           field_text(s.star2) + "," + field_text(s.star3) + ")";
  }

  StoreRecords store;
  int depth = 0;
  std::map<std::string, std::vector<uint8_t>> files_before;
};

TEST_F(StarSearchTest, AsksForTheStarInAWindowOfItsOwn) {
  tapes_with_star(1, "ABC");
  keys.type("AB");
  run_until_waiting();
  EXPECT_EQ(widx(), depth + 1);
  EXPECT_EQ(text_at(1, 10, 1), "\xDA");
  EXPECT_EQ(text_at(11, 10, 13), " Search Menu ");
  EXPECT_EQ(text_at(34, 12, 1), "\xD9");
  EXPECT_EQ(text_at(kNameLeft, kNameTop, 14), "Star Name : AB");
  EXPECT_EQ(fore_at(kNameLeft, kNameTop), 6);
  EXPECT_EQ(back_at(kNameLeft, kNameTop), 7);
  EXPECT_EQ(fore_at(kNameLeft + 12, kNameTop), 15);
  EXPECT_EQ(text_at(3, 25, 76), "                             Enter the number or <ESC>                      ");
}

TEST_F(StarSearchTest, ListsEveryTapeWithAStarBeginningWithTheName) {
  add_tape_record(store, "ROCKY", "ABC");
  add_tape_record(store, "CASINO", "X", "ABCD");
  add_tape_record(store, "SHOLAY", "X", "Y", "ABC DEF");
  add_tape_record(store, "DEEWAR", "XY ABC");
  add_tape_record(store, "DON", "AB", "A");
  add_tape_record(store, "ZANJEER", "ABC", "ABC");  // listed once
  store.tape(add_tape_record(store, "GONE", "ABC")).status = kDeleted;
  add_tape_record(store, "LOWER", "abc");  // stars are compared as stored
  add_tape_record(store, "SILENT");
  rent_tape(store, 1, 3, 0);  // the state of a tape that is not deleted makes no difference
  struct Case {
    const char* name;
    std::vector<uint16_t> listed;
  };
  const Case cases[] = {
      {"ABC", {1, 2, 3, 6}}, {"AB", {1, 2, 3, 5, 6}}, {"XY", {4}},
      {"ABCDE", {}},         {"", {1, 2, 3, 4, 5, 6, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    keys.bells = 0;
    keys.type(c.name).key(key::kEnter);
    run_until_waiting();
    int y = 1;
    for (uint16_t tape : c.listed) {
      EXPECT_EQ(list_row(y), result(tape));
      EXPECT_EQ(list_fore(1, y), 1);
      ++y;
    }
    EXPECT_EQ(list_row(y), kNoMore);
    EXPECT_EQ(list_fore(2, y), 5);
    EXPECT_EQ(list_row(y + 1), "");
    EXPECT_EQ(text_at(3, 25, 76), "                Press any key to continue or <ESC> to return                ");
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(widx(), depth + 2);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(StarSearchTest, PagesHoldNineteenTapes) {
  struct Case {
    const char* what;
    int tapes;    // tapes with the star
    int others;   // tapes without it, after them
    int pages;    // page breaks the clerk passes before the closing line
    std::vector<std::string> rows;  // the closing screen's rows 1 to 20
  };
  auto tape = [](int n) { return "TAPE " + std::to_string(n); };
  auto line = [&](int n) { return std::to_string(n) + "  " + tape(n) + "(ABC,,)"; };
  std::vector<std::string> after_one_page, after_one_page_and_one;
  for (int y = 1; y <= 20; ++y) {
    // Rows the next page does not write again keep the previous page's lines.
    after_one_page.push_back(y == 1 ? kNoMore : y <= 19 ? line(y) : "");
    after_one_page_and_one.push_back(y == 1 ? line(20) : y == 2 ? kNoMore : y <= 19 ? line(y) : "");
  }
  std::vector<std::string> none(20, "");
  none[0] = kNoMore;
  const Case cases[] = {
      {"exactly one page", 19, 0, 1, after_one_page},
      {"one page and one tape", 20, 0, 1, after_one_page_and_one},
      {"one page, then tapes without the star", 19, 3, 1, after_one_page},
      {"no tape has the star", 0, 4, 0, none},
      {"no tapes at all", 0, 0, 0, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = StoreRecords{};
    add_customer_record(store, "SMITH", "JOHN");
    tapes_with_star(c.tapes, "ABC");
    tapes_with_star(c.others, "XYZ");
    keys.bells = 0;
    // The first page break: nineteen tapes, the key awaited.
    if (c.pages > 0) {
      keys.type("ABC\r");
      run_until_waiting();
      for (int y = 1; y <= 19; ++y) EXPECT_EQ(list_row(y), line(y)) << "row " << y;
      EXPECT_EQ(list_row(20), "");
      EXPECT_EQ(keys.bells, 0);
    }
    keys.bells = 0;
    keys.type("ABC\r");
    for (int p = 0; p < c.pages; ++p) keys.type(" ");
    run_until_waiting();
    for (int y = 1; y <= 20; ++y) EXPECT_EQ(list_row(y), c.rows[static_cast<size_t>(y - 1)]) << "row " << y;
    EXPECT_EQ(keys.bells, 1);
    // The closing key closes both windows.
    keys.type("ABC\r");
    for (int p = 0; p < c.pages; ++p) keys.type(" ");
    keys.type(" ");
    run();
    EXPECT_EQ(widx(), depth);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(StarSearchTest, AnExtendedKeyIsOneKeyAtAPageBreakAndAtTheEnd) {
  tapes_with_star(20, "ABC");
  keys.type("ABC\r").extended(key::kDown).extended(key::kPgDn);
  run();
  EXPECT_EQ(widx(), depth);
  // No scan code is left over for the video menu to take as a key.
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(StarSearchTest, ALongLineIsCutAtTheRowsEndNotWrapped) {
  for (int i = 0; i < 19; ++i) add_tape_record(store, "THE GOOD THE BAD AND THE UGLY 2", "ABCDEFGHIJKLMNO", "STAR TWO", "STAR THREE");
  keys.type("ABC\r");
  run_until_waiting();
  EXPECT_EQ(list_row(1), result(1).substr(0, kListWidth));
  EXPECT_EQ(list_row(2), result(2).substr(0, kListWidth));
  // The nineteenth line would have run onto row 20.
  EXPECT_EQ(list_row(20), "");
}

TEST_F(StarSearchTest, ANameTooLongForAStarBeepsAndListsNothing) {
  tapes_with_star(1, "ABCDEFGHIJKLMNO");
  struct Case {
    const char* name;
    bool searched;
  };
  const Case cases[] = {{"ABCDEFGHIJKLMNOP", false}, {"ABCDEFGHIJKLMNOPQRS", false}, {"ABCDEFGHIJKLMNO", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.bells = 0;
    keys.type(c.name).key(key::kEnter);
    if (c.searched) {
      run_until_waiting();
      EXPECT_EQ(list_row(1), result(1));
      EXPECT_EQ(widx(), depth + 2);
    } else {
      run();
      EXPECT_EQ(widx(), depth + 1);
      EXPECT_EQ(keys.bells, 1);
    }
    expect_files_unchanged();
  }
}

TEST_F(StarSearchTest, EscAnywhereChangesNoFile) {
  tapes_with_star(25, "ABC");
  rent_tape(store, 1, 4, 0);
  struct Case {
    const char* what;
    const char* keys;
    int windows_left;  // for the video menu to close, a key press each
  };
  const Case cases[] = {
      {"at the star prompt", "\x1b", 1},
      {"in the name", "AB\x1b", 1},
      {"at the page break", "ABC\r\x1b", 2},
      {"at the closing line", "ABC\r \x1b", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys.type(c.keys);
    run();
    EXPECT_EQ(widx(), depth + c.windows_left);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(StarSearchTest, AFailedReadShowsItsMessageAndLeavesTheWindows) {
  struct Case {
    const char* what;
    FileOp op;
    int nth;
    std::vector<const char*> messages;
    int escapes;  // the message window takes one; the damage message one more
    const char* first_row;  // what the list shows behind the message
  };
  // Reads: the first block of stars, then the first block of tapes at the first match,
  // whose row is cleared for it.
  const Case cases[] = {
      {"the star file cannot be read", FileOp::read, 1, {kStarReadError}, 1, "Searching, please wait"},
      {"positioning in the star file fails", FileOp::seek, 1, {kFatal, kStarReadError}, 3, "Searching, please wait"},
      {"the tape file cannot be read", FileOp::read, 2, {kVideoReadError}, 1, ""},
      {"positioning in the tape file fails", FileOp::seek, 2, {kFatal, kVideoReadError}, 3, ""},
  };
  tapes_with_star(2, "XYZ");
  tapes_with_star(1, "ABC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys.frames.clear();
    keys.type("ABC\r");
    for (int i = 0; i < c.escapes; ++i) keys.key(key::kEsc);
    start();
    fail_file_op(c.op, c.nth);
    by_star();
    clear_file_faults();
    EXPECT_EQ(keys.keys_left(), 0u);
    for (const char* m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
    EXPECT_EQ(widx(), depth + 2);
    EXPECT_EQ(list_row(1), c.first_row);
    if (*c.first_row != '\0') {
      EXPECT_EQ(list_fore(1, 1), 14);
    }
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(StarSearchTest, AFileTooLongToNumberIsReported) {
  // 65535 records: the next number wraps to 0.
  store.tapes.assign(65535, make_tape(1, "X"));
  store.stars.assign(65535, make_stars(1, "ABC"));
  keys.type("ABC\r").key(key::kEsc);
  run();
  EXPECT_TRUE(message_window_was_shown(keys, "VIDEO FILE PROBLEM"));
  EXPECT_EQ(widx(), depth + 1);
  expect_files_unchanged();
}

}  // namespace
