// The owner's setup form: every row's rule, the password never in clear, nothing
// saved before the final Y, and every failure with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/prompted_entry.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/setup_form.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The " Setup Information " window's text area starts at screen column 27, row 3.
constexpr int kAreaLeft = 27, kAreaTop = 3, kAreaWidth = 49;
// One password row, one fee row, one maximum row and ten rows of days: 1 + 1 + 1 + 10.
constexpr int kRows = 13;  // the rows with an entry, before the final question

using Files = std::map<std::string, std::vector<uint8_t>>;

// Each test puts a known record on disk with start(), scripts the keys, runs the form, then checks
// the screen and the bytes of the files. A script either carries the form to its end (run_to_end)
// or stops it in the middle of an entry (run_until_waiting).
class SetupFormTest : public HeadlessTest {
 protected:
  // Fills the records in memory only. Nothing reaches the disk until start(), which a test may
  // call many times.
  void SetUp() override {
    HeadlessTest::SetUp();
    copy_field(setup.password, "OWNER");
    setup.member_period = 7;
    setup.late_fee = 1.25f;
    // No row of the form edits this field, nor the date, index and label fields below. They are
    // not zero, so that a save which drops them changes the bytes compared.
    setup.suggestion = 3;
    setup.max_rentals = 5;
    setup.date_time = 123456;
    setup.index_cust = 9;
    setup.index_tapes = 8;
    setup.label_spacing = 2;
    setup.label_font_line4 = -1;
    // Each type's own value, so that a day stored in another type's field shows.
    setup.ind_late = 11;
    setup.pak_late = 12;
    setup.drama_late = 13;
    setup.bungl_late = 14;
    setup.gujrt_late = 15;
    setup.tamil_late = 16;
    setup.norat_late = 17;
    setup.mal_late = 18;
    setup.kan_late = 19;
    setup.songs_late = 10;

    // Gives the store tapes, customers and a rental, so that the soundness check in run_to_end()
    // has real records to look at.
    add_tape_record(store, "SHOLAY");
    add_tape_record(store, "DEEWAR");
    add_customer_record(store, "SMITH", "JOHN");
    rent_tape(store, 1, 2, now_seconds() - 3600);
  }

  // Puts disk, windows and open files back to the fixture's state, so each case in a loop starts
  // from the same record. Files are closed before they are rewritten and opened again after. The
  // count of beeps is not reset here, which is why callers take beeps() after start() and compare
  // the difference. A failed ASSERT leaves only this helper, not the test that called it.
  void start() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    ASSERT_NE(setup_fp, nullptr);
    display_menu(16);
  }
  // Types one entry per row, Enter alone for the rows not given, then `answer`.
  void type_rows(const std::vector<std::string>& rows, const std::string& answer) {
    // With rows {"\r", "1.5\r"} this types Enter, then 1.5 and Enter, then eleven more Enters.
    // Each given row must carry its own Enter, and any entry past kRows is ignored.
    for (int i = 0; i < kRows; ++i) keys.type(i < static_cast<int>(rows.size()) ? rows[i] : "\r");
    keys.type(answer);
  }
  // For scripts that finish the form. No keys left over shows that the form took exactly the
  // scripted keys; one key too few would throw KeyScriptExhausted instead.
  void run_to_end() {
    setup_info();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1) << "the form leaves its window open for the menu to close";
    EXPECT_STORE_SOUND();
  }
  // For scripts that end early. The exception leaves setup_info() at the moment it wants another
  // key, so the screen and cursor can be checked as the user would see them then. The next start()
  // clears the windows left open.
  void run_until_waiting() { EXPECT_THROW(setup_info(), KeyScriptExhausted); }

  // The whole record as raw bytes. Compared with the file, it checks the fields no row touches as
  // well as the length, since the file must hold exactly one record.
  static std::vector<uint8_t> bytes_of(const SETUP_STRUCT& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    return std::vector<uint8_t>(p, p + sizeof s);
  }
  // Every file of the folder as it is on disk now.
  Files all_files() const {
    // Keyed by file name, so comparing two of these maps also catches a file added or removed, not
    // just changed contents.
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }
  // Whether any frame showed `text` anywhere on the screen.
  bool ever_shown(const std::string& text) const {
    // Looks through all recorded frames, so text that was drawn and later erased is still found.
    // Each screen row is searched by itself and letter case counts.
    for (const Frame& f : keys.frames)
      for (const auto& row : f.cells) {
        std::string s;
        for (const Cell& c : row) s += static_cast<char>(c.ch);
        if (s.find(text) != std::string::npos) return true;
      }
    return false;
  }

  // Reads the screen as it is now, with y counted from 1 inside the window: row(1) is screen row
  // 3. Trailing blanks are cut, so an empty row compares equal to "".
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // Unlike row(), this asks about what was shown earlier, so it still works after the text has
  // gone. Position (1, 1) is screen column 27, row 3.
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }

  // Both the record start() writes and the base of every expected record. Tests change a copy and
  // leave this one alone, or later cases would start from a different file.
  SETUP_STRUCT setup{};
  StoreRecords store;
};

TEST_F(SetupFormTest, EnterOnEveryRowShowsTheValuesAndYRewritesTheRecordUnchanged) {
  start();
  type_rows({}, "Y");
  run_to_end();
  EXPECT_EQ(row(1), "1. Type new password and/or <Enter>:");
  EXPECT_EQ(row(2), "2. Enter Late fee for all: 1.25");
  EXPECT_EQ(row(3), "3. Enter maximum tapes allowed : 5");
  EXPECT_EQ(row(4), "Member valid days for Songs Tape:     10");
  EXPECT_EQ(row(5), "Member valid days for Indian Tape:    11");
  EXPECT_EQ(row(6), "Member valid days for Pakistani Tape: 12");
  EXPECT_EQ(row(7), "Member valid days for Drama Tape:     13");
  EXPECT_EQ(row(8), "Member valid days for Bengali Tape:   14");
  EXPECT_EQ(row(9), "Member valid days for Gujrati Tape:   15");
  EXPECT_EQ(row(10), "Member valid days for Tamil Tape:     16");
  EXPECT_EQ(row(11), "Member valid days for Others Tape:    17");
  EXPECT_EQ(row(12), "Member valid days for Mal Tape:       18");
  EXPECT_EQ(row(13), "Member valid days for Kan Tape:       19");
  EXPECT_EQ(row(14), "");
  EXPECT_EQ(row(15), " Is ABOVE information correct? (Y/N): Y");
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(file_bytes("setup"), bytes_of(setup));
}

// Each part types one more Enter than the last, so the form stops one row further down.
TEST_F(SetupFormTest, ShowsTheFeeAndTheMaximumBeforeTheirEntriesButNoDaysAndNoPassword) {
  start();
  run_until_waiting();
  EXPECT_EQ(row(1), "1. Type new password and/or <Enter>:");
  // The label takes 36 columns and a blank follows, so the entry starts at column 38. The other
  // rows follow the same pattern: 26 + 2 = 28 for the fee and 32 + 2 = 34 for the maximum.
  EXPECT_EQ(wherex(), 38);
  EXPECT_EQ(wherey(), 1);

  start();
  keys.type("\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "2. Enter Late fee for all: 1.25");
  // Column 28 is also where the 1.25 begins, so the cursor waits on the first character of the
  // value shown.
  EXPECT_EQ(wherex(), 28);

  start();
  keys.type("\r\r");
  run_until_waiting();
  EXPECT_EQ(row(3), "3. Enter maximum tapes allowed : 5");
  EXPECT_EQ(wherex(), 34);

  start();
  keys.type("\r\r\r");
  run_until_waiting();
  EXPECT_EQ(row(4), "Member valid days for Songs Tape:");
  // The labels of the day rows differ in length, but their values line up at column 39. Here the
  // days are still missing, as they appear only once the row is left.
  EXPECT_EQ(wherex(), 39);
  EXPECT_FALSE(ever_shown("OWNER")) << "the current password is never shown";
}

TEST_F(SetupFormTest, TheNewPasswordShowsAnXForEveryCharacterAndNeverInClear) {
  start();
  // Backspace takes off the "e", leaving "scret": five characters, so five X's. The checks below
  // cover it as typed and in upper case.
  keys.type("se").key(key::kBackspace).type("cret");
  run_until_waiting();
  EXPECT_EQ(row(1), "1. Type new password and/or <Enter>: XXXXX");
  EXPECT_FALSE(ever_shown("SECRET"));
  EXPECT_FALSE(ever_shown("SCRET"));
  EXPECT_FALSE(ever_shown("scret"));

  // Refused, the X's are cleared and the entry starts again at the field.
  start();
  keys.type("abcdefgh\r");
  run_until_waiting();
  EXPECT_EQ(row(1), "1. Type new password and/or <Enter>:");
  EXPECT_EQ(wherex(), 38);
}

TEST_F(SetupFormTest, TakesOneToSevenCharactersOfAPasswordTheBusinessMenuCanCheck) {
  struct Case {
    const char* what;
    std::function<void(HeadlessBackend&)> type;  // the password row, to its end
    const char* password;                        // what the record holds after Y
    int beeps;
  };
  // A refused entry beeps once, however many keys were too many: eight and ten characters both
  // count 1. In "abcdefgh\r\r" the first Enter ends the refused entry and the second, on the
  // emptied field, keeps the old password.
  const Case cases[] = {
      {"one letter, upper-cased", [](auto& k) { k.type("n\r"); }, "N", 0},
      {"seven characters, the longest", [](auto& k) { k.type("abc1234\r"); }, "ABC1234", 0},
      {"Backspace erases", [](auto& k) { k.type("abx").key(key::kBackspace).type("c\r"); }, "ABC", 0},
      {"Enter alone keeps it", [](auto& k) { k.type("\r"); }, "OWNER", 0},
      {"eight refused, then Enter keeps it", [](auto& k) { k.type("abcdefgh\r\r"); }, "OWNER", 1},
      {"eight refused, then a new one", [](auto& k) { k.type("abcdefgh\rnew\r"); }, "NEW", 1},
      // The keys after the eighth belong to the refused entry, never to a new password.
      {"ten refused whole, then Enter keeps it", [](auto& k) { k.type("abcdefghij\r\r"); }, "OWNER", 1},
      {"ten refused whole, then a new one", [](auto& k) { k.type("abcdefghij\rnew\r"); }, "NEW", 1},
      {"a blank refused", [](auto& k) { k.type("ab cd\r\r"); }, "OWNER", 1},
      {"a control key refused", [](auto& k) { k.type("a").key(key::kCtrlD).type("b\r\r"); }, "OWNER", 1},
      // Its 0 would end the stored password after the "A".
      {"an extended key refused", [](auto& k) { k.type("a").extended(key::kUp).type("\r\r"); }, "OWNER", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    int beeps_before = beeps();
    c.type(keys);
    // Starts at 1 because the case has already typed the password row, leaving twelve rows for
    // Enter.
    for (int i = 1; i < kRows; ++i) keys.type("\r");
    keys.type("Y");
    run_to_end();
    EXPECT_EQ(beeps(), beeps_before + c.beeps);
    SETUP_STRUCT expected = setup;
    copy_field(expected.password, c.password);
    EXPECT_EQ(file_bytes("setup"), bytes_of(expected));
  }
}

// The password is typed in lower case both times although the form stores it in upper case, so the
// menu's check must treat both alike. password() gives 0 when it accepts and 1 when it refuses.
TEST_F(SetupFormTest, TheNewPasswordIsTheOneTheBusinessMenuThenAccepts) {
  for (const char* chosen : {"a1-b", "z", "pass#7x"}) {
    SCOPED_TRACE(chosen);
    start();
    keys.type(chosen).type("\r");
    for (int i = 1; i < kRows; ++i) keys.type("\r");
    keys.type("Y");
    run_to_end();
    keys.type(chosen).type("\r");
    EXPECT_EQ(password(), 0);
    // The old password must stop working once the new one is saved.
    keys.type("owner\r");
    EXPECT_EQ(password(), 1);
  }
}

TEST_F(SetupFormTest, EachRowKeepsItsRule) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // from the password row on; Enter for the rest
    std::function<void(SETUP_STRUCT&)> change;
    int beeps;
  };
  // The three kinds of row treat bad input differently. The fee never refuses: an entry that does
  // not start with a digit stores 0, and 2.5ab stores 2.5. The maximum refuses anything outside 1
  // to 50; 4294967297 is 2^32 + 1, which cut to 32 bits would pass as 1. Days take letters as 0
  // but refuse numbers outside 16 bits, where 32768 would turn into -32768.
  const Case cases[] = {
      {"fee 1.5", {"\r", "1.5\r"}, [](SETUP_STRUCT& s) { s.late_fee = 1.5f; }, 0},
      {"fee .5 gives no fee", {"\r", ".5\r"}, [](SETUP_STRUCT& s) { s.late_fee = 0.0f; }, 0},
      {"fee -1 gives no fee", {"\r", "-1\r"}, [](SETUP_STRUCT& s) { s.late_fee = 0.0f; }, 0},
      {"fee +2 gives no fee", {"\r", "+2\r"}, [](SETUP_STRUCT& s) { s.late_fee = 0.0f; }, 0},
      {"fee 2.5ab", {"\r", "2.5ab\r"}, [](SETUP_STRUCT& s) { s.late_fee = 2.5f; }, 0},
      {"fee of letters", {"\r", "x\r"}, [](SETUP_STRUCT& s) { s.late_fee = 0.0f; }, 0},
      {"fee in hexadecimal is no fee", {"\r", "0x10\r"}, [](SETUP_STRUCT& s) { s.late_fee = 0.0f; }, 0},
      {"maximum 1", {"\r", "\r", "1\r"}, [](SETUP_STRUCT& s) { s.max_rentals = 1; }, 0},
      {"maximum 50", {"\r", "\r", "50\r"}, [](SETUP_STRUCT& s) { s.max_rentals = 50; }, 0},
      {"maximum 0 refused", {"\r", "\r", "0\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"maximum 51 refused", {"\r", "\r", "51\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"maximum -3 refused", {"\r", "\r", "-3\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"maximum x refused", {"\r", "\r", "x\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"maximum past 32 bits refused", {"\r", "\r", "4294967297\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"maximum refused, then taken", {"\r", "\r", "51\r0\r7\r"}, [](SETUP_STRUCT& s) { s.max_rentals = 7; }, 2},
      {"days -3", {"\r", "\r", "\r", "-3\r"}, [](SETUP_STRUCT& s) { s.songs_late = -3; }, 0},
      {"days 999", {"\r", "\r", "\r", "\r", "999\r"}, [](SETUP_STRUCT& s) { s.ind_late = 999; }, 0},
      {"days of letters", {"\r", "\r", "\r", "x\r"}, [](SETUP_STRUCT& s) { s.songs_late = 0; }, 0},
      {"days 32767, the most", {"\r", "\r", "\r", "32767\r"}, [](SETUP_STRUCT& s) { s.songs_late = 32767; }, 0},
      {"days -32768, the least", {"\r", "\r", "\r", "-32768\r"}, [](SETUP_STRUCT& s) { s.songs_late = -32768; }, 0},
      // The record cannot hold these: they would be stored as other numbers.
      {"days 32768 refused", {"\r", "\r", "\r", "32768\r\r"}, [](SETUP_STRUCT&) {}, 1},
      {"days -32769 refused, then taken", {"\r", "\r", "\r", "-32769\r4\r"},
       [](SETUP_STRUCT& s) { s.songs_late = 4; }, 1},
      {"every row",
       {"pw\r", "3.75\r", "12\r", "20\r", "21\r", "22\r", "23\r", "24\r", "25\r", "26\r", "27\r", "28\r", "29\r"},
       [](SETUP_STRUCT& s) {
         copy_field(s.password, "PW");
         s.late_fee = 3.75f;
         s.max_rentals = 12;
         // The days run from 20 to 29 in screen order, all different, so two rows stored in each
         // other's fields would show.
         s.songs_late = 20;
         s.ind_late = 21;
         s.pak_late = 22;
         s.drama_late = 23;
         s.bungl_late = 24;
         s.gujrt_late = 25;
         s.tamil_late = 26;
         s.norat_late = 27;
         s.mal_late = 28;
         s.kan_late = 29;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    int beeps_before = beeps();
    type_rows(c.rows, "Y");
    run_to_end();
    EXPECT_EQ(beeps(), beeps_before + c.beeps);
    SETUP_STRUCT expected = setup;
    c.change(expected);
    EXPECT_EQ(file_bytes("setup"), bytes_of(expected));
  }
}

TEST_F(SetupFormTest, EnterShowsTheKeptValueAgainAndARefusedEntryIsCleared) {
  start();
  // Four Enters leave the form waiting on the fifth row, with the first day row already redrawn
  // with its kept value.
  keys.type("\r\r\r\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "2. Enter Late fee for all: 1.25");
  EXPECT_EQ(row(3), "3. Enter maximum tapes allowed : 5");
  EXPECT_EQ(row(4), "Member valid days for Songs Tape:     10");

  start();
  int beeps_before = beeps();
  keys.type("\r\r51\r");
  run_until_waiting();
  EXPECT_EQ(beeps(), beeps_before + 1);
  // The refused 51 is cleared and the kept 5 is not drawn again, although Enter would still keep
  // it.
  EXPECT_EQ(row(3), "3. Enter maximum tapes allowed :");
  EXPECT_EQ(wherex(), 34);
  // The next label must not be drawn while the maximum is still being asked for.
  EXPECT_EQ(row(4), "");

  start();
  keys.type("\r\r\r99999\r");
  run_until_waiting();
  EXPECT_EQ(row(4), "Member valid days for Songs Tape:");
  EXPECT_EQ(wherex(), 39);
}

TEST_F(SetupFormTest, AtTheQuestionYSavesNLeavesAndOtherKeysAskAgain) {
  struct Case {
    std::function<void(HeadlessBackend&)> answer;
    bool saved;
    int beeps;
  };
  // Each refused key beeps once: "q", blank, "1" and Enter make 4, so Enter is no default answer
  // here. The extended Down key makes 1, so its two codes must be taken as a single key.
  const Case cases[] = {
      {[](auto& k) { k.type("Y"); }, true, 0},
      {[](auto& k) { k.type("y"); }, true, 0},
      {[](auto& k) { k.type("N"); }, false, 0},
      {[](auto& k) { k.type("n"); }, false, 0},
      {[](auto& k) { k.key(key::kEsc); }, false, 0},
      {[](auto& k) { k.type("q 1").key(key::kEnter).type("y"); }, true, 4},
      {[](auto& k) { k.extended(key::kDown).type("n"); }, false, 1},
  };
  for (const Case& c : cases) {
    start();
    int beeps_before = beeps();
    // Two rows are changed so that a saved record and an unsaved one differ on disk.
    type_rows({"pw\r", "2\r"}, "");
    c.answer(keys);
    run_to_end();
    EXPECT_EQ(beeps(), beeps_before + c.beeps);
    SETUP_STRUCT expected = setup;
    if (c.saved) {
      copy_field(expected.password, "PW");
      expected.late_fee = 2.0f;
    }
    EXPECT_EQ(file_bytes("setup"), bytes_of(expected));
  }

  // A refused key is cleared and the question waits at its end again.
  start();
  type_rows({}, "q");
  run_until_waiting();
  EXPECT_EQ(row(15), " Is ABOVE information correct? (Y/N):");
  // The question is 37 columns long with its leading blank, and another blank follows it, so the
  // answer goes at column 39.
  EXPECT_EQ(wherex(), 39);
  EXPECT_EQ(wherey(), 15);
}

TEST_F(SetupFormTest, EscapeOnAnyRowLeavesEveryFileAsItWas) {
  // Every row changed before the ESC, so that a record saved too early would show.
  const std::vector<std::string> changed = {"pw\r", "9\r", "9\r", "1\r", "2\r", "3\r", "4\r",
                                            "5\r",  "6\r", "7\r", "8\r", "9\r", "10\r"};
  std::vector<std::string> scripts;
  // Runs to kRows inclusive, giving fourteen scripts: 0 presses ESC at once on the password row,
  // 13 fills every row and presses it at the final question.
  for (int escape_row = 0; escape_row <= kRows; ++escape_row) {
    std::string script;
    for (int i = 0; i < escape_row; ++i) script += changed[i];
    scripts.push_back(script);
  }
  // Part way into an entry, and after a refused one.
  scripts.push_back("ab");
  scripts.push_back("abcdefg");
  scripts.push_back("abcdefgh\r");
  scripts.push_back("\r12");
  scripts.push_back("\r\r51\r");
  scripts.push_back("\r\r\r32768\r");
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    start();
    // Taken after start(), which rewrites the files itself, and before the form sees any key.
    const Files before = all_files();
    keys.type(script).key(key::kEsc);
    run_to_end();
    EXPECT_EQ(all_files(), before);
  }
}

TEST_F(SetupFormTest, ReportsEachFailureAndKeepsTheRecord) {
  struct Case {
    const char* what;
    FileOp op;
    // Which use of the operation fails. For seek, 1 is the one made to read the record and 2 the
    // one made to save it.
    int nth;
    std::function<void(HeadlessBackend&)> type;
    std::vector<const char*> messages;
    // False when reading fails, because the form must then stop before it draws its first row.
    bool form_shown;
  };
  const char* const kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
  const char* const kReadError = "Setup File error,<ESC> to reurn";
  const char* const kWriteError = " Setup file write error, <ESC> to continue ";
  const auto esc = [](HeadlessBackend& k) { k.key(key::kEsc); };
  // Changes the password first, so that a write which got through in spite of the fault would
  // alter the file. The last ESC answers the error message.
  const auto save_then_esc = [](HeadlessBackend& k) {
    k.type("new\r");
    for (int i = 1; i < kRows; ++i) k.type("\r");
    k.type("Y").key(key::kEsc);
  };
  // The fatal error wants ESC twice before the form's own message takes its ESC.
  const auto three_esc = [](HeadlessBackend& k) { k.key(key::kEsc).key(key::kEsc).key(key::kEsc); };
  // Adds two ESCs to the one already typed, three in all, for a failed seek at saving.
  const auto save_then_three_esc = [&](HeadlessBackend& k) {
    save_then_esc(k);
    k.key(key::kEsc).key(key::kEsc);
  };
  const Case cases[] = {
      {"the record not read", FileOp::read, 1, esc, {kReadError}, false},
      {"the record not found", FileOp::seek, 1, three_esc, {kFatal, kReadError}, false},
      {"the record not written", FileOp::write, 1, save_then_esc, {kWriteError}, true},
      {"the record's place not found", FileOp::seek, 2, save_then_three_esc, {kFatal, kWriteError}, true},
      {"the record not flushed", FileOp::flush, 1, save_then_esc, {kWriteError}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Frames from earlier cases would otherwise satisfy the message checks below, as several cases
    // expect the same text.
    keys.frames.clear();
    const Files before = all_files();
    // Set only after start() and all_files(), so that their own file work does not use up the
    // fault.
    fail_file_op(c.op, c.nth);
    c.type(keys);
    run_to_end();
    clear_file_faults();
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_EQ(shown(1, 1, "1. Type new password"), c.form_shown);
    EXPECT_EQ(all_files(), before);
  }

  // The setup file not open at all is a failed read.
  start();
  // One ESC is enough here: the form's own message is expected without the fatal error before it,
  // and a further message would run out of keys.
  file_close(setup_fp);
  keys.frames.clear();
  keys.key(key::kEsc);
  run_to_end();
  EXPECT_TRUE(message_window_was_shown(keys, kReadError));
}

}  // namespace
