/*
 * Runs the rent command on scripted keys over a small store and compares the screen, the beeps and
 * the bytes of the data files with what they should be. A test adjusts the records held in memory,
 * start() writes and opens them, and the command then runs to its end or is abandoned where it
 * would wait for another key. The expected files come from applying the same rentals to the
 * in-memory records, with the dates taken from the tape file. Later tests fail one chosen file
 * operation at a time, page through long transactions and enter through the main menu.
 */
#include <cstdint>
#include <functional>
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
#include "store/menus.h"
#include "store/rent.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_invariants.h"

namespace {

// The " RENT TAPES " window's text area: screen columns 4 to 73, rows 3 to 18.
constexpr int kAreaLeft = 4, kAreaTop = 3, kAreaWidth = 70;
// Window positions count from 1: sx(1) is screen column 4 and sx(70) is 73, sy(1) is row 3 and
// sy(16) is 18.
int sx(int x) { return x + kAreaLeft - 1; }
int sy(int y) { return y + kAreaTop - 1; }

const std::string kEsc(1, 27);

constexpr const char* kInvalidNumber = " Invalid Number";
constexpr const char* kInvalidTape = " Invalid Videotape Number";
constexpr const char* kAlreadyRented = " Videotape is already Rented";
constexpr const char* kAlreadyRenting = "Invalid, you're already renting";
constexpr const char* kEndHint = "< Depress <ENTER> to end transaction >";
constexpr const char* kQuestion = "Is ABOVE information CORRECT? (Y/N)";
constexpr const char* kPaymentQuestion = "Press 'Y' for PAID or 'N' for not paid..(Y/N)";

// The fixture's tapes: five titles with their fees, one rented, one late, one
// deleted, then "TAPE 9" to "TAPE 30" at 2.50.
constexpr uint16_t kRocky = 1, kSholay = 2, kDeewar = 3, kDon = 4, kZanjeer = 5;
// These numbers are the places SetUp gives the records by the order in which it adds them, so a
// title inserted there shifts each number after it.
constexpr uint16_t kRentedTape = 6, kLateTape = 7, kDeletedTape = 8;
constexpr int kTapes = 30;
// The fixture's customers: a non-member, a member, a deleted customer, a non-member
// with tapes 6 and 7 out, one who left the last transaction unpaid, then
// "CUSTOMER 6" to "CUSTOMER 30".
constexpr uint16_t kSmith = 1, kPatel = 2, kJones = 3, kKhan = 4, kSingh = 5;
// The same count as the tapes, which lets one list of bad entries serve both prompts: 31 is one
// past the end for either.
constexpr int kCustomers = 30;

const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist", "setup", "tally"};
using Files = std::map<std::string, std::vector<uint8_t>>;

// Keys for tape numbers, each ended with Enter.
std::string tape_keys(const std::vector<uint16_t>& tapes) {
  // {9, 10} gives "9\r10\r". The empty Enter that ends the list is not included, since a
  // transaction that uses up the allowance ends by itself.
  std::string k;
  for (uint16_t t : tapes) k += std::to_string(t) + "\r";
  return k;
}

// `store`, `setup` and `day` are the state before the command; a test changes them and then calls
// start(). Because start() writes them out again, several scripts can run one after another in a
// test, each from the same state unless `store` is changed between them.
class RentTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    t0 = now_seconds();
    const struct {
      const char* name;
      float fee;
    } titles[] = {{"ROCKY", 1.5f},     {"SHOLAY", 2.0f},       {"DEEWAR", 2.5f},       {"DON", 1.0f},
                  {"ZANJEER", 12.5f},  {"MOTHER INDIA", 2.0f}, {"PAKEEZAH", 2.0f},     {"MUGHAL E AZAM", 2.0f}};
    for (const auto& t : titles) store.tape(add_tape_record(store, t.name)).fee = t.fee;
    for (int n = 9; n <= kTapes; ++n) add_tape_record(store, "TAPE " + std::to_string(n));
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "PATEL", "ASHA");
    add_customer_record(store, "JONES", "MARY");
    add_customer_record(store, "KHAN", "AMIR");
    add_customer_record(store, "SINGH", "RAVI");
    for (int n = 6; n <= kCustomers; ++n) add_customer_record(store, "CUSTOMER " + std::to_string(n));
    store.customer(kPatel).member = kMemberMark;
    store.customer(kJones).status = kCustDeleted;
    // A `paid` of 1 means that the customer still owes for the last transaction; 0 means paid.
    store.customer(kSingh).paid = 1;
    // Two tapes out leave KHAN three of the five that max_rentals allows below. The nine-day-old
    // rental is marked late by hand, after rent_tape has filled in the rest.
    rent_tape(store, kKhan, kRentedTape, t0 - 2 * kSecondsPerDay);
    rent_tape(store, kKhan, kLateTape, t0 - 9 * kSecondsPerDay);
    store.tape(kLateTape).status = kLate;
    store.tape(kDeletedTape).status = kDeleted;

    copy_field(setup.password, "OWNER");
    setup.member_period = 7;
    setup.late_fee = 1.0f;
    setup.max_rentals = 5;
    setup.ind_late = setup.pak_late = setup.drama_late = setup.bungl_late = setup.gujrt_late = setup.tamil_late =
        setup.norat_late = setup.mal_late = setup.kan_late = setup.songs_late = 7;
    // Today's takings so far.
    day.date_time = t0;
    // Starting figures other than zero tell adding to the day apart from overwriting it: two tapes
    // for 3.50 must give 6 tapes and 12.50.
    day.tapes_rented = 4;
    day.total_rental_fees = 9.0f;
    day.tapes_returned = 1;
    day.total_late_fees = 2.0f;
  }

  // Writes the store, opens its files and the window the main menu opens around the
  // command. `before` keeps every data file as written.
  void start() {
    // The order matters: open files are closed before they are rewritten, arrange_files works on
    // the finished files, and `before` is taken after it, so a deliberate change there does not
    // count as one made by the command. The files are opened after the snapshot, and so start out
    // holding what it holds.
    close_all_files();
    window_stack_reset();
    write_store(store);
    write_records<SETUP_STRUCT>("setup", {setup});
    write_records<TALLY_STRUCT>("tally", {day});
    if (arrange_files) arrange_files();
    before = files_now();
    console_reset();
    keyboard_reset();
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    tally_fp = file_open("tally", "r+b");
    display_menu(13);
  }

  // Runs the command to its end on exactly the keys queued.
  void run() {
    rent_video();
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  // Runs the command until it waits for a key the script does not hold.
  void run_until_waiting() { EXPECT_THROW(rent_video(), KeyScriptExhausted); }

  static Files files_now() {
    Files files;
    for (const char* name : kDataFiles) files[name] = file_bytes(name);
    return files;
  }
  static Files files_after() {
    // Closing first brings buffered writes to disk, so the bytes read are the command's final
    // result. It also means that the command cannot be run again after this call without a new
    // start().
    close_all_files();
    return files_now();
  }
  void expect_files_unchanged() {
    Files after = files_after();
    for (const char* name : kDataFiles) EXPECT_EQ(after[name], before[name]) << name << " changed";
  }

  // The store as renting `tapes` to `cust` leaves it, dated as the tape file says;
  // each date lies within the run.
  StoreRecords rented(uint16_t cust, const std::vector<uint16_t>& tapes) {
    close_all_files();
    // Starts from `store`, the state before the run, and applies the rentals in the order given;
    // the order decides which chain slots the tapes take. The date is the one value that cannot be
    // known beforehand, so it is read from the tape file and must lie between t0 and now.
    StoreRecords expected = store;
    const auto on_file = read_records<VIDEO_STRUCT>("tapes");
    for (uint16_t t : tapes) {
      int32_t when = on_file.at(t - 1u).date_rented;
      EXPECT_GE(when, t0) << "tape " << t;
      EXPECT_LE(when, now_seconds()) << "tape " << t;
      rent_tape(expected, cust, t, when);
    }
    return expected;
  }
  // The five files of tapes, customers and chains hold exactly `expected`.
  static void expect_store_files(const StoreRecords& expected) {
    close_all_files();
    // Comparing bytes rather than fields also catches a change in a field the test did not think
    // of.
    EXPECT_EQ(file_bytes("tapes"), bytes_of(expected.tapes)) << "tapes";
    EXPECT_EQ(file_bytes("star"), bytes_of(expected.stars)) << "star";
    EXPECT_EQ(file_bytes("cust"), bytes_of(expected.customers)) << "cust";
    EXPECT_EQ(file_bytes("rental"), bytes_of(expected.rental)) << "rental";
    EXPECT_EQ(file_bytes("hist"), bytes_of(expected.hist)) << "hist";
  }
  // The day record after `tapes` more were rented for `fees`.
  void expect_day_gained(int tapes, float fees) {
    close_all_files();
    auto days = read_records<TALLY_STRUCT>("tally");
    // Guards days[0] below; a failure here leaves this helper but not the test that called it.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(+days[0].date_time, +day.date_time);
    EXPECT_EQ(+days[0].tapes_rented, +day.tapes_rented + tapes);
    EXPECT_FLOAT_EQ(+days[0].total_rental_fees, +day.total_rental_fees + fees);
    EXPECT_EQ(+days[0].tapes_returned, +day.tapes_returned);
    EXPECT_FLOAT_EQ(+days[0].total_late_fees, +day.total_late_fees);
  }

  // Reads the screen as it stands now, without trailing blanks, so "" means an empty row. shown()
  // below looks back over what was on the screen earlier, which is how a notice already wiped can
  // be checked.
  static std::string row(int y) { return rtrim(text_at(sx(1), sy(y), kAreaWidth)); }
  static int fore(int x, int y) { return fore_at(sx(x), sy(y)); }
  bool shown(int x, int y, const std::string& text) const { return was_shown_at(sx(x), sy(y), text); }
  static void expect_cursor(int x, int y) {
    EXPECT_EQ(console.cursor_x, sx(x));
    EXPECT_EQ(console.cursor_y, sy(y));
  }

  StoreRecords store;
  SETUP_STRUCT setup{};
  TALLY_STRUCT day{};
  // Changes the written files before they are opened.
  std::function<void()> arrange_files;
  Files before;
  int32_t t0 = 0;
};

// ---------------------------------------------------------------------------
// A whole transaction.

TEST_F(RentTest, ANonMembersTransactionOnScreen) {
  start();
  // Customer 1, tapes 1 and 2, and an empty Enter that ends the list. The script holds no answer
  // to the question, so the screen is checked while it waits.
  keys.type("1\r" "1\r" "2\r" "\r");
  run_until_waiting();

  EXPECT_EQ(row(1), "Enter Customer Number : 1    JOHN SMITH  (NON-MEMBER)");
  EXPECT_EQ(row(2), "1. Enter Videotape Number : 1     ROCKY");
  EXPECT_EQ(row(3), "2. Enter Videotape Number : 2     SHOLAY");
  // The third line was left empty: it and its hint are gone.
  EXPECT_EQ(row(4), "");
  // The fees are 1.50 + 2.00. With two tapes on rows 2 and 3 the total stands on row 5 and the
  // question on row 7; with one tape they are on rows 4 and 6.
  EXPECT_EQ(row(5), "Total Rental Charges: $3.50");
  EXPECT_EQ(row(6), "");
  EXPECT_EQ(row(7), kQuestion);
  for (int y = 8; y <= 16; ++y) EXPECT_EQ(row(y), "") << y;
  expect_cursor(37, 7);
  EXPECT_TRUE(shown(10, 4, kEndHint));
  EXPECT_TRUE(shown(10, 5, kEndHint));
  EXPECT_TRUE(shown(1, 4, "3. Enter Videotape Number : "));

  // The window's yellow until the member mark turns the text red; the first hint
  // turns it white for the rest of the screen.
  EXPECT_EQ(fore(1, 1), 14);
  EXPECT_EQ(fore(25, 1), 14);
  EXPECT_EQ(fore(30, 1), 14);
  EXPECT_EQ(fore(42, 1), 4);
  EXPECT_EQ(fore(1, 2), 4);
  EXPECT_EQ(fore(35, 2), 4);
  EXPECT_EQ(fore(1, 3), 4);
  EXPECT_EQ(fore(29, 3), 15);
  EXPECT_EQ(fore(35, 3), 15);
  EXPECT_EQ(fore(1, 5), 15);
  EXPECT_EQ(fore(1, 7), 15);
  EXPECT_EQ(back_at(sx(1), sy(7)), 0);
  EXPECT_EQ(beeps(), 0);
  expect_files_unchanged();
}

TEST_F(RentTest, ConfirmedTransactionAsksForPaymentThenRentsEveryTape) {
  start();
  keys.type("1\r" "1\r" "2\r" "\r" "y");
  run_until_waiting();
  // The payment note: screen columns 4 to 64, rows L + 5 to L + 9, over the question.
  EXPECT_EQ(text_at(6, 8, 45), kPaymentQuestion);
  EXPECT_EQ(fore_at(6, 8), 1);
  EXPECT_EQ(back_at(6, 8), 2);
  // Here L is 2, so the note's frame starts on row 7 and its text on row 8. After one tape it is
  // one row higher, as the test that cancels every line expects.
  EXPECT_EQ(text_at(4 + (64 - 4 - 6) / 2, 7, 6), " Note ");
  EXPECT_EQ(fore_at(4, 7), 6);
  EXPECT_EQ(text_at(3, 25, 50), std::string(28, ' ') + "<Y> or <N> to Continue");
  EXPECT_EQ(widx(), 2);
  EXPECT_EQ(beeps(), 1);
  // Every tape is completed before the question: the customer record comes last.
  close_all_files();
  // The tape, history, chain and day writes are done by this point; the customer's record is held
  // back because the answer sets its unpaid flag.
  EXPECT_EQ(file_bytes("cust"), before["cust"]);

  start();
  keys.type("1\r" "1\r" "2\r" "\r" "y" "y");
  run();
  EXPECT_EQ(widx(), 1);  // only the command's window, which the menu closes
  StoreRecords expected = rented(kSmith, {kRocky, kSholay});
  expect_store_files(expected);
  expect_day_gained(2, 3.5f);
  EXPECT_EQ(files_after()["setup"], before["setup"]);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, ANoAtThePaymentQuestionLeavesTheCustomerOwing) {
  start();
  keys.type("1\r" "9\r" "\r" "y" "n");
  run();
  StoreRecords expected = rented(kSmith, {9});
  expected.customer(kSmith).paid = 1;
  expect_store_files(expected);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, AMemberRentsFreeWithoutThePaymentQuestion) {
  // A member's unpaid flag is neither asked about nor changed.
  store.customer(kPatel).paid = 1;
  start();
  keys.type("2\r" "3\r" "5\r" "\r");
  run_until_waiting();
  EXPECT_EQ(row(1), "Enter Customer Number : 2    ASHA PATEL  (MEMBER)");
  EXPECT_EQ(fore(42, 1), 4);
  EXPECT_EQ(row(5), "Total Rental Charges: $0.00");
  EXPECT_EQ(beeps(), 0);

  start();
  keys.type("2\r" "3\r" "5\r" "\r" "y");
  run();
  EXPECT_FALSE(was_shown_at(6, 8, kPaymentQuestion));
  EXPECT_EQ(beeps(), 0);
  // The tapes keep their fees on file; the day gains the tapes at no charge.
  StoreRecords expected = rented(kPatel, {kDeewar, kZanjeer});
  // Checks the expected records themselves: the comparison of bytes below shows that the flag and
  // the fee survived only if these records carry them.
  EXPECT_EQ(+expected.customer(kPatel).paid, 1);
  EXPECT_FLOAT_EQ(+expected.tape(kZanjeer).fee, 12.5f);
  expect_store_files(expected);
  expect_day_gained(2, 0.0f);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, ANonMembersOddMemberValueIsWrittenAsZero) {
  // 1 is not the member mark, so the customer counts as a non-member and pays; the value is not
  // kept, and the record comes back with 0.
  store.customer(kSmith).member = 1;
  start();
  keys.type("1\r" "9\r" "\r" "y" "y");
  run();
  EXPECT_EQ(row(1), "Enter Customer Number : 1    JOHN SMITH  (NON-MEMBER)");
  StoreRecords expected = rented(kSmith, {9});
  expected.customer(kSmith).member = 0;
  expect_store_files(expected);
  expect_day_gained(1, 2.5f);
}

// ---------------------------------------------------------------------------
// A customer who left the last transaction unpaid.

TEST_F(RentTest, UnpaidWarningWindow) {
  start();
  keys.type("5\r");
  run_until_waiting();
  EXPECT_EQ(row(1), "Enter Customer Number : 5    RAVI SINGH  (NON-MEMBER)");
  // Screen columns 3 to 60, rows 8 to 13; the text area from column 5, row 9.
  EXPECT_EQ(text_at(3 + (60 - 3 - 9) / 2, 8, 9), " Warning ");
  EXPECT_EQ(fore_at(3, 8), 6);
  EXPECT_EQ(back_at(3, 8), 2);
  EXPECT_EQ(text_at(5, 9, 33), "Not Paid for PREVIOUS transaction");
  EXPECT_EQ(fore_at(5, 9), 1);
  EXPECT_EQ(text_at(5, 10, 45), "Press 'Y' for PAID or 'N' to main menu..(Y/N)");
  EXPECT_EQ(fore_at(5, 10), 15);
  EXPECT_EQ(back_at(5, 10), 2);
  EXPECT_EQ(text_at(3, 25, 44), std::string(28, ' ') + "<ESC> to go Back");
  EXPECT_EQ(beeps(), 1);
}

TEST_F(RentTest, YesAtTheUnpaidWarningGoesOnAndTheFlagWaitsForThePayment) {
  start();
  keys.type("5\r" "y");
  run_until_waiting();
  EXPECT_EQ(widx(), 1);
  EXPECT_EQ(row(1), "Enter Customer Number : 5    RAVI SINGH  (NON-MEMBER)");
  EXPECT_EQ(row(2), "1. Enter Videotape Number :");
  expect_cursor(29, 2);

  // Y at the warning and N at the payment question: still owing.
  start();
  keys.type("5\r" "y" "9\r" "\r" "y" "n");
  run();
  StoreRecords expected = rented(kSingh, {9});
  EXPECT_EQ(+expected.customer(kSingh).paid, 1);
  expect_store_files(expected);

  // Paid this time.
  store = expected;
  // The second run starts from the first one's result: tape 9 is still out, and tape 10 joins it
  // in the same chain record.
  start();
  keys.type("5\r" "y" "10\r" "\r" "y" "y");
  run();
  expected = rented(kSingh, {10});
  expected.customer(kSingh).paid = 0;
  expect_store_files(expected);
  EXPECT_STORE_SOUND();
}

// A file of 65535 records has no next number: the count wrapped.
TEST_F(RentTest, AFullCustomerOrTapeFileIsReportedBeforeAnythingIsAsked) {
  const struct {
    const char* file;
    long record_size;
    const char* message;
  } cases[] = {{"cust", static_cast<long>(sizeof(CUST_STRUCT)), "CUST FILE PROBLEM"},
               {"tapes", static_cast<long>(sizeof(VIDEO_STRUCT)), "VIDEO FILE PROBLEM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    keys = HeadlessBackend();
    // Grows the file to 65535 records between the writing and the opening. `c` is captured by
    // reference, which holds because start() runs within the same pass of the loop.
    arrange_files = [&c] { truncate_file(c.file, 65535L * c.record_size); };
    start();
    keys.key(27);
    run();
    EXPECT_TRUE(message_window_was_shown(keys, c.message));
    EXPECT_FALSE(shown(1, 1, "Enter Customer Number"));
    expect_files_unchanged();
  }
}

// ---------------------------------------------------------------------------
// The allowance.

TEST_F(RentTest, ACustomerAtTheMaximumIsStoppedAtOnce) {
  // KHAN has tapes 6 and 7 out, and tape 10 makes three, the whole allowance, so the command must
  // stop before the first tape line.
  setup.max_rentals = 3;
  rent_tape(store, kKhan, 10, t0 - kSecondsPerDay);
  start();
  keys.type("4\r").key(27);
  run();
  EXPECT_TRUE(message_window_was_shown(keys, "Warning: Customer Has maximum videotapes"));
  EXPECT_FALSE(shown(1, 2, "1. Enter Videotape Number"));
  EXPECT_EQ(beeps(), 2);  // the warning's own and the message window's
  expect_files_unchanged();
}

TEST_F(RentTest, OneTapeLeftAsksOneLineAndEndsTheListWithoutAnEmptyEntry) {
  setup.max_rentals = 3;
  start();
  // No empty Enter here: 3 allowed less 2 out leaves one line, and the question follows it
  // directly.
  keys.type("4\r" "9\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Videotape Number : 9     TAPE 9");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Total Rental Charges: $2.50");
  EXPECT_EQ(row(6), kQuestion);
  EXPECT_FALSE(on_screen("2. Enter Videotape Number"));
  // The hint for a next line would start with '<' at column 10 of row 3. Each captured frame is
  // searched, so a hint wiped again later would be found too; the cells count from 0, hence the
  // subtractions.
  for (const Frame& f : keys.frames) EXPECT_NE(f.cells[sy(3) - 1][sx(10) - 1].ch, '<');

  start();
  keys.type("4\r" "9\r" "y" "y");
  run();
  expect_store_files(rented(kKhan, {9}));
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, AMaximumAboveFiftyCountsAsFifty) {
  // A count of tapes out that no chain can hold never gets more tapes.
  setup.max_rentals = 200;
  // 150 lies below the 200 configured and above the cap of 50, so the customer is stopped only if
  // the cap is applied.
  store.customer(kSmith).current_tapes = 150;
  start();
  keys.type("1\r").key(27);
  run();
  EXPECT_TRUE(message_window_was_shown(keys, "Warning: Customer Has maximum videotapes"));
  expect_files_unchanged();
}

// ---------------------------------------------------------------------------
// Bad input at the number prompts.

struct BadEntryCase {
  const char* name;
  const char* entry;
};

// 65537 would become 1 in 16 bits, a valid record, so it shows whether the value is checked before
// it is narrowed. "12A" is refused here although the accepted cases include "25A": a letter after
// the digits does not decide by itself.
const BadEntryCase kBadNumbers[] = {
    {"LeadingZero", "05"},
    {"ShortForItsLength", "12A"},
    {"Empty", ""},
    {"Above16Bits", "65537"},
    {"Negative", "-1"},
    {"Letters", "ABC"},
    {"TwentyDigits", "12345678901234567890"},
    {"PastTheEnd", "31"},
    {"FarPastTheEnd", "65535"},
    {"Zero", "0"},
};

TEST_F(RentTest, RefusedCustomerNumbers) {
  std::vector<BadEntryCase> cases(std::begin(kBadNumbers), std::end(kBadNumbers));
  cases.push_back({"DeletedCustomer", "3"});
  for (const BadEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh backend, as the beeps and the two seconds below are counted for one
    // refusal; carried over, the second case would find two beeps.
    keys = HeadlessBackend();
    start();
    keys.type(c.entry).type("\r");
    run_until_waiting();
    EXPECT_TRUE(shown(25, 1, "Invalid ID Number"));
    EXPECT_EQ(row(1), "Enter Customer Number :");
    expect_cursor(25, 1);
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(now_seconds() - t0, 2);  // the notice stood for two seconds
    expect_files_unchanged();
  }
}

TEST_F(RentTest, AcceptedCustomerNumbers) {
  const struct {
    const char* entry;
    const char* shown;
  } cases[] = {{"25A", "Enter Customer Number : 25A   CUSTOMER 25  (NON-MEMBER)"},
               {"30", "Enter Customer Number : 30    CUSTOMER 30  (NON-MEMBER)"},
               {"100", nullptr}};
  const CUST_STRUCT last = store.customer(30);
  // Fills the file up to 100 customers with copies of customer 30 and then numbers the records at
  // index 30 to 99 as 31 to 100, so that a three-digit number exists. The history grows with it to
  // the same count.
  store.customers.resize(100, last);
  for (size_t i = 30; i < 100; ++i) store.customers[i].number = static_cast<uint16_t>(i + 1);
  store.hist.resize(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    keys = HeadlessBackend();
    start();
    keys.type(c.entry).type("\r");
    run_until_waiting();
    if (c.shown != nullptr) {
      EXPECT_EQ(row(1), c.shown);
    }
    EXPECT_EQ(row(2), "1. Enter Videotape Number :");
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(RentTest, RefusedTapeNumbers) {
  struct TapeCase {
    std::string name, entry, notice;
  };
  std::vector<TapeCase> cases;
  for (const BadEntryCase& c : kBadNumbers) cases.push_back({c.name, c.entry, kInvalidNumber});
  cases.push_back({"DeletedTape", "8", kInvalidTape});
  cases.push_back({"RentedTape", "6", kAlreadyRented});
  cases.push_back({"LateTape", "7", kAlreadyRented});
  for (const TapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys = HeadlessBackend();
    start();
    keys.type("1\r").type(c.entry).type("\r");
    run_until_waiting();
    EXPECT_TRUE(shown(29, 2, c.notice));
    EXPECT_EQ(row(2), "1. Enter Videotape Number :");
    expect_cursor(29, 2);
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(now_seconds() - t0, 1);
    expect_files_unchanged();
  }
}

TEST_F(RentTest, ATapeAlreadyInTheTransactionIsRefusedWithTwoNotices) {
  start();
  keys.type("1\r" "1\r" "1\r");
  run_until_waiting();
  EXPECT_TRUE(shown(34, 3, kAlreadyRenting));
  EXPECT_TRUE(shown(29, 3, kInvalidTape));
  EXPECT_EQ(row(3), "2. Enter Videotape Number :");
  EXPECT_EQ(text_at(sx(10), sy(4), 38), kEndHint);
  expect_cursor(29, 3);
  EXPECT_EQ(beeps(), 2);
  // One second for each of the two notices, where a single refused tape takes one and a refused
  // customer number two.
  EXPECT_EQ(now_seconds() - t0, 2);
  expect_files_unchanged();
}

TEST_F(RentTest, AcceptedTapeNumberFromItsLeadingDigits) {
  start();
  keys.type("1\r" "25A\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Videotape Number : 25A   TAPE 25");
  EXPECT_EQ(row(3), "2. Enter Videotape Number :");
  EXPECT_EQ(beeps(), 0);
}

// ---------------------------------------------------------------------------
// Corrections.

TEST_F(RentTest, TheLineQuestionTakesOnlyALineOfTheTransaction) {
  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n");
  run_until_waiting();
  EXPECT_EQ(row(7), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(row(8), "Type line number to be corrected:");
  expect_cursor(35, 8);

  start();
  // One key picks the line, without Enter. There are two lines, so 3 lies above and 0 below the
  // range; each gives one beep and the question stays.
  keys.type("1\r" "1\r" "2\r" "\r" "n" "3" "0");
  run_until_waiting();
  EXPECT_EQ(row(8), "Type line number to be corrected:");
  EXPECT_TRUE(shown(35, 8, "3"));
  expect_cursor(35, 8);
  EXPECT_EQ(beeps(), 2);

  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n" "2");
  run_until_waiting();
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(3), "2. Enter Videotape Number :");
  expect_cursor(29, 3);
}

TEST_F(RentTest, AnyOtherAnswerBeepsAndAsksAgain) {
  start();
  keys.type("1\r" "1\r" "\r" "x");
  run_until_waiting();
  EXPECT_EQ(row(6), kQuestion);
  expect_cursor(37, 6);
  EXPECT_EQ(beeps(), 1);
  expect_files_unchanged();
}

TEST_F(RentTest, CancellingALineTakesItsFeeOffAndItIsNotRented) {
  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n1\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Videotape Number :");
  EXPECT_EQ(row(3), "2. Enter Videotape Number : 2     SHOLAY");
  EXPECT_EQ(row(5), "Total Rental Charges: $2.00");
  EXPECT_EQ(row(7), kQuestion);
  EXPECT_EQ(row(8), "");
  expect_cursor(37, 7);

  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n1\r" "y" "y");
  run();
  expect_store_files(rented(kSmith, {kSholay}));
  expect_day_gained(1, 2.0f);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, ACancelledLinesTapeMayBeTakenByAnotherLine) {
  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n1\r" "n2" "1\r" "y" "y");
  run();
  EXPECT_EQ(row(3), "2. Enter Videotape Number : 1     ROCKY");
  EXPECT_FALSE(shown(34, 3, kAlreadyRenting));
  expect_store_files(rented(kSmith, {kRocky}));
  expect_day_gained(1, 1.5f);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, ReplacingATapeRentsTheNewOne) {
  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n2" "3\r");
  run_until_waiting();
  EXPECT_EQ(row(3), "2. Enter Videotape Number : 3     DEEWAR");
  EXPECT_EQ(row(5), "Total Rental Charges: $4.00");

  start();
  keys.type("1\r" "1\r" "2\r" "\r" "n2" "3\r" "y" "y");
  run();
  expect_store_files(rented(kSmith, {kRocky, kDeewar}));
  expect_day_gained(2, 4.0f);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, CancellingEveryLineRentsNothingButStillAsksForPayment) {
  start();
  keys.type("1\r" "1\r" "\r" "n1\r");
  run_until_waiting();
  EXPECT_EQ(row(4), "Total Rental Charges: $0.00");
  start();
  keys.type("1\r" "1\r" "\r" "n1\r" "y");
  run_until_waiting();
  EXPECT_EQ(text_at(6, 7, 45), kPaymentQuestion);

  start();
  keys.type("1\r" "1\r" "\r" "n1\r" "y" "n");
  run();
  StoreRecords expected = store;
  // Nothing was rented, yet the N still marks the customer as owing; the customer's record is the
  // one change.
  expected.customer(kSmith).paid = 1;
  expect_store_files(expected);
  Files after = files_after();
  EXPECT_EQ(after["tally"], before["tally"]);
}

// A shorter total leaves none of the longer one's digits behind.
TEST_F(RentTest, ARecomputedTotalReplacesTheOldOneWhole) {
  start();
  // 12.50 + 1.50 is 14.00, one digit longer than the 1.50 left after the first line is cancelled.
  // Written over without clearing, the row would end in "$1.500".
  keys.type("1\r" "5\r" "1\r" "\r");
  run_until_waiting();
  EXPECT_EQ(row(5), "Total Rental Charges: $14.00");
  start();
  keys.type("1\r" "5\r" "1\r" "\r" "n1\r");
  run_until_waiting();
  EXPECT_EQ(row(5), "Total Rental Charges: $1.50");
}

// A correction judges its entry as the line's first entry was judged: no number
// outside the tape file reaches the record layer, and the line is asked again.
TEST_F(RentTest, RefusedEntriesInACorrection) {
  struct CorrectionCase {
    std::string name, entry;
    std::vector<std::pair<int, std::string>> notices;  // column on line 2's row, text
    int beeps;
  };
  std::vector<CorrectionCase> cases;
  // The empty entry is left out because in a correction it cancels the line instead of being
  // refused.
  for (const BadEntryCase& c : kBadNumbers)
    if (c.entry[0] != '\0') cases.push_back({c.name, c.entry, {{29, kInvalidNumber}}, 1});
  cases.push_back({"RentedTape", "6", {{29, kAlreadyRented}}, 1});
  cases.push_back({"LateTape", "7", {{29, kInvalidTape}}, 1});
  cases.push_back({"DeletedTape", "8", {{29, kInvalidTape}}, 1});
  cases.push_back({"TapeOfAnotherLine", "1", {{34, kAlreadyRenting}, {29, kInvalidTape}}, 2});
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string correction = "1\r" "1\r" "2\r" "\r" "n2" + c.entry + "\r";
    keys = HeadlessBackend();
    start();
    keys.type(correction);
    run_until_waiting();
    for (const auto& [x, text] : c.notices) EXPECT_TRUE(shown(x, 3, text)) << text;
    EXPECT_FALSE(message_window_was_shown(keys, "Fetal error detected, <ESC> and Run (Fix Database)"));
    EXPECT_FALSE(message_window_was_shown(keys, " video file read error, <ESC> to go back"));
    EXPECT_EQ(row(3), "2. Enter Videotape Number :");
    expect_cursor(29, 3);
    EXPECT_EQ(beeps(), c.beeps);

    // The line takes a good tape next, and the transaction goes on.
    keys = HeadlessBackend();
    start();
    // The same refused entry, then tape 4 at the line asked again, so the transaction ends with
    // tapes 1 and 4 and tape 2 is not rented.
    keys.type(correction).type("4\r" "y" "y");
    run();
    EXPECT_EQ(row(3), "2. Enter Videotape Number : 4     DON");
    expect_store_files(rented(kSmith, {kRocky, kDon}));
    EXPECT_STORE_SOUND();
  }
}

// ---------------------------------------------------------------------------
// The chain a rental files its tapes in.

TEST_F(RentTest, ChainsGrowAndReuseFreedRecords) {
  struct ChainCase {
    const char* name;
    std::function<void(StoreRecords&, int32_t)> arrange;
    uint16_t cust;
    std::vector<uint16_t> tapes;
    // A chain record holds five tapes, so seven tapes need 2 records. In the last case KHAN's 2
    // tapes and the 8 arranged fill two records, and two more take a third.
    size_t links_after;
  };
  const ChainCase cases[] = {
      {"SevenTapesTakeASecondLink", [](StoreRecords&, int32_t) {}, kSmith, {9, 10, 11, 12, 13, 14, 15}, 2},
      {"AFullLinkIsExtendedFromTheLowestFreeRecord",
       [](StoreRecords& s, int32_t t) {
         rent_tape(s, 6, 13, t);  // record 2, then freed by the return
         // These bring KHAN to five tapes, a full record; the return below then frees record 2,
         // which the next rental must take instead of appending a new one at the end.
         for (int tape : {10, 11, 12}) rent_tape(s, kKhan, static_cast<uint16_t>(tape), t);
         return_tape(s, 13);
       },
       kKhan, {9}, 2},
      {"AnEmptySlotLeftByAReturnIsFilledFirst", [](StoreRecords& s, int32_t) { return_tape(s, kRentedTape); },
       kKhan, {9, 10}, 1},
      {"ACustomerWithNoTapesGetsANewChainWhateverTheOldHeadSays",
       [](StoreRecords& s, int32_t t) {
         rent_tape(s, 7, 13, t);  // record 2, freed and then taken by customer 8
         return_tape(s, 13);
         // Customer 7's record may still point at chain record 2, which now holds customer 8's
         // tape. With no tapes out that pointer must not be followed, or tape 15 would land in
         // another customer's chain.
         rent_tape(s, 8, 14, t);
       },
       7, {15}, 1},
      {"ThirdLinkPastTen",
       [](StoreRecords& s, int32_t t) {
         for (int tape = 16; tape <= 23; ++tape) rent_tape(s, kKhan, static_cast<uint16_t>(tape), t);
       },
       kKhan, {9, 10}, 3},
  };
  // `store` is altered by the arrangements, so each case starts again from this copy.
  const StoreRecords initial = store;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys = HeadlessBackend();
    store = initial;
    c.arrange(store, t0 - kSecondsPerDay);
    // The largest case ends with 12 tapes out, more than the usual five allow.
    setup.max_rentals = 20;
    start();
    keys.type(std::to_string(c.cust) + "\r").type(tape_keys(c.tapes)).type("\r" "y" "y");
    run();
    StoreRecords expected = rented(c.cust, c.tapes);
    expect_store_files(expected);
    EXPECT_EQ(chain_of(expected, c.cust).size(), c.links_after);
    EXPECT_STORE_SOUND();
  }
}

// ---------------------------------------------------------------------------
// Ways out: nothing is written before the confirmation.

TEST_F(RentTest, EveryWayOutBeforeTheConfirmationLeavesEveryFileAsItWas) {
  struct WayOut {
    const char* name;
    std::string keys;
    int max_rentals;
  };
  const WayOut ways[] = {
      {"EscAtTheCustomerNumber", kEsc, 5},
      {"EscAfterARefusedCustomer", "99\r" + kEsc, 5},
      {"NoAtTheUnpaidWarning", "5\rn", 5},
      {"EscAtTheUnpaidWarning", "5\r" + kEsc, 5},
      {"AnyOtherKeyAtTheUnpaidWarning", "5\r ", 5},
      {"NoAllowanceLeft", "4\r" + kEsc, 2},
      {"EscAtTheFirstTapeLine", "1\r" + kEsc, 5},
      {"EscAfterARefusedTape", "1\r6\r" + kEsc, 5},
      {"EscAtTheSecondTapeLine", "1\r1\r" + kEsc, 5},
      {"EscAtTheConfirmation", "1\r1\r2\r\r" + kEsc, 5},
      {"EscAfterARefusedAnswer", "1\r1\r\rx" + kEsc, 5},
      {"EscAtTheLineNumber", "1\r1\r\rn" + kEsc, 5},
      {"EscInACorrection", "1\r1\r\rn1" + kEsc, 5},
      {"EscAfterARefusedCorrection", "1\r1\r\rn16\r" + kEsc, 5},
      {"EscAfterACorrection", "1\r1\r2\r\rn1\r" + kEsc, 5},
      {"EscAtTheConfirmationOfAMember", "2\r3\r\r" + kEsc, 5},
  };
  for (const WayOut& w : ways) {
    SCOPED_TRACE(w.name);
    keys = HeadlessBackend();
    setup.max_rentals = static_cast<uint16_t>(w.max_rentals);
    start();
    keys.type(w.keys);
    run();
    expect_files_unchanged();
  }
}

// ---------------------------------------------------------------------------
// Failures, through the record layer's fault seam.

enum class Left { as_before, as_committed, unchecked };

// One planned failure and the state it must leave. `nth` counts operations of kind `op` from the
// start of the command, `after_lines` has to include the key for each message, and the five fields
// at the end come in the order tapes, history, chains, day, customer.
struct FailureCase {
  const char* name;
  FileOp op;
  int nth;
  uint16_t cust;
  std::vector<uint16_t> tapes;      // typed at the tape lines
  std::string after_lines;          // keys after the last tape line, to the end
  std::vector<const char*> messages;
  std::vector<uint16_t> committed;  // tapes completed before the failure
  Left tapes_file, hist_file, rental_file, tally_file, cust_file;
};

// GoogleTest finds this overload by argument type and names a failing case with it; otherwise it
// would print the struct as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RentFailureTest : public RentTest, public ::testing::WithParamInterface<FailureCase> {};

// Renting one tape to a customer without tapes out makes, in this order: reads of
// the customer (1), the setup (2) and the tape (3); the tape's write (1) and flush
// (1); the history's read (4), write (2) and flush (2); the free-record search's read
// of record 1 (5) and its appended record (write 3); the new link (write 4) and the
// chain's flush (3); the day record's read (6), write (5) and flush (4); the
// customer's write (6) and flush (5).
TEST_P(RentFailureTest, ShowsTheMessageEndsTheCommandAndLeavesWhatItSays) {
  const FailureCase& c = GetParam();
  // KHAN is given three more tapes below and then has five out, the fixture's usual maximum; with
  // that he would be stopped before the first tape line.
  setup.max_rentals = 10;
  if (c.cust == kKhan) {
    for (int tape : {10, 11, 12}) rent_tape(store, kKhan, static_cast<uint16_t>(tape), t0 - kSecondsPerDay);
  }
  start();
  keys.type(std::to_string(c.cust) + "\r").type(tape_keys(c.tapes)).type(c.after_lines);
  // Armed after start(), so the writing and opening of the files are not counted.
  fail_file_op(c.op, c.nth);
  run();
  for (const char* m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;

  Files after = files_after();
  // The rentals finished before the failure, applied to the original store; an empty list gives
  // the store as it was. Each file is then held to this or to its old bytes separately, because a
  // case may stop with the tape written and the chain not.
  StoreRecords committed = rented(c.cust, c.committed);
  const auto check = [&](const char* name, Left left, const std::vector<uint8_t>& done) {
    if (left == Left::as_before) {
      EXPECT_EQ(after[name], before[name]) << name << " changed";
    } else if (left == Left::as_committed) {
      EXPECT_EQ(after[name], done) << name << " is not as committed";
    }
  };
  check("tapes", c.tapes_file, bytes_of(committed.tapes));
  check("hist", c.hist_file, bytes_of(committed.hist));
  check("rental", c.rental_file, bytes_of(committed.rental));
  check("cust", c.cust_file, bytes_of(committed.customers));
  if (c.tally_file == Left::as_before) {
    EXPECT_EQ(after["tally"], before["tally"]);
  } else if (c.tally_file == Left::as_committed) {
    float fees = 0;
    // The fees are added straight from the records, which holds because the customers in these
    // cases are non-members.
    for (uint16_t t : c.committed) fees += store.tape(t).fee;
    expect_day_gained(static_cast<int>(c.committed.size()), fees);
  }
  EXPECT_EQ(after["star"], before["star"]);
  EXPECT_EQ(after["setup"], before["setup"]);
}

constexpr const char* kTallyError = "ERROR: Daily Tally File Access Error - See ZAM User's Manual";
// Short names keep the five results of a case on one line. `U` is for a file whose write or flush
// failed midway, where the bytes left behind are not prescribed.
constexpr Left B = Left::as_before, C = Left::as_committed, U = Left::unchecked;

// The same count can mean different steps: with one tape the sixth write is the customer's, with
// two it is the second tape's, because the first tape took writes 1 to 5. The unreadable history
// is the one failure after which renting goes on, so its keys end with the payment answer.
INSTANTIATE_TEST_SUITE_P(
    Failures, RentFailureTest,
    ::testing::Values(
        FailureCase{"CustomerUnreadable", FileOp::read, 1, kSmith, {}, kEsc,
                    {" Cust file read error, <ESC> to continue "}, {}, B, B, B, B, B},
        FailureCase{"SetupUnreadable", FileOp::read, 2, kSmith, {}, kEsc,
                    {"ERROR: Setup File Access Error - See ZAM User's Manual"}, {}, B, B, B, B, B},
        // Tape 9 is there: a failed read of it is a file problem, never an invalid number.
        FailureCase{"TapeUnreadableAtItsLine", FileOp::read, 3, kSmith, {9}, kEsc,
                    {" video file read error, <ESC> to go back"}, {}, B, B, B, B, B},
        FailureCase{"TapeUnreadableInACorrection", FileOp::read, 4, kSmith, {9}, "\rn110\r" + kEsc,
                    {" video file read error, <ESC> to go back"}, {}, B, B, B, B, B},
        FailureCase{"TapeNotWritten", FileOp::write, 1, kSmith, {9}, "\ry" + kEsc,
                    {" Video file write error, <ESC> to continue "}, {}, B, B, B, B, B},
        FailureCase{"TapeNotFlushed", FileOp::flush, 1, kSmith, {9}, "\ry" + kEsc,
                    {" Video file write error, <ESC> to continue "}, {}, U, B, B, B, B},
        // The history is the customer's own record; renting goes on without it.
        FailureCase{"HistoryUnreadable", FileOp::read, 4, kSmith, {9}, "\ry" + kEsc + "y",
                    {" Hist file read error, <ESC> to continue "}, {9}, C, B, C, C, C},
        FailureCase{"NoFreeRecordForANewChain", FileOp::write, 3, kSmith, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM, <ESC> to go back"}, {9}, C, C, B, B, B},
        FailureCase{"NewChainLinkNotWritten", FileOp::write, 4, kSmith, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM"}, {9}, C, C, U, B, B},
        FailureCase{"ChainNotFlushed", FileOp::flush, 3, kSmith, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM"}, {9}, C, C, U, B, B},
        // Khan's first link holds five tapes: record 1 is read, found full, then the
        // free-record search reads it again and appends.
        FailureCase{"ExistingChainUnreadable", FileOp::read, 5, kKhan, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM, <ESC> to go back"}, {9}, C, C, B, B, B},
        FailureCase{"NoFreeRecordToExtendAChain", FileOp::write, 3, kKhan, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM"}, {9}, C, C, B, B, B},
        FailureCase{"ExtendingLinkNotWritten", FileOp::write, 4, kKhan, {9}, "\ry" + kEsc,
                    {"RENTED_FILE_PROBLEM"}, {9}, C, C, U, B, B},
        FailureCase{"DayRecordUnreadable", FileOp::read, 6, kSmith, {9}, "\ry" + kEsc + kEsc,
                    {"Tally file read problem,<ESC> to go back", kTallyError}, {9}, C, C, C, B, B},
        FailureCase{"DayRecordNotWritten", FileOp::write, 5, kSmith, {9}, "\ry" + kEsc + kEsc,
                    {"update tally write error,<ESC> to go back", kTallyError}, {9}, C, C, C, B, B},
        FailureCase{"CustomerNotWritten", FileOp::write, 6, kSmith, {9}, "\ryy" + kEsc,
                    {" Cust file write error, <ESC> to go back"}, {9}, C, C, C, C, B},
        FailureCase{"CustomerNotFlushed", FileOp::flush, 5, kSmith, {9}, "\ryy" + kEsc,
                    {" Cust file write error, <ESC> to go back"}, {9}, C, C, C, C, U},
        // The first tape is complete when the second one's write fails.
        FailureCase{"SecondTapeNotWritten", FileOp::write, 6, kSmith, {9, 10}, "\ry" + kEsc,
                    {" Video file write error, <ESC> to continue "}, {9}, C, C, C, C, B}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Records whose own number fields disagree with where they lie, and counts at their
// limit.

TEST_F(RentTest, ACustomerRecordIsRentedToAndWrittenWhereItWasRead) {
  store.customer(10).number = kSmith;  // damaged: names another customer
  start();
  keys.type("10\r" "9\r" "\r" "y" "y");
  run();
  // Put right before the expected records are built: the command must write the record back at
  // place 10 with number 10 in it, and customer 1, whose number it carried, must stay untouched.
  store.customer(10).number = 10;
  StoreRecords expected = rented(10, {9});
  expect_store_files(expected);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, ATapeRecordIsRentedAndWrittenWhereItWasRead) {
  store.tape(12).number = 9;  // damaged: names another tape
  start();
  keys.type("1\r" "12\r" "\r" "y" "y");
  run();
  store.tape(12).number = 12;
  StoreRecords expected = rented(kSmith, {12});
  expect_store_files(expected);
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, CountsStopAtTheirLargestValue) {
  // The first tape takes the counter to 65535 and the second must leave it there; one more in 16
  // bits would give 0. Tape 9 starts at the limit, while tape 10 goes from 0 to 1.
  store.customer(kSmith).counter = 65534;
  store.tape(9).times_rented = 65535;
  start();
  keys.type("1\r" "9\r" "10\r" "\r" "y" "y");
  run();
  close_all_files();
  auto customers = read_records<CUST_STRUCT>("cust");
  auto tapes = read_records<VIDEO_STRUCT>("tapes");
  EXPECT_EQ(+customers.at(kSmith - 1).counter, 65535);
  EXPECT_EQ(+customers.at(kSmith - 1).current_tapes, 2);
  EXPECT_EQ(+tapes.at(8).times_rented, 65535);
  EXPECT_EQ(+tapes.at(9).times_rented, 1);
  EXPECT_STORE_SOUND();
}

// ---------------------------------------------------------------------------
// A transaction longer than the window: ten lines at a time.

TEST_F(RentTest, ALongTransactionShowsItsLinesTenAtATime) {
  setup.max_rentals = 12;
  std::vector<uint16_t> tapes;
  for (uint16_t t = 9; t <= 20; ++t) tapes.push_back(t);
  start();
  keys.type("1\r").type(tape_keys(tapes));
  run_until_waiting();
  EXPECT_EQ(row(2), "11. Enter Videotape Number : 19    TAPE 19");
  EXPECT_EQ(row(3), "12. Enter Videotape Number : 20    TAPE 20");
  // The list ended by itself at the allowance: the last hint stays.
  EXPECT_EQ(row(4), std::string(9, ' ') + kEndHint);
  for (int y = 5; y <= 12; ++y) EXPECT_EQ(row(y), "") << y;
  EXPECT_EQ(row(13), "Total Rental Charges: $30.00");
  EXPECT_EQ(row(15), kQuestion);
  // The window's frame below the text area is untouched.
  EXPECT_EQ(text_at(sx(1), 19, kAreaWidth), std::string(kAreaWidth, static_cast<char>(196)));

  // Correcting line 3 brings its page back.
  start();
  keys.type("1\r").type(tape_keys(tapes)).type("n3");
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Videotape Number : 9     TAPE 9");
  EXPECT_EQ(row(3), "2. Enter Videotape Number : 10    TAPE 10");
  EXPECT_EQ(row(4), "3. Enter Videotape Number :");
  EXPECT_EQ(row(11), "10. Enter Videotape Number : 18    TAPE 18");
  EXPECT_EQ(row(12), "");
  expect_cursor(29, 4);

  start();
  keys.type("1\r").type(tape_keys(tapes)).type("n3" "\r" "y" "y");
  run();
  EXPECT_EQ(row(4), "3. Enter Videotape Number :");
  EXPECT_EQ(row(13), "Total Rental Charges: $27.50");
  tapes.erase(tapes.begin() + 2);
  expect_store_files(rented(kSmith, tapes));
  EXPECT_STORE_SOUND();
}

TEST_F(RentTest, AListEndedOnAFreshPageShowsTheLastLines) {
  setup.max_rentals = 12;
  std::vector<uint16_t> tapes;
  for (uint16_t t = 9; t <= 18; ++t) tapes.push_back(t);
  start();
  keys.type("1\r").type(tape_keys(tapes)).type("\r");
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Videotape Number : 9     TAPE 9");
  EXPECT_EQ(row(11), "10. Enter Videotape Number : 18    TAPE 18");
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), "Total Rental Charges: $25.00");
}

// ---------------------------------------------------------------------------
// Through the main menu.

class RentFromMainMenuTest : public StoreTest {};

TEST_F(RentFromMainMenuTest, KeyRRentsAndTheMenuClosesTheWindow) {
  start_store();
  StoreRecords store;
  add_tape_record(store, "ROCKY");
  add_customer_record(store, "SMITH", "JOHN");
  write_store(store);  // over the empty files the store opened, in place
  keys.type("r" "1\r" "1\r" "\r" "y" "y");
  EXPECT_TRUE(run_main_menu());
  close_all_files();
  auto tapes = read_records<VIDEO_STRUCT>("tapes");
  ASSERT_EQ(tapes.size(), 1u);
  EXPECT_EQ(+tapes[0].status, kRented);
  EXPECT_EQ(+tapes[0].cust_number, 1);
  auto days = read_records<TALLY_STRUCT>("tally");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(+days[0].tapes_rented, 1);
  // 2.50 is the fee add_tape_record gives when no other is set. The day's record starts from
  // nothing here, so it holds just this rental.
  EXPECT_FLOAT_EQ(+days[0].total_rental_fees, 2.5f);
  EXPECT_STORE_SOUND();
}

}  // namespace
