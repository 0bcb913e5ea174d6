/*
 * Drives the delete-customer command from scripted keystrokes against real data files, then checks
 * the screen, the beeps and the bytes left on disk. A test adjusts the in-memory store, start()
 * writes it out, opens the files, keeps a byte copy and opens the window, and the queued keys then
 * feed del_cust(). The order matters: changes to the store after start() reach neither the files
 * nor the kept copy. Checking the files closes them, so another command needs a new start().
 * Expected results are built from the same store, so one unexpected byte in a compared file fails
 * a test.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/customer_status.h"
#include "store/delete_customer.h"
#include "store/menus.h"
#include "store/rent.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The " Delete a Customer " window's text area starts at screen column 7, row 3.
constexpr int kAreaLeft = 7, kAreaTop = 3, kAreaWidth = 41;
// Where the number is typed: after "Enter Customer Number : " on row 2.
constexpr int kEntryX = 25;
constexpr int32_t kHour = 3600;

// Names of the files compared byte for byte. A stray write to one of these six is noticed,
// whichever record it hits; the names also serve as the keys of the snapshot maps.
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist", "setup"};

// Holds the store in memory and the bytes of its files as they stood before the command. SetUp()
// builds a mix of customers: some without tapes, one deleted, one who returned a tape, one with a
// single short list and one with two links. Tests pick the customer number that fits their case.
class DeleteCustomerTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (int n = 1; n <= 20; ++n) add_tape_record(store, "TAPE " + std::to_string(n));
    for (int n = 1; n <= 12; ++n) add_customer_record(store, "CUSTOMER" + std::to_string(n));
    CUST_STRUCT& smith = store.customer(1);
    copy_field(smith.last_name, "SMITH");
    copy_field(smith.first_name, "JOHN");
    copy_field(smith.street, "12 HIGH ST");
    copy_field(smith.town_and_state, "SPRINGFIELD IL 62701");
    copy_field(smith.phone_number, "555-1234");
    copy_field(store.customer(2).last_name, "JONES");
    copy_field(store.customer(2).first_name, "MARY");
    // Customer 3 gives the refusal test a number that is in range but already deleted, which has a
    // notice of its own.
    store.customer(3).status = kCustDeleted;
    // One reading of the clock dates the rentals below, so their ages differ by exact hours.
    const int32_t now = now_seconds();
    // Customer 4 rented and returned: the chain is freed, and its head number, left
    // behind, now names the first link of customer 2's chain.
    rent_tape(store, 4, 20, now - 100 * kHour);
    // The return has to come before customer 2's first rental: that rental then reuses the freed
    // link, which is what makes customer 4's old head number point into somebody else's chain.
    return_tape(store, 20);
    // The three ages lie on both sides of the one-day limit: 25 and 72 hours are late, 23 hours is
    // not. The screen tests rely on tapes 2 and 5 being late and tape 3 being on time.
    rent_tape(store, 2, 2, now - 25 * kHour);
    rent_tape(store, 2, 3, now - 23 * kHour);
    rent_tape(store, 2, 5, now - 72 * kHour);
    // Customer 7 has six tapes out: a chain of two links.
    for (uint16_t t = 8; t <= 13; ++t) rent_tape(store, 7, t, now - 30 * kHour);
  }

  // The files as the command finds them, and the window the customer menu opens.
  void start() {
    // Tests call start() repeatedly in a loop, so handles and windows from the previous round are
    // cleared before the files are written again.
    close_all_files();
    window_stack_reset();
    write_store(store);
    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 50;
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    // A failed ASSERT returns from start() only, not from the test that called it; the test would
    // carry on with a null setup_fp.
    ASSERT_NE(setup_fp, nullptr);
    // Taken before the command has run, so it includes whatever a test did to the store, damage as
    // well.
    before = snapshot();
    display_menu(18);
  }
  // Runs the command on the queued keys; it must end by itself with every key used.
  void run() {
    del_cust();
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  // Leaves the command at a question: when the script runs dry the key reader throws out of
  // del_cust(), and the screen stays as the user would see it while being asked.
  void run_until_waiting() { EXPECT_THROW(del_cust(), KeyScriptExhausted); }

  static std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : kDataFiles) files[name] = file_bytes(name);
    return files;
  }
  static std::map<std::string, std::vector<uint8_t>> files_after() {
    // Closing comes first because a record still in a stream's buffer is written out only then;
    // reading earlier could miss a change.
    close_all_files();
    return snapshot();
  }
  // The files as they were with customer `number` deleted.
  std::map<std::string, std::vector<uint8_t>> before_deleting(uint16_t number) const {
    // Works on a copy, so the fixture's store still matches the files that start() wrote.
    StoreRecords expected = store;
    expected.customer(number).status = kCustDeleted;
    auto files = before;
    const auto* p = reinterpret_cast<const uint8_t*>(expected.customers.data());
    // Replaces the customer file's bytes with the records laid end to end, as they are in memory.
    // The other five files keep their old bytes, so a change to them fails the comparison.
    files["cust"].assign(p, p + expected.customers.size() * sizeof(CUST_STRUCT));
    return files;
  }

  // Rows count from 1 inside the window, so row(1) is screen row 3. Trailing blanks are trimmed;
  // where a blank at the end matters, the tests call text_at() with an exact width instead.
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  static int fore(int x, int y) { return fore_at(kAreaLeft + x - 1, kAreaTop + y - 1); }
  // A notice at the number entry exactly as long as `text`: the cursor stood right
  // after it while it was shown, so blanks at either end count.
  bool notice_shown(const std::string& text) const {
    // Screen position of the entry: column 7 + 25 - 1 = 31, row 4. Screen positions count from 1
    // and the cells array from 0, hence the extra - 1 below.
    const int x = kAreaLeft + kEntryX - 1, y = kAreaTop + 1;
    for (const Frame& f : keys.frames) {
      // The cursor test tells apart notices that differ only in blanks. "  Invalid entry " has 16
      // characters and leaves the cursor at column 47, while " Invalid entry " has 15 and leaves
      // it at 46.
      if (f.cursor_x != x + static_cast<int>(text.size()) || f.cursor_y != y) continue;
      bool same = true;
      for (size_t i = 0; i < text.size() && same; ++i)
        same = f.cells[y - 1][x - 1 + static_cast<int>(i)].ch == static_cast<unsigned char>(text[i]);
      if (same) return true;
    }
    return false;
  }
  // Whether a message window ever showed its prompt in row 25.
  bool message_window_opened() const { return was_shown_at(31, 25, "<ESC> to go Back"); }

  StoreRecords store;
  std::map<std::string, std::vector<uint8_t>> before;
};

TEST_F(DeleteCustomerTest, ShowsACustomerWithoutTapesAndAsksWhetherToDelete) {
  start();
  // Typed in lower case although the stored password is in capitals: case makes no difference
  // here.
  keys.type("owner\r1\r");
  run_until_waiting();
  EXPECT_EQ(row(1), "Type Password and <Enter>: XXXXX");
  EXPECT_EQ(fore(1, 1), 4);
  EXPECT_EQ(row(2), "Enter Customer Number : 1");
  EXPECT_EQ(fore(1, 2), 7);
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 2, 25), "Membership information : ");
  EXPECT_EQ(row(4), "JOHN SMITH");
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 4, 33), "12 HIGH ST ,SPRINGFIELD IL 62701 ");
  EXPECT_EQ(row(6), "Phone Number : 555-1234");
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(9), "  Last videotapes rented: 0");
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 10, 32), "Are you SURE to delete ? (Y/N): ");
  EXPECT_EQ(fore(1, 11), 4);
  // The question is 32 characters long, so the answer is awaited in column 33 of the same row.
  EXPECT_EQ(wherex(), 33);
  EXPECT_EQ(wherey(), 11);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(DeleteCustomerTest, AnAddressTooLongForItsRowNeverHidesThePhoneNumber) {
  copy_field(store.customer(1).street, std::string(23, 'S').c_str());
  copy_field(store.customer(1).town_and_state, std::string(23, 'T').c_str());
  start();
  keys.type("OWNER\r1\r");
  run_until_waiting();
  // The window is 41 columns wide: 23 + 2 + 16 = 41, so the last 7 letters of the town are cut.
  // Had they wrapped, they would have run into the phone number's row.
  EXPECT_EQ(row(5), std::string(23, 'S') + " ," + std::string(16, 'T'));
  EXPECT_EQ(row(6), "Phone Number : 555-1234");
}

TEST_F(DeleteCustomerTest, YesMarksOnlyTheCustomersStatusDeleted) {
  // Customer 4's stale chain head names another customer's link: no tape of theirs.
  for (int number : {1, 4}) {
    // Both cases of the letter count as yes. Each round starts from freshly written files, since
    // the previous one has deleted the customer.
    for (const char* yes : {"Y", "y"}) {
      SCOPED_TRACE(std::to_string(number) + yes);
      start();
      keys.type("OWNER\r").type(std::to_string(number)).type("\r").type(yes);
      run();
      EXPECT_EQ(files_after(), before_deleting(static_cast<uint16_t>(number)));
      EXPECT_STORE_SOUND();
    }
  }
}

TEST_F(DeleteCustomerTest, AnyOtherAnswerLeavesEveryFileAsItWas) {
  const std::vector<std::function<void(HeadlessBackend&)>> answers = {
      [](HeadlessBackend& k) { k.type("n"); },    [](HeadlessBackend& k) { k.type("N"); },
      [](HeadlessBackend& k) { k.type(" "); },    [](HeadlessBackend& k) { k.key(key::kEnter); },
      [](HeadlessBackend& k) { k.extended(21); },  // Alt-Y is no Y
  };
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    start();
    keys.type("OWNER\r1\r");
    answers[i](keys);
    run();
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteCustomerTest, AWrongOrCancelledPasswordEndsTheCommandAtOnceSilently) {
  const std::vector<std::function<void(HeadlessBackend&)>> passwords = {
      [](HeadlessBackend& k) { k.type("OWNEX\r"); },
      [](HeadlessBackend& k) { k.type("OWNERS\r"); },
      [](HeadlessBackend& k) { k.type("\r"); },
      [](HeadlessBackend& k) { k.type("OWN").key(key::kEsc); },
      [](HeadlessBackend& k) { k.type("OWNER123x"); },  // eight keys: too long, whatever follows
  };
  for (size_t i = 0; i < passwords.size(); ++i) {
    SCOPED_TRACE(i);
    start();
    // Frames pile up over the rounds, so they are cleared to keep an earlier round's screen from
    // answering for this one. Beeps are compared with the count before the run for the same
    // reason.
    keys.frames.clear();
    int beeps_before = beeps();
    passwords[i](keys);
    run();
    EXPECT_EQ(row(2), "") << "no number is asked for";
    EXPECT_FALSE(message_window_opened()) << "nothing is said";
    EXPECT_EQ(beeps(), beeps_before);
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteCustomerTest, RefusesEntriesThatNameNoCustomerAndAsksAgain) {
  // Twelve customers: 13 is the next free number.
  const struct {
    const char* entry;
    const char* notice;
  } cases[] = {
      {"0", "  Invalid entry "},      {"13", "  Invalid entry "},    {"05", "  Invalid entry "},
      {"12A", "  Invalid entry "},    {"1A", "  Invalid entry "},    {"", "  Invalid entry "},
      {"-1", "  Invalid entry "},     {"ABC", "  Invalid entry "},   {"000001", "  Invalid entry "},
      {"100000", "  Invalid entry "}, {"65537", "  Invalid entry "}, {"3", " Invalid entry "},
  };
  // "65537" is 65536 + 1, so cut to 16 bits it would name customer 1, who exists; it has to be
  // refused before any such narrowing. "3" is the deleted customer, and its notice has one leading
  // blank less than the others.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    start();
    keys.frames.clear();
    int beeps_before = beeps();
    // The first Enter submits the entry and ESC leaves the question that is asked again. If the
    // entry were accepted, ESC would answer the delete question instead and the notice check would
    // fail.
    keys.type("OWNER\r").type(c.entry).key(key::kEnter).key(key::kEsc);
    run();
    EXPECT_TRUE(notice_shown(c.notice));
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_EQ(row(2), "Enter Customer Number :");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(DeleteCustomerTest, AcceptsNumbersThatPassTheNumberEntryCheck) {
  while (store.customers.size() < 25) add_customer_record(store, "LATER");
  // "25A" is accepted here, whereas "12A" is refused in the test above, so a trailing letter alone
  // does not decide the matter. The store is grown to 25 customers first so that the number
  // exists.
  for (const char* entry : {"10", "25", "25A"}) {
    SCOPED_TRACE(entry);
    start();
    keys.type("OWNER\r").type(entry).type("\rN");
    run();
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 2, 25), "Membership information : ");
  }
}

TEST_F(DeleteCustomerTest, ACustomerWithTapesOutIsShownWithThemAndNeverDeleted) {
  start();
  // Even Y after the notice deletes nothing: any key ends the command.
  keys.type("OWNER\r2\ry");
  run();
  EXPECT_EQ(row(4), "MARY JONES");
  // Tapes 2 and 5 are out for more than a day, tape 3 for 23 hours.
  EXPECT_EQ(row(7), "Last videotapes rented:  2  3  5");
  EXPECT_EQ(row(8), "Late Videotapes :  2  5");
  // The typed y is echoed as a capital right after the notice, which is why the row ends in Y.
  EXPECT_EQ(row(9), "Currently renting videotape(s)Y");
  EXPECT_EQ(fore(1, 9), 4);
  EXPECT_EQ(row(11), "") << "no question is asked";
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(files_after(), before);
  EXPECT_STORE_SOUND();
}

TEST_F(DeleteCustomerTest, ListsNoMoreTapesThanTheCountSays) {
  // The chain still holds tapes 2, 3 and 5, but a count of 2 stops the list after tape 3. Tape 5
  // is late yet missing from the late row too, so both lists obey the count.
  store.customer(2).current_tapes = 2;
  start();
  keys.type("OWNER\r2\r ");
  run();
  EXPECT_EQ(row(7), "Last videotapes rented:  2  3");
  EXPECT_EQ(row(8), "Late Videotapes :  2");
  EXPECT_EQ(row(9), "Currently renting videotape(s)");
  EXPECT_EQ(files_after(), before);
}

TEST_F(DeleteCustomerTest, ATapeIsLateOnceOutForMoreThanADay) {
  const struct {
    int32_t out_for;
    const char* late_row;
  } cases[] = {{24 * kHour + 1, "Late Videotapes :  14"}, {24 * kHour, "Late Videotapes :"}};
  // Each round rents tape 14 anew, so it starts from a copy in which the tape is still in the
  // store.
  const StoreRecords healthy = store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out_for);
    store = healthy;
    // The limit itself is not late: 86400 seconds out is on time, 86401 is late. The exact case
    // needs a clock that stands still between this line and the command's own reading.
    rent_tape(store, 6, 14, now_seconds() - c.out_for);
    start();
    keys.type("OWNER\r6\r ");
    run();
    EXPECT_EQ(row(7), "Last videotapes rented:  14");
    EXPECT_EQ(row(8), c.late_row);
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteCustomerTest, ALongListOfTapesFlowsOverRowsWithoutSplittingANumber) {
  while (store.tapes.size() < 1010) add_tape_record(store, "TAPE " + std::to_string(store.tapes.size() + 1));
  for (uint16_t t = 1001; t <= 1009; ++t) rent_tape(store, 6, t, now_seconds() - 30 * kHour);
  start();
  keys.type("OWNER\r6\r ");
  run();
  // The heading takes 23 columns and each number 6, so two numbers end at column 35. A third would
  // reach column 41, the last one of the window, and goes to the next row whole.
  EXPECT_EQ(row(7), "Last videotapes rented:  1001  1002");
  EXPECT_EQ(row(8), " 1003  1004  1005  1006  1007  1008");
  EXPECT_EQ(row(9), " 1009");
  // The late list has a 17-column heading: 17 + 3 * 6 = 35, so it breaks after three numbers. It
  // starts below the full first list, which pushes the notice down to row 12.
  EXPECT_EQ(row(10), "Late Videotapes :  1001  1002  1003");
  EXPECT_EQ(row(11), " 1004  1005  1006  1007  1008  1009");
  EXPECT_EQ(row(12), "Currently renting videotape(s)");
  EXPECT_EQ(files_after(), before);
  EXPECT_STORE_SOUND();
}

TEST_F(DeleteCustomerTest, TapesOutAreFoundEvenWhenTheCountSaysNone) {
  // Each fixture is already unsound in one way; the command must not make it worse by
  // deleting a customer who still has tapes.
  struct Case {
    const char* name;
    uint16_t number;
    std::function<void(StoreRecords&)> damage;
    const char* rented_row;
  };
  const Case cases[] = {
      {"the chain kept, the count lost", 2, [](StoreRecords& s) { s.customer(2).current_tapes = 0; },
       "Last videotapes rented:  2  3  5"},
      {"the chain kept, its head lost",
       2,
       [](StoreRecords& s) {
         s.customer(2).current_tapes = 0;
         s.customer(2).index_into_rented = 0;
       },
       "Last videotapes rented:  2  3  5"},
      {"a link of theirs left holding a tape",
       6,
       [](StoreRecords& s) {
         RENTED_STRUCT link{};
         link.cust_number = 6;
         // The fourth slot is used and the first three stay zero, so a search that stops at the
         // first empty slot would miss the tape. Nothing in customer 6's record leads to this
         // link.
         link.tape_out[3] = 16;
         s.rental.push_back(link);
       },
       "Last videotapes rented:  16"},
      {"a tape marked out with no chain",
       6,
       [](StoreRecords& s) {
         // Here no rental link knows of the tape; only the tape's own status and customer number
         // tell who has it.
         s.tape(15).status = kRented;
         s.tape(15).cust_number = 6;
         s.tape(15).date_rented = now_seconds() - 30 * kHour;
       },
       "Last videotapes rented:  15"},
      {"a late tape marked out with no chain",
       6,
       [](StoreRecords& s) {
         // The same with the late status: a check for kRented alone would let this customer be
         // deleted.
         s.tape(15).status = kLate;
         s.tape(15).cust_number = 6;
       },
       "Last videotapes rented:  15"},
  };
  const StoreRecords healthy = store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = healthy;
    // The damage goes in before start(), so the snapshot contains it and the comparison below asks
    // only that the command adds nothing. Soundness is not asserted, as the store is unsound from
    // the outset.
    c.damage(store);
    start();
    keys.type("OWNER\r").type(std::to_string(c.number)).type("\rY");
    run();
    EXPECT_EQ(row(7), c.rented_row);
    EXPECT_EQ(row(9), "Currently renting videotape(s)Y");
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(DeleteCustomerTest, EscapeAtEveryQuestionLeavesEveryFileAsItWas) {
  // Each script stops at another point: the empty and half-typed password, the empty and
  // half-typed number, the number asked again after a refusal, the yes/no question, and the notice
  // about tapes still out.
  for (const char* script : {"", "OWN", "OWNER\r", "OWNER\r1", "OWNER\r0\r", "OWNER\r1\r", "OWNER\r2\r"}) {
    SCOPED_TRACE(script);
    start();
    keys.type(script).key(key::kEsc);
    run();
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteCustomerTest, ReportsEveryFailureAndEnds) {
  struct Case {
    const char* name;
    FileOp op;
    // Which operation of that kind fails, counted from 1 within the command's run.
    int nth;
    const char* number;
    std::vector<std::string> messages;
    bool deleted_afterwards = false;
  };
  // Customer 1 has no tapes out: after the setup record and the customer, every
  // rental record is read, then every tape. Customer 7 has six tapes in two links:
  // the chain is read twice, then each tape for the late list.
  const int first_tape_read = 3 + static_cast<int>(store.rental.size());
  // The two passes over customer 7's chain differ in their message by the blank after the comma,
  // so each case also proves which pass failed: reads 3 and 4 belong to the first, 5 and 6 to the
  // second.
  const Case cases[] = {
      {"setup unreadable", FileOp::read, 1, "", {" Setup file read error, <ESC> to continue "}},
      {"customer unreadable", FileOp::read, 2, "1", {"Cannot read Cust file, <ESC> to go back"}},
      {"customer out of place",
       FileOp::seek,
       2,
       "1",
       {"Fetal error detected, <ESC> and Run (Fix Database)", "Cannot read Cust file, <ESC> to go back"}},
      {"chain head unreadable", FileOp::read, 3, "7", {"RENT_FILE_PROBLEM, <ESC> to go back"}},
      {"second link unreadable", FileOp::read, 4, "7", {"RENT_FILE_PROBLEM, <ESC> to go back"}},
      {"chain head unreadable again", FileOp::read, 5, "7", {"RENT_FILE_PROBLEM,<ESC> to go back"}},
      {"second link unreadable again", FileOp::read, 6, "7", {"RENT_FILE_PROBLEM,<ESC> to go back"}},
      {"tape out unreadable", FileOp::read, 7, "7", {" Video file read error, <ESC> to go back"}},
      {"rental file unmeasurable", FileOp::seek, 3, "1", {"RENT_FILE_PROBLEM, <ESC> to go back"}},
      {"rental record unreadable", FileOp::read, 3, "1", {"RENT_FILE_PROBLEM, <ESC> to go back"}},
      {"tape unreadable", FileOp::read, first_tape_read, "1", {" Video file read error, <ESC> to go back"}},
      {"customer not written", FileOp::write, 1, "1", {" Cust file write error, <ESC> to go back"}},
      // The record stays in the stream's buffer, and reaches the file when it is closed.
      {"customer not flushed", FileOp::flush, 1, "1", {" Cust file write error, <ESC> to go back"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    keys.frames.clear();
    // Set after start(), so that writing and opening the files neither fails nor uses up the
    // count.
    fail_file_op(c.op, c.nth);
    keys.type("OWNER\r");
    // Without a setup record the command never asks for a number, so nothing more is queued: run()
    // would report leftover keys.
    if (c.number[0] != '\0') keys.type(c.number).type("\rY");
    // One ESC for each message window, one more after a damaged file's.
    for (size_t i = 0; i < c.messages.size(); ++i) keys.key(key::kEsc);
    if (c.messages.size() > 1) keys.key(key::kEsc);
    run();
    // Faults are lifted before the files are closed and read back, or one could spoil the
    // comparison itself.
    clear_file_faults();
    for (const std::string& message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_EQ(files_after(), c.deleted_afterwards ? before_deleting(1) : before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteCustomerTest, AFullCustomerFileIsAFileProblem) {
  start();
  close_all_files();
  // Stretches the file to 65535 records, the largest number 16 bits can hold. It is closed
  // beforehand and reopened afterwards, setup included, because close_all_files() closed that
  // handle too.
  truncate_file("cust", 65535L * static_cast<long>(sizeof(CUST_STRUCT)));
  open_store_files();
  setup_fp = file_open("setup", "r+b");
  keys.type("OWNER\r1\r").key(key::kEsc);
  run();
  EXPECT_TRUE(message_window_was_shown(keys, "CUST FILE PROBLEM"));
}

TEST_F(DeleteCustomerTest, ADeletedCustomerIsRefusedByTheStatusScreenAndByRenting) {
  start();
  keys.type("OWNER\r1\rY");
  run();
  pop_window();
  // There were twelve customers, so 13 shows that deleting number 1 neither shortens the file nor
  // frees its number.
  EXPECT_EQ(next_cust_num(), 13) << "the number is never given out again";

  display_menu(11);
  keys.frames.clear();
  keys.type("1\r").key(key::kEsc);
  cust_stat();
  // The " Customer Status " window's entry follows " Enter Customer number : ".
  EXPECT_TRUE(was_shown_at(kAreaLeft + 25, kAreaTop, " Invalid ID Number "));
  EXPECT_EQ(keys.keys_left(), 0u);
  pop_window();

  display_menu(13);
  keys.frames.clear();
  keys.type("1\r").key(key::kEsc);
  rent_video();
  // The " RENT TAPES " window's text area starts at column 4, row 3.
  EXPECT_TRUE(was_shown_at(4 + 24, 3, "Invalid ID Number"));
  EXPECT_EQ(keys.keys_left(), 0u);
  // Compared after both screens have run, so it also shows that neither of them wrote anything for
  // the refused customer.
  EXPECT_EQ(files_after(), before_deleting(1));
  EXPECT_STORE_SOUND();
}

}  // namespace
