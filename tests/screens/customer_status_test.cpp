/*
 * Runs the customer status command, cust_stat(), from scripted keys and checks the screen text,
 * colours, cursor, beeps and file bytes it leaves. A test adjusts the in-memory store, puts it on
 * disk with start() or start_indexed(), queues keys and runs the command. The store is both the
 * input and the base of the expected result, so corrections are applied to a copy that is compared
 * with the bytes of "cust". Failing reads, writes and flushes are armed after the start call, so
 * the count begins with the command's own file operations.
 */
#include <functional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/entry_screen.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/customer_status.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"

namespace {

// The " Customer Status " window's text area starts at screen column 7, row 3.
constexpr int kAreaLeft = 7, kAreaTop = 3, kAreaWidth = 55;
// Rental times are in seconds, so 25 * kHour lies just past the one-day limit and 23 * kHour just
// inside it.
constexpr int32_t kHour = 3600;

// Customer 1 is a member with three tapes out, customer 2 a non-member with none, and customer 3
// is deleted but still takes up a record. Many expected rows depend on these numbers.
class CustomerStatusTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (const char* name : {"ROCKY", "CASABLANCA", "CASINO", "SHOLAY", "DEEWAR", "ZANJEER", "DON"})
      add_tape_record(store, name);
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    add_customer_record(store, "BROWN", "ALAN");
    // The reference is taken after the last customer is added, because a growing vector may move
    // its records.
    CUST_STRUCT& smith = store.customer(1);
    copy_field(smith.street, "12 HIGH ST");
    copy_field(smith.town_and_state, "SPRINGFIELD IL 62701");
    copy_field(smith.phone_number, "555-1234");
    smith.member = kMemberMark;
    store.customer(2).member = 1;  // anything but the mark is a non-member
    store.customer(3).status = kCustDeleted;
    int32_t now = now_seconds();
    // Tapes 2 and 5 are out for 25 and 72 hours and so are late; tape 3, at 23 hours, is not.
    rent_tape(store, 1, 2, now - 25 * kHour);
    rent_tape(store, 1, 3, now - 23 * kHour);
    rent_tape(store, 1, 5, now - 72 * kHour);
  }

  // Can be called again within a test: it closes the files and resets the windows first, then
  // writes the store and only then opens the files, so the handles see the new records. It writes
  // no index files, which makes a lookup by name fail.
  void start() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    open_store_files();
    display_menu(11);
  }
  // Does the same as start() but also writes the customer index, before the files are opened, for
  // tests that look a name up.
  void start_indexed() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    write_indexed_customers(store.customers);
    open_store_files();
    display_menu(11);
  }
  // The script has no closing Escape here, so the command throws when it asks for a key that is
  // not there. The screen then stands as it was while waiting.
  void run_until_waiting() { EXPECT_THROW(cust_stat(), KeyScriptExhausted); }
  // Closing comes first so that buffered writes reach the disk. No data file is open afterwards,
  // so a test must call start() before it runs the command again.
  static std::vector<uint8_t> file_after(const std::string& name) {
    close_all_files();
    return file_bytes(name);
  }
  // Compares whole records as raw bytes, so a change to a field no test names, or to the length of
  // the file, also shows.
  static std::vector<uint8_t> bytes_of(const std::vector<CUST_STRUCT>& records) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data());
    return std::vector<uint8_t>(p, p + records.size() * sizeof(CUST_STRUCT));
  }

  // Rows count from 1 inside the window: row(1) is screen row 3 and row(14) is screen row 16.
  // Trailing blanks are cut, so an empty row compares equal to "".
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // Takes window coordinates from 1: fore(5, 2) reads screen column 11, row 4.
  static int fore(int x, int y) { return fore_at(kAreaLeft + x - 1, kAreaTop + y - 1); }
  // Asks whether the text appeared at some moment, not whether it is there now, which suits
  // notices that are replaced later. Tests with several cases clear keys.frames so that an earlier
  // case cannot satisfy the check.
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }
  // Uses screen coordinates, unlike shown(), because messages do not belong to the window's text
  // area.
  bool message_shown(const std::string& text) const { return was_shown_at(7, 11, text); }
  // Shows customer 1 and leaves at the question.
  void show_smith() {
    start();
    keys.type("1\r").key(key::kEsc);
    cust_stat();
  }

  // A change made here reaches the command only through the next start() or start_indexed().
  StoreRecords store;
};

TEST_F(CustomerStatusTest, NumberPromptAsksForANumberOrEnter) {
  start();
  run_until_waiting();
  EXPECT_EQ(row(1), " Enter Customer number :");
  EXPECT_EQ(row(2), "    ( Enter a valid number or just <ENTER>..)");
  EXPECT_EQ(fore(5, 2), 15);
  // The prompt is 25 characters with its trailing blank, which row() trims, so the cursor waits in
  // column 26.
  EXPECT_EQ(wherex(), 26);
  EXPECT_EQ(wherey(), 1);
}

TEST_F(CustomerStatusTest, EachPassFlushesTheCustomerTapeAndRentalFiles) {
  start();
  // Records written through the handles and not yet flushed by anyone.
  CUST_STRUCT cust = store.customer(2);
  copy_field(cust.last_name, "WRITTEN");
  VIDEO_STRUCT tape = store.tape(1);
  copy_field(tape.name, "WRITTEN");
  RENTED_STRUCT link{};
  link.cust_number = 2;
  ASSERT_EQ(write_record(cust_fp, 2, &cust, sizeof cust), 0);
  ASSERT_EQ(write_record(video_fp, 1, &tape, sizeof tape), 0);
  ASSERT_EQ(write_record(rent_fp, 2, &link, sizeof link), 0);
  run_until_waiting();
  // The files are read by name while the handles are still open. Using file_after() would prove
  // nothing, since its close would flush the records itself.
  EXPECT_EQ(read_records<CUST_STRUCT>("cust").at(1).last_name, std::string("WRITTEN"));
  EXPECT_EQ(read_records<VIDEO_STRUCT>("tapes").at(0).name, std::string("WRITTEN"));
  EXPECT_EQ(read_records<RENTED_STRUCT>("rental").at(1).cust_number, 2);
}

TEST_F(CustomerStatusTest, ShowsEveryRowWithTheTapesOutAndTheLateOnes) {
  show_smith();
  EXPECT_EQ(row(1), "INFORMATION ABOUT  1   (MEMBER)");
  EXPECT_EQ(fore(1, 1), 14);
  // Column 24 is the opening bracket of "(MEMBER)", which has its own colour. The later checks at
  // columns 31 and 21 likewise fall on the first tape number after each label.
  EXPECT_EQ(fore(24, 1), 3);
  EXPECT_EQ(row(2), "1. Last Name : SMITH");
  EXPECT_EQ(fore(1, 2), 7);
  EXPECT_EQ(row(3), "2. First Name: JOHN");
  EXPECT_EQ(row(4), "3. Street Address: 12 HIGH ST");
  EXPECT_EQ(row(5), "4. Town, State, and Zip Code: SPRINGFIELD IL 62701");
  EXPECT_EQ(row(6), "5. Phone Number: 555-1234");
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(row(8), "    VIDEOTAPES HISTORY");
  EXPECT_EQ(fore(5, 8), 14);
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(row(10), "6. Videotapes Count= 3");
  // Tapes 2 and 5 have been out for more than a day, tape 3 for 23 hours.
  EXPECT_EQ(row(11), "Videotapes Currently Rented:  2  3  5");
  EXPECT_EQ(fore(1, 11), 3);
  EXPECT_EQ(fore(31, 11), 7);
  EXPECT_EQ(row(12), " Late Videotapes :  2  5");
  EXPECT_EQ(fore(2, 12), 4);
  EXPECT_EQ(fore(21, 12), 7);
  EXPECT_EQ(row(13), "");
  EXPECT_EQ(row(14), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(fore(1, 14), 6);
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
}

TEST_F(CustomerStatusTest, ANonMemberWithoutTapesShowsZeroAndNoLateList) {
  // Any count outside 1 to 99 means the chain is not to be trusted.
  for (int current_tapes : {0, 100}) {
    SCOPED_TRACE(current_tapes);
    store.customer(2).current_tapes = static_cast<uint16_t>(current_tapes);
    // Points at customer 1's link, so a walk that ignored the count would show that customer's
    // tapes here.
    store.customer(2).index_into_rented = 1;
    start();
    keys.type("2\r").key(key::kEsc);
    cust_stat();
    EXPECT_EQ(row(1), "INFORMATION ABOUT  2   (NON-MEMBER)");
    EXPECT_EQ(row(11), "Videotapes Currently Rented: 0");
    EXPECT_EQ(row(12), "");
    // With no late list the question moves up from row 14 to row 13.
    EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
  }
}

TEST_F(CustomerStatusTest, ATapeIsLateOnceOutForMoreThanADay) {
  const struct {
    int32_t out_for;
    bool late;
  } cases[] = {{25 * kHour, true}, {24 * kHour + 1, true}, {24 * kHour, false}, {23 * kHour, false}};
  // rent_tape() changes the store, so each case starts again from this copy.
  const StoreRecords before = store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out_for);
    store = before;
    rent_tape(store, 2, 7, now_seconds() - c.out_for);
    start();
    keys.type("2\r").key(key::kEsc);
    cust_stat();
    EXPECT_EQ(row(11), "Videotapes Currently Rented:  7");
    // The label appears whenever the customer has tapes out, even if none of them is late.
    EXPECT_EQ(row(12), c.late ? " Late Videotapes :  7" : " Late Videotapes :");
  }
}

TEST_F(CustomerStatusTest, WalksTheWholeChainSkippingEmptySlots) {
  int32_t long_ago = now_seconds() - 100 * kHour;
  // These follow tapes 2, 3 and 5, and the screen lists tapes in the order they were rented: 2 5 1
  // 4 6 7 once tape 3 is back.
  for (int tape : {1, 4, 6, 7}) rent_tape(store, 1, static_cast<uint16_t>(tape), long_ago);
  // Seven tapes out take a second link; a return empties a slot of the first.
  return_tape(store, 3);
  // Guards the setup: with a single link the test would not show that the walk follows the chain.
  ASSERT_EQ(chain_of(store, 1).size(), 2u);
  show_smith();
  EXPECT_EQ(row(11), "Videotapes Currently Rented:  2  5  1  4  6  7");
  EXPECT_EQ(row(12), " Late Videotapes :  2  5  1  4  6  7");
  EXPECT_EQ(row(14), "Is ABOVE information CORRECT? (Y/N)");
}

TEST_F(CustomerStatusTest, StopsTheWalkAtTheCountOrWhereTheChainGivesOut) {
  struct Case {
    const char* name;
    std::function<void(StoreRecords&)> damage;
    const char* rented_row;
    const char* late_row;
    const char* message = nullptr;
  };
  // The walk ends at whichever comes first, the count or the end of the chain. A count of 2 hides
  // tape 5 from both lists, while a count of 9 still ends after the three tapes that exist.
  const Case cases[] = {
      {"count below the tapes in the chain", [](StoreRecords& s) { s.customer(1).current_tapes = 2; },
       "Videotapes Currently Rented:  2  3", " Late Videotapes :  2"},
      {"count above them", [](StoreRecords& s) { s.customer(1).current_tapes = 9; },
       "Videotapes Currently Rented:  2  3  5", " Late Videotapes :  2  5"},
      {"no head link", [](StoreRecords& s) { s.customer(1).index_into_rented = 0; },
       "Videotapes Currently Rented:", " Late Videotapes :"},
      {"a circle of empty links",
       [](StoreRecords& s) {
         // The link holds no tape and names itself as the next one, so the count of 3 is never
         // reached and the walk must notice the circle. The command ends there, before the late
         // list is drawn.
         s.link(1) = RENTED_STRUCT{};
         s.link(1).cust_number = 1;
         s.link(1).index_to_next = 1;
       },
       "Videotapes Currently Rented:", "", "RENTED_FILE_PROBLEM, <ESC> to go back"},
  };
  const StoreRecords healthy = store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = healthy;
    c.damage(store);
    show_smith();
    EXPECT_EQ(row(11), c.rented_row);
    EXPECT_EQ(row(12), c.late_row);
    if (c.message != nullptr) {
      EXPECT_TRUE(message_window_was_shown(keys, c.message)) << "a loop is reported";
    }
  }
}

TEST_F(CustomerStatusTest, RefusesNumbersThatNameNoActiveCustomer) {
  // 3 is deleted; there are three customers.
  for (const char* entry : {"0", "4", "3", "000001", "-1", "ABC", "65537"}) {
    SCOPED_TRACE(entry);
    start();
    int beeps_before = beeps();
    keys.frames.clear();
    keys.type(entry).key(key::kEnter).key(key::kEsc);
    cust_stat();
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_TRUE(shown(26, 1, " Invalid ID Number "));
    EXPECT_EQ(row(1), " Enter Customer number :");
  }
  EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
}

TEST_F(CustomerStatusTest, ShowsACustomerOfAnyStateButDeleted) {
  store.customer(2).status = 0;
  start();
  keys.type("00002\r").key(key::kEsc);
  cust_stat();
  EXPECT_EQ(row(1), "INFORMATION ABOUT  2   (NON-MEMBER)");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(CustomerStatusTest, AFullCustomerFileIsAFileProblem) {
  start();
  close_all_files();
  // Stretches the file to 65535 records; the customers at its start stay as they were.
  truncate_file("cust", 65535L * static_cast<long>(sizeof(CUST_STRUCT)));
  open_store_files();
  keys.type("1\r").key(key::kEsc);
  cust_stat();
  EXPECT_TRUE(message_shown("CUST FILE PROBLEM"));
  // The single Escape leaves the message, and no further prompt asks for a key.
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(CustomerStatusTest, EnterAloneLooksTheLastNameUpAndThenTakesTheNumberFound) {
  start_indexed();
  // Enter alone opens the name prompt, "SMI" finds the names, and Escape leaves the list. The list
  // itself selects nobody: the number is typed afterwards.
  keys.key(key::kEnter).type("SMI\r").key(key::kEsc).type("1\r").key(key::kEsc);
  cust_stat();
  EXPECT_TRUE(shown(1, 2, " Enter Customer's Last Name : "));
  // The browse list, its first row at screen row 3: the number, then the names.
  EXPECT_TRUE(was_shown_at(8, 3, "SMITH, JOHN"));
  EXPECT_EQ(row(1), "INFORMATION ABOUT  1   (MEMBER)");
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
}

TEST_F(CustomerStatusTest, LeavingTheListStartsOverAtAClearedNumberPrompt) {
  start_indexed();
  keys.key(key::kEnter).type("JON\r").key(key::kEsc);
  run_until_waiting();
  EXPECT_EQ(row(1), " Enter Customer number :");
  EXPECT_EQ(row(2), "    ( Enter a valid number or just <ENTER>..)");
  for (int y = 3; y <= 16; ++y) EXPECT_EQ(row(y), "") << y;
}

TEST_F(CustomerStatusTest, RefusesANameThatFindsNothing) {
  start_indexed();
  // Empty; a letter nobody's name begins with; more than the ten characters kept.
  for (const char* name : {"", "ZED", "SMITHERSONS"}) {
    SCOPED_TRACE(name);
    int beeps_before = beeps();
    keys.frames.clear();
    keys.key(key::kEnter).type(name).key(key::kEnter).key(key::kEsc);
    cust_stat();
    EXPECT_EQ(beeps(), beeps_before + 1);
    // Column 31 directly follows the 30 characters of the name prompt, so the notice covers the
    // place where the name was typed.
    EXPECT_TRUE(shown(31, 2, " Invalid Name "));
    EXPECT_EQ(row(2), " Enter Customer's Last Name :");
  }
}

TEST_F(CustomerStatusTest, ANameOfMoreThanSixteenCharactersIsNotLookedUp) {
  // Without index files a lookup fails with its own message; a name too long for the
  // lookup never gets that far.
  start();
  // The first Escape leaves the index error message and the second leaves the name prompt. The
  // 17-character name below needs only one, since no message opens.
  keys.key(key::kEnter).type(std::string(16, 'S')).key(key::kEnter).key(key::kEsc).key(key::kEsc);
  cust_stat();
  EXPECT_TRUE(message_shown(" Alpha index file read error, <ESC> and sort the databse"));
  EXPECT_TRUE(shown(31, 2, " Invalid Name "));

  keys.frames.clear();
  start();
  int beeps_before = beeps();
  keys.key(key::kEnter).type(std::string(17, 'S')).key(key::kEnter).key(key::kEsc);
  cust_stat();
  EXPECT_FALSE(message_shown(" Alpha index file read error"));
  EXPECT_TRUE(shown(31, 2, " Invalid Name "));
  EXPECT_EQ(beeps(), beeps_before + 1);
}

TEST_F(CustomerStatusTest, CorrectsEachLineWithinItsLimits) {
  struct Case {
    const char* name;
    std::string keys;  // the line number and what is typed for it
    std::function<void(CUST_STRUCT&)> change;
    int beeps;
  };
  // The longest entries accepted for the phone, the names, and the street and town. An added X
  // takes each one over its limit.
  const std::string s13(13, 'P'), s15(15, 'N'), s23(23, 'T');
  // The first digit picks the row and the rest is the entry: "67" sets the count to 7 and "665535"
  // sets it to 65535. A refused entry costs one beep and leaves the record unchanged.
  const Case cases[] = {
      {"last name", "1JOHNSON\r", [](CUST_STRUCT& c) { copy_field(c.last_name, "JOHNSON"); }, 0},
      {"last name of 15", "1" + s15 + "\r", [&](CUST_STRUCT& c) { copy_field(c.last_name, s15.c_str()); }, 0},
      {"last name of 16 refused", "1" + s15 + "X\r", [](CUST_STRUCT&) {}, 1},
      {"empty last name refused", "1\r", [](CUST_STRUCT&) {}, 1},
      {"first name", "2PETER\r", [](CUST_STRUCT& c) { copy_field(c.first_name, "PETER"); }, 0},
      {"first name of 16 refused", "2" + s15 + "X\r", [](CUST_STRUCT&) {}, 1},
      {"street of 23", "3" + s23 + "\r", [&](CUST_STRUCT& c) { copy_field(c.street, s23.c_str()); }, 0},
      {"street of 24 refused", "3" + s23 + "X\r", [](CUST_STRUCT&) {}, 1},
      {"town of 23", "4" + s23 + "\r", [&](CUST_STRUCT& c) { copy_field(c.town_and_state, s23.c_str()); }, 0},
      {"town of 24 refused", "4" + s23 + "X\r", [](CUST_STRUCT&) {}, 1},
      {"phone of 13", "5" + s13 + "\r", [&](CUST_STRUCT& c) { copy_field(c.phone_number, s13.c_str()); }, 0},
      {"phone of 14 refused", "5" + s13 + "X\r", [](CUST_STRUCT&) {}, 1},
      {"count", "67\r", [](CUST_STRUCT& c) { c.counter = 7; }, 0},
      {"count of 0", "60\r", [](CUST_STRUCT& c) { c.counter = 0; }, 0},
      {"largest count", "665535\r", [](CUST_STRUCT& c) { c.counter = 65535; }, 0},
      {"empty count keeps it", "6\r", [](CUST_STRUCT&) {}, 1},
      {"count a record cannot hold refused", "665536\r", [](CUST_STRUCT&) {}, 1},
      {"negative count refused", "6-1\r", [](CUST_STRUCT&) {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    int beeps_before = beeps();
    // Chooses customer 1, answers N, makes the correction, accepts with Y, and leaves at the next
    // number prompt.
    keys.type("1\rN").type(c.keys).type("Y").key(key::kEsc);
    cust_stat();
    EXPECT_EQ(beeps(), beeps_before + c.beeps);
    StoreRecords expected = store;
    c.change(expected.customer(1));
    EXPECT_EQ(file_after("cust"), bytes_of(expected.customers));
  }
}

TEST_F(CustomerStatusTest, ARefusedLineShowsTheLengthNoticeAndNeverTouchesTheNextField) {
  start();
  keys.type("1\rN1" + std::string(16, 'L') + "\r");
  run_until_waiting();
  EXPECT_TRUE(shown(16, 2, " Exceeded maximum string length "));
  EXPECT_EQ(row(2), "1. Last Name :");
  // The first name is still whole, so the overlong last name did not run into the field after it.
  EXPECT_EQ(row(3), "2. First Name: JOHN");

  // Left empty, the line is refused the same way.
  keys.frames.clear();
  start();
  keys.type("1\rN2\r");
  run_until_waiting();
  EXPECT_TRUE(shown(16, 3, " Exceeded maximum string length "));
  EXPECT_EQ(row(3), "2. First Name:");

  // The town's field is too far right for the notice: it goes to the question row.
  keys.frames.clear();
  start();
  keys.type("1\rN4" + std::string(24, 'T') + "\r");
  run_until_waiting();
  // The town's entry begins in column 31 and the notice is 32 characters long, so it would end in
  // column 62 of a window 55 wide.
  EXPECT_TRUE(shown(1, 14, " Exceeded maximum string length "));
  EXPECT_EQ(row(5), "4. Town, State, and Zip Code:");
  EXPECT_EQ(row(6), "5. Phone Number: 555-1234");
  EXPECT_EQ(row(14), "Is ABOVE information CORRECT? (Y/N)");
}

TEST_F(CustomerStatusTest, AnEmptyCountShowsTheOldCountAgain) {
  start();
  keys.type("1\rN6\r");
  run_until_waiting();
  // Unlike a refused name, which leaves its row blank, an empty count brings the old value back.
  EXPECT_EQ(row(10), "6. Videotapes Count= 3");
}

TEST_F(CustomerStatusTest, AsksForTheLineToCorrectAndRefusesOtherKeys) {
  start();
  keys.type("1\rN");
  run_until_waiting();
  // Read with text_at() because row() would trim the three blanks; the cursor waits on the last of
  // them, in column 36.
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 13, 36), "Type line number to be corrected:   ");
  EXPECT_EQ(fore(1, 14), 15);
  EXPECT_EQ(wherex(), 36);

  start();
  int beeps_before = beeps();
  keys.type("1\rN07x").key(key::kEsc);
  cust_stat();
  // Rows 1 to 6 can be corrected, so 0, 7 and x beep once each.
  EXPECT_EQ(beeps(), beeps_before + 3);
  EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
}

TEST_F(CustomerStatusTest, OtherKeysAtTheQuestionBeepAndAskAgain) {
  start();
  keys.type("1\rq ").key(key::kEsc);
  cust_stat();
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(row(14), "Is ABOVE information CORRECT? (Y/N)");
}

TEST_F(CustomerStatusTest, EscapeAnywhereEndsTheCommandWritingNothing) {
  // Each script stops at a different prompt. The last two hold a correction that was typed but not
  // accepted with Y, and it must be dropped.
  const std::vector<std::string> scripts = {
      "", "\r", "1\r", "1\rN", "1\rN1", "1\rN4", "1\rN6", "1\rN2PETER\r", "1\rN2PETER\rN6",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    start();
    keys.type(script).key(key::kEsc);
    cust_stat();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
  }
}

TEST_F(CustomerStatusTest, WritesBackOnlyAfterACorrectionAndY) {
  // A write that fails shows whether the record was written at all.
  for (const char* script : {"1\rY", "1\rN6\rY"}) {
    SCOPED_TRACE(script);
    start();
    keys.frames.clear();
    // With the first write set to fail, the error message appears exactly when the command tries
    // to write, even if the bytes would have been the same.
    fail_file_op(FileOp::write, 1);
    keys.type(script).key(key::kEsc);
    cust_stat();
    clear_file_faults();
    // Y alone writes nothing; after a correction, even one that kept every value, Y writes.
    EXPECT_EQ(message_shown(" Cust file write error, <ESC> to go back"), std::string(script) != "1\rY");
  }

  // Only the corrected customer is written, not the next one, only looked at.
  store.customer(2).number = 0;
  start();
  // Customer 2 is accepted with Y right after customer 1 was corrected, so the need to save must
  // not carry over to the next customer.
  keys.type("1\rN2PETER\rY2\rY").key(key::kEsc);
  cust_stat();
  StoreRecords expected = store;
  copy_field(expected.customer(1).first_name, "PETER");
  EXPECT_EQ(file_after("cust"), bytes_of(expected.customers));
}

TEST_F(CustomerStatusTest, ACorrectionTheFileRefusesAtTheFlushIsReportedAtOnce) {
  start();
  // Each pass flushes "cust", "tapes" and "rental" before the number prompt; the
  // fourth flush is the one that saves the corrected customer.
  fail_file_op(FileOp::flush, 4);
  keys.type("1\rN2PETER\rY").key(key::kEsc);
  cust_stat();
  clear_file_faults();
  EXPECT_TRUE(message_shown(" Cust file write error, <ESC> to go back"));
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(CustomerStatusTest, ReportsFailedReadsAndWritesAndEnds) {
  // The messages tell the two walks of the chain apart: read 3 fails with "<ESC>" in its text,
  // read 4 with a plain "ESC".
  struct Case {
    FileOp op;
    int nth;
    const char* script;
    const char* message;
  };
  // Reads: the customer when chosen, again for the screen, the chain for the tapes
  // out, the chain again and each tape for the late list.
  const Case cases[] = {
      {FileOp::read, 1, "1\r", " Cust file read error, <ESC> to continue "},
      {FileOp::read, 2, "1\r", " Cust file read error, <ESC> to continue "},
      {FileOp::read, 3, "1\r", "RENTED_FILE_PROBLEM, <ESC> to go back"},
      {FileOp::read, 4, "1\r", "RENTED_FILE_PROBLEM, ESC to go back"},
      {FileOp::read, 6, "1\r", " Video file read error, <ESC> to continue "},
      {FileOp::write, 1, "1\rN2PETER\rY", " Cust file write error, <ESC> to go back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nth) + c.message);
    start();
    keys.frames.clear();
    fail_file_op(c.op, c.nth);
    keys.type(c.script).key(key::kEsc);
    cust_stat();
    // The fault is cleared before file_after() closes the files, so it cannot strike the test's
    // own file operations.
    clear_file_faults();
    EXPECT_TRUE(message_shown(c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(file_after("cust"), bytes_of(store.customers));
  }
}

// Before each customer is asked for, the customer, tape and rental files are flushed:
// a flush that fails is told with the file it could not save, and the command ends
// there. The customer's own save fails at its flush as at its write.
TEST_F(CustomerStatusTest, EveryFailedFlushIsToldAndEndsTheCommand) {
  struct Case {
    int nth;
    const char* script;
    const char* message;
    bool prompted;  // the number prompt was shown
  };
  // Flushes 1 to 3 belong to the first pass. After a correction the fourth is the save, but "1\rY"
  // saves nothing, so there the fourth is "cust" in the second pass and the fifth is "tapes".
  const Case cases[] = {
      {1, "", "Cannot save file cust to disk, <ESC> to continue ", false},
      {2, "", "Cannot save file tapes to disk, <ESC> to continue ", false},
      {3, "", "Cannot save file rental to disk, <ESC> to continue ", false},
      {4, "1\rN2PETER\rY", " Cust file write error, <ESC> to go back", true},
      // The second customer's pass flushes again.
      {5, "1\rY", "Cannot save file tapes to disk, <ESC> to continue ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    start();
    keys.frames.clear();
    fail_file_op(FileOp::flush, c.nth);
    keys.type(c.script).key(key::kEsc);
    cust_stat();
    clear_file_faults();
    EXPECT_TRUE(message_shown(c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    // A flush that fails in the first pass ends the command before the number prompt is drawn.
    EXPECT_EQ(shown(1, 1, " Enter Customer number : "), c.prompted);
    std::vector<CUST_STRUCT> expected = store.customers;
    // The refused flush left the corrected record in the stream, which the close wrote.
    if (c.nth == 4) copy_field(expected[0].first_name, "PETER");
    EXPECT_EQ(file_after("cust"), bytes_of(expected));
  }
}

}  // namespace
