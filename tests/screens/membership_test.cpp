// Switching a customer between member and non-member: the number typed at the
// counter, the question that only Y or ESC answers, and every failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/membership.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The " Change Membership " window's text area starts at screen column 4, row 6.
constexpr int kAreaLeft = 4, kAreaTop = 6, kAreaWidth = 72;
// The text is 48 characters long with its leading space, so one blank follows in column 49 and the
// answer is read in column 50 of the window.
constexpr const char* kQuestion = " Do You Want To CHANGE membership status? (Y/N):";

using Files = std::map<std::string, std::vector<uint8_t>>;

// The records are built in memory, start() puts them on disk and opens them, and a test then
// scripts keys and runs the command. Customer 1 is a plain non-member, 2 a member, 3 deleted, 4
// carries a stray mark and 5 has no valid state; the tests rely on these numbers.
class MembershipTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    add_tape_record(store, "SHOLAY");
    add_tape_record(store, "DEEWAR");
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    add_customer_record(store, "BROWN", "ALAN");
    add_customer_record(store, "GREEN", "PAT");
    add_customer_record(store, "WHITE", "SUE");
    store.customer(2).member = kMemberMark;
    store.customer(3).status = kCustDeleted;
    store.customer(4).member = 77;  // anything but the mark is a non-member
    store.customer(5).status = 0;
    rent_tape(store, 1, 2, now_seconds() - 3600);
    rent_tape(store, 2, 1, now_seconds() - 7200);
  }

  // Can be called repeatedly in one test: it rewrites the files from store, so changes saved by an
  // earlier run are gone. Beep counts and recorded frames are not reset here, which is why tests
  // take a count first or clear the frames themselves.
  void start() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    open_store_files();
    display_menu(21);
  }
  // For scripts that bring the command to its own end. A leftover key means the command returned
  // sooner than the script expected.
  void run_to_end() {
    membership();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1) << "the command leaves its window open for the menu to close";
    EXPECT_STORE_SOUND();
  }
  // The exception comes when the command asks for a key and the script has none left, so the
  // screen and cursor stay as they were at that prompt and can be examined.
  void run_until_waiting() { EXPECT_THROW(membership(), KeyScriptExhausted); }

  Files all_files() const {
    // The files are read back through their names, so bytes still buffered in the open handles
    // must be flushed first or a change could be missed.
    for (std::FILE* fp : {cust_fp, video_fp, rent_fp, hist_fp})
      if (fp != nullptr) std::fflush(fp);
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }
  static std::vector<uint8_t> bytes_of(const std::vector<CUST_STRUCT>& records) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data());
    return std::vector<uint8_t>(p, p + records.size() * sizeof(CUST_STRUCT));
  }

  // A customer's mark as the file holds it, copied out of the packed record.
  static uint16_t member_on_file(uint16_t number) {
    // Record n sits at index n - 1. A number beyond the file makes at() throw rather than read
    // outside the vector.
    uint16_t member = read_records<CUST_STRUCT>("cust").at(number - 1u).member;
    return member;
  }

  // y counts from 1 inside the window, so row 1 is screen row 6. Trailing blanks are trimmed, and
  // an empty row compares equal to "".
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // Searches the recorded frames rather than the present screen, so it finds text that has since
  // been overwritten. Column 33 of the window is screen column 36.
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }

  // Holds what start() will write, so a test must alter it before calling start(). The command
  // changes the files, not this copy, which therefore serves as the base for expected contents.
  StoreRecords store;
};

TEST_F(MembershipTest, AsksForTheNumberAndShowsTheCustomerWithTheQuestion) {
  start();
  run_until_waiting();
  EXPECT_EQ(row(1), "1. Enter CUSTOMER number :");
  EXPECT_EQ(wherex(), 28);
  EXPECT_EQ(wherey(), 1);

  start();
  keys.type("1\r");
  run_until_waiting();
  EXPECT_EQ(row(1), "1. Enter CUSTOMER number : 1    JOHN SMITH (NON-MEMBER)");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), kQuestion);
  EXPECT_EQ(wherex(), 50);
  EXPECT_EQ(wherey(), 3);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(MembershipTest, YSwitchesTheCustomerAndWritesOnlyTheMark) {
  struct Case {
    const char* entry;
    uint16_t number;
    const char* before;
    const char* after;
    uint16_t member;
  };
  const Case cases[] = {
      {"1", 1, "(NON-MEMBER)", "*** MEMBER ***", kMemberMark},
      {"2", 2, "(MEMBER)", "(..NON MEMBER..)", 0},
      {"4", 4, "(NON-MEMBER)", "*** MEMBER ***", kMemberMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    start();
    // Without this, a label drawn in an earlier case could satisfy shown() in this one.
    keys.frames.clear();
    keys.type(c.entry).type("\ry");
    run_to_end();
    EXPECT_TRUE(shown(33, 1, field_text(store.customer(c.number).first_name) + " " +
                                 field_text(store.customer(c.number).last_name) + " " + c.before));
    // Skips 32 columns: 27 for the prompt with its blank and 5 for the number field, so the name
    // begins in column 33.
    EXPECT_EQ(row(1).substr(32),
              field_text(store.customer(c.number).first_name) + " " + field_text(store.customer(c.number).last_name) +
                  " " + c.after);
    StoreRecords expected = store;
    expected.customer(c.number).member = c.member;
    EXPECT_EQ(read_records<CUST_STRUCT>("cust").size(), expected.customers.size());
    // Comparing the whole file as bytes also catches a change to another field or to another
    // customer.
    EXPECT_EQ(file_bytes("cust"), bytes_of(expected.customers));
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(MembershipTest, WritesTheRecordItReadWhateverItsNumberFieldSays) {
  // A damaged number field must not send the change to another customer, nor to
  // record 0.
  for (int stray : {2, 0}) {
    SCOPED_TRACE(stray);
    StoreRecords damaged = store;
    damaged.customer(4).number = static_cast<uint16_t>(stray);
    // start() writes store, so the damaged copy takes its place for this pass; the second swap
    // brings the sound records back before the next stray number.
    std::swap(store, damaged);
    start();
    keys.type("4\rY");
    run_to_end();
    StoreRecords expected = store;
    expected.customer(4).member = kMemberMark;
    EXPECT_EQ(file_bytes("cust"), bytes_of(expected.customers));
    std::swap(store, damaged);
  }
}

// Customer 2 suits this because its mark is the regular one: it goes to 0 and back. Customer 4
// would go from 77 to the mark and then to 0, never returning to 77.
TEST_F(MembershipTest, RunningItTwiceRestoresTheFirstState) {
  start();
  const Files before = all_files();
  keys.type("2\rY");
  run_to_end();
  EXPECT_EQ(member_on_file(2), 0);
  clrscr();
  // There is no start() in between, so this run reads what the first one saved.
  keys.type("2\rY");
  run_to_end();
  EXPECT_EQ(all_files(), before);
}

TEST_F(MembershipTest, NIsNoAnswerAndOtherKeysBeepUntilYOrEscape) {
  // Each refused key beeps and clears the row from the end of the name; the next key
  // is read there.
  start();
  keys.type("1\rN");
  run_until_waiting();
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(row(1), "1. Enter CUSTOMER number : 1    JOHN SMITH");
  EXPECT_EQ(wherex(), 44);
  EXPECT_EQ(wherey(), 1);
  EXPECT_EQ(row(3), kQuestion + std::string(" N"));

  start();
  int beeps_before = beeps();
  keys.type("1\rNnq").extended(key::kUp).type("Y");
  run_to_end();
  // Four refused keys: N, n, q and the up arrow.
  EXPECT_EQ(beeps(), beeps_before + 4);
  EXPECT_EQ(row(1), "1. Enter CUSTOMER number : 1    JOHN SMITH *** MEMBER ***");
  EXPECT_EQ(member_on_file(1), kMemberMark);
}

TEST_F(MembershipTest, RefusesANumberThatNamesNoActiveCustomer) {
  // Five customers: 3 deleted, 5 of no state; 6 is the next free number.
  for (const char* entry : {"", "0", "6", "7", "3", "5", "05", "12A", "-1", "ABC", "65537"}) {
    SCOPED_TRACE(entry);
    start();
    keys.frames.clear();
    int beeps_before = beeps();
    keys.type(entry).key(key::kEnter).key(key::kEsc);
    run_to_end();
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_TRUE(shown(28, 1, "Invalid Customer ID Number"));
    EXPECT_EQ(row(1), "1. Enter CUSTOMER number :");
    EXPECT_EQ(file_bytes("cust"), bytes_of(store.customers));
  }

  // The notice stands for two seconds, then the number is asked again.
  start();
  keys.frames.clear();
  int32_t before = now_seconds();
  keys.type("3\r1\rY");
  run_to_end();
  EXPECT_GE(now_seconds() - before, 2);
  EXPECT_EQ(member_on_file(1), kMemberMark);
}

TEST_F(MembershipTest, ALongNameAndItsStateStayOnTheirRow) {
  copy_field(store.customer(1).first_name, "ABCDEFGHIJKLMNO");
  copy_field(store.customer(1).last_name, "PQRSTUVWXYZABCD");
  start();
  keys.type("1\r");
  run_until_waiting();
  // The two names and their blank fill columns 33 to 63, and the state starts in column 65. Only 8
  // of its characters fit before column 72, and the rest must not wrap onto row 2.
  EXPECT_EQ(row(1), "1. Enter CUSTOMER number : 1    ABCDEFGHIJKLMNO PQRSTUVWXYZABCD (NON-MEM");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), kQuestion);
}

TEST_F(MembershipTest, AFullCustomerFileIsAFileProblem) {
  start();
  close_all_files();
  // Extends the file to 65535 records, the highest 16-bit number, which leaves no next free
  // number.
  truncate_file("cust", 65535L * static_cast<long>(sizeof(CUST_STRUCT)));
  open_store_files();
  keys.frames.clear();
  keys.type("1\r").key(key::kEsc);
  membership();
  EXPECT_TRUE(message_window_was_shown(keys, "CUST FILE PROBLEM"));
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(MembershipTest, EscapeAtEveryQuestionLeavesEveryFileAsItWas) {
  // The scripts stop at an untouched prompt, a half-typed number, a refused number, the question
  // itself and the question after a refused key.
  for (const char* script : {"", "1", "0\r", "1\r", "2\r", "1\rN", "1\rq", "4\rx"}) {
    SCOPED_TRACE(script);
    start();
    const Files before = all_files();
    keys.type(script).key(key::kEsc);
    run_to_end();
    EXPECT_EQ(all_files(), before);
  }
}

TEST_F(MembershipTest, ReportsEachFailureAndWritesNothing) {
  struct Case {
    const char* what;
    FileOp op;
    // Which call of that operation fails, counting from 1. The first seek belongs to reading the
    // customer and the second to writing it back.
    int nth;
    std::function<void(HeadlessBackend&)> type;
    std::vector<const char*> messages;
  };
  const char* const kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
  const char* const kReadError = " Cust file read error, <ESC> to continue ";
  const char* const kWriteError = " Cust file write error, <ESC> to continue ";
  // The seek failures put up two messages and take three Escapes in all, where the other cases
  // take one.
  const auto two_more_esc = [](HeadlessBackend& k) { k.key(key::kEsc).key(key::kEsc); };
  const Case cases[] = {
      {"the customer not read", FileOp::read, 1, [](auto& k) { k.type("1\r").key(key::kEsc); }, {kReadError}},
      {"the customer not found", FileOp::seek, 1,
       [&](auto& k) {
         k.type("1\r").key(key::kEsc);
         two_more_esc(k);
       },
       {kFatal, kReadError}},
      {"the customer not written", FileOp::write, 1, [](auto& k) { k.type("1\rY").key(key::kEsc); }, {kWriteError}},
      {"the customer's place not found", FileOp::seek, 2,
       [&](auto& k) {
         k.type("1\rY").key(key::kEsc);
         two_more_esc(k);
       },
       {kFatal, kWriteError}},
      {"the customer not flushed", FileOp::flush, 1, [](auto& k) { k.type("1\rY").key(key::kEsc); }, {kWriteError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    keys.frames.clear();
    const Files before = all_files();
    // Armed only after start() and all_files(), so their own file operations do not use up the
    // count.
    fail_file_op(c.op, c.nth);
    c.type(keys);
    membership();
    clear_file_faults();
    EXPECT_EQ(keys.keys_left(), 0u);
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    // Never shown as changed when the change was not saved.
    EXPECT_FALSE(shown(44, 1, "*** MEMBER ***"));
    EXPECT_EQ(file_bytes("cust"), before.at("cust"));
  }
}

}  // namespace
