/*
 * Runs the store's tape return on scripted keys and checks the screen, the beeps and the exact
 * bytes of the data files it leaves. A test shapes a store in memory, start() writes it to disk
 * and opens it, and the queued keys take return_video through the entry lines, the total, the
 * question and any corrections. Expected files come from the fixtures' return_tape applied to the
 * same records. Reading the results closes the files, so a further command needs start() or a
 * reopening first. The last test goes through the main menu instead.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/rental_chain.h"
#include "common/ui/window_stack.h"
#include "common/video_types.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/return_tapes.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_invariants.h"

namespace {

// The " RETURN TAPES " window's text area starts at screen column 4, row 3.
int sx(int x) { return x + 3; }
int sy(int y) { return y + 2; }
constexpr int kAreaWidth = 70;

constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 24 * kHour;
constexpr float kLateFee = 1.5f;
// 2026-01-10 12:00, local time as UTC.
constexpr std::time_t kNoon = 1768046400;
// The end of a line's prompt: "k. Enter Tape Number : " is 23 characters.
constexpr int kEntryX = 24;

// The comparisons of before with files_after() cover just these names; a data file missing from
// the list could change without a test noticing.
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist", "setup", "tally"};
using Files = std::map<std::string, std::vector<uint8_t>>;

// The store as returning the given tapes leaves it, by the rules the fixtures follow.
StoreRecords returned(StoreRecords store, std::initializer_list<uint16_t> tapes) {
  // The tapes are taken back in the order given, so a caller lists them as the clerk enters them.
  // The store is passed by value and the caller's own stays as it was.
  for (uint16_t t : tapes) return_tape(store, t);
  return store;
}

// The members store, setup and day hold the wanted contents of the files, so a change to them
// counts only if it is made before start(). A test with several cases restores them for each one,
// because rent_tape alters them, and then calls start() again.
class ReturnTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    keys.set_time(kNoon);
    now = now_seconds();
    // The tests rely on the order of adding: ROCKY is tape 1, SHOLAY 2, DEEWAR 3, and so on to
    // MOTHER INDIA as 10. SMITH is customer 1 and JONES customer 2.
    for (const char* name : {"ROCKY", "SHOLAY", "DEEWAR", "ZANJEER", "DON", "CASABLANCA", "CASINO", "ANAND", "GUIDE",
                             "MOTHER INDIA"})
      add_tape_record(store, name);
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    setup.max_rentals = 50;
    setup.member_period = 7;
    setup.late_fee = kLateFee;
    // A limit of a week for each type keeps the limit notice out of tests that do not lower it,
    // such as the one with a member's tape out for two days.
    for (int rating = 0; rating < 10; ++rating) set_allowed_days(setup, rating, 7);
    // At 10:00 on the day of the test the record is still today's, so a return adds to it. The
    // values are not zero, which tells adding from overwriting: one tape returned makes 2, and a
    // fee of 1.50 makes 2.00.
    day.date_time = now - 2 * kHour;
    day.tapes_rented = 4;
    day.total_rental_fees = 6.0f;
    day.tapes_returned = 1;
    day.total_late_fees = 0.5f;
  }

  // Writes the files, opens them as start-up does and the window as the main menu does.
  void start() {
    // An earlier case may have ended by an exception in the middle of the command, with files and
    // windows still open. Both are put back before the files are written anew.
    close_all_files();
    window_stack_reset();
    write_store(store);
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    write_records("tally", std::vector<TALLY_STRUCT>{day});
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    tally_fp = file_open("tally", "r+b");
    display_menu(15);
    // Taken last, so that whatever opening the files or drawing the menu does to them is not
    // blamed on the command.
    before = files();
  }
  static Files files() {
    Files f;
    for (const char* name : kDataFiles) f[name] = file_bytes(name);
    return f;
  }
  // The files as the command left them, every handle closed.
  static Files files_after() {
    // Closing writes out what stdio still buffers; without it the bytes read here could lack the
    // command's last writes.
    close_all_files();
    return files();
  }
  // Runs the command on the queued keys, which it must use up exactly.
  void run() {
    // An exception means that the command asked for more keys than the script has, and keys left
    // over mean that it ended too early. Both checks together pin the number of questions asked.
    EXPECT_NO_THROW(return_video());
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  // Runs the command until the keys run out, the screen left as it was then.
  void run_until_waiting() { EXPECT_THROW(return_video(), KeyScriptExhausted); }
  // A fresh transaction on `script`, left waiting for the key after it; what it
  // showed and sounded is all that was recorded.
  void run_script(const std::string& script) {
    start();
    // Clearing comes after start() and before the keys, so beeps() and the searches of recorded
    // frames see this script alone even when a test runs several.
    keys.frames.clear();
    keys.bells = 0;
    keys.type(script);
    run_until_waiting();
  }

  TALLY_STRUCT tally_after() {
    // The handles are closed for good here, as in the two helpers below, so the command cannot
    // simply be run again after a look at the results.
    close_all_files();
    return read_records<TALLY_STRUCT>("tally").at(0);
  }
  static std::vector<CUST_STRUCT> customers_after() {
    close_all_files();
    return read_records<CUST_STRUCT>("cust");
  }
  static std::vector<VIDEO_STRUCT> tapes_after() {
    close_all_files();
    return read_records<VIDEO_STRUCT>("tapes");
  }

  // Trailing blanks are dropped, so row() shows neither a blank left after a prompt nor where the
  // cursor waits; at() and the cursor checks do that.
  static std::string row(int y) { return rtrim(text_at(sx(1), sy(y), kAreaWidth)); }
  static std::string at(int x, int y, int length) { return text_at(sx(x), sy(y), length); }
  static int fore(int x, int y) { return fore_at(sx(x), sy(y)); }
  bool shown(int x, int y, const std::string& text) const { return was_shown_at(sx(x), sy(y), text); }
  // Whether a frame showed `text` at screen (x, y) in `color` on `background`.
  bool shown_in(int x, int y, const std::string& text, int color, int background) const {
    for (const Frame& f : keys.frames) {
      bool match = true;
      for (size_t i = 0; i < text.size() && match; ++i) {
        const Cell& c = f.cells[y - 1][x - 1 + static_cast<int>(i)];
        match = c.ch == static_cast<unsigned char>(text[i]) && (c.attr & 15) == color && (c.attr >> 4) == background;
      }
      if (match) return true;
    }
    return false;
  }
  bool message(const std::string& text) const { return message_window_was_shown(keys, text); }

  StoreRecords store;
  SETUP_STRUCT setup{};
  TALLY_STRUCT day{};
  // Fixed in SetUp, while the clock of keys moves on by a second at each pause. In a test with
  // many cases a tape is therefore out a few seconds longer than its case says, which the boundary
  // cases must allow for.
  int32_t now = 0;
  Files before;
};

// ---------------------------------------------------------------------------------
// The screen

TEST_F(ReturnTest, TheScreenShowsEachLineItsDaysTheTotalAndTheQuestion) {
  // The tape out for 50 hours counts 2 days and costs 3.00, the one out for 30 hours counts 1 day
  // and costs 1.50, together 4.50. The rows follow the number of lines m: the total stands in row
  // m + 4 and the question in row m + 6, here 6 and 8.
  rent_tape(store, 1, 1, now - 50 * kHour);
  rent_tape(store, 1, 2, now - 30 * kHour);
  start();
  keys.type("1\r2\r\r");
  run_until_waiting();

  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "1. Enter Tape Number : 1     ROCKY                           (2 days)");
  EXPECT_EQ(row(3), "2. Enter Tape Number : 2     SHOLAY                          (1 day)");
  // The empty entry of line 3 clears the hint below it and ends the list.
  EXPECT_EQ(row(4), "3. Enter Tape Number :");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(row(6), "Total Late Fees: $4.50");
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(row(8), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(row(9), "");
  // The entry starts at column 24 and the name field at 29 with a blank of its own, which leaves
  // five columns for the digits of a tape number.
  EXPECT_EQ(at(29, 2, 6), " ROCKY");
  EXPECT_EQ(at(62, 2, 8), "(2 days)");
  for (int y : {2, 3, 6, 8}) {
    EXPECT_EQ(fore(1, y), 2) << y;
    EXPECT_EQ(back_at(sx(1), sy(y)), 1) << y;
  }
  EXPECT_EQ(fore(30, 2), 2);
  EXPECT_EQ(fore(62, 2), 2);
  // Waiting for the answer just after the question.
  EXPECT_EQ(console.cursor_x, sx(37));
  EXPECT_EQ(console.cursor_y, sy(8));
  // "(2 days)" beeps; "(1 day)" does not.
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(files_after(), before);
}

TEST_F(ReturnTest, FromTheSecondLineTheHintToEndStandsBelowInWhite) {
  rent_tape(store, 1, 1, now - kHour);
  start();
  keys.type("1\r");
  run_until_waiting();
  EXPECT_EQ(row(3), "2. Enter Tape Number :");
  EXPECT_EQ(row(4), "         < Depress <ENTER> to end transaction >");
  EXPECT_EQ(fore(10, 4), 15);
  EXPECT_EQ(back_at(sx(10), sy(4)), 1);
  EXPECT_EQ(fore(1, 3), 2);
  EXPECT_EQ(console.cursor_x, sx(kEntryX));
  EXPECT_EQ(console.cursor_y, sy(3));
}

TEST_F(ReturnTest, TheFirstLineShowsNoHint) {
  start();
  run_until_waiting();
  EXPECT_EQ(row(2), "1. Enter Tape Number :");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(console.cursor_x, sx(kEntryX));
  EXPECT_EQ(console.cursor_y, sy(2));
}

TEST_F(ReturnTest, NineLinesEndTheListByThemselves) {
  // Five tapes for each customer fill exactly one link of five slots, so the chains stay short and
  // the test is about the lines alone.
  for (uint16_t t = 1; t <= 10; ++t) rent_tape(store, t <= 5 ? 1 : 2, t, now - kHour);
  const std::string nine = "1\r2\r3\r4\r5\r6\r7\r8\r9\r";
  run_script(nine);
  EXPECT_EQ(row(10), "9. Enter Tape Number : 9     GUIDE                           (1 day)");
  // The hint of the last line stays; the list has ended all the same.
  EXPECT_EQ(row(11), "         < Depress <ENTER> to end transaction >");
  EXPECT_EQ(row(13), "Total Late Fees: $0.00");
  EXPECT_EQ(row(15), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(console.cursor_y, sy(15));
  // The tenth tape takes a transaction of its own.
  start();
  // No empty entry stands between the ninth tape and the "Y": after nine lines the next key
  // already answers the question.
  keys.type(nine + "Y");
  run();
  // The unary plus hands the macro a promoted value instead of a reference to the record's field.
  // The same is done wherever a field of a record is compared.
  EXPECT_EQ(+tapes_after().at(9).status, kRented);
  // start() writes the files from store again, so the nine returns have to be repeated in it;
  // otherwise the tenth tape would be entered with the other nine still out.
  store = returned(store, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  start();
  keys.type("10\r\rY");
  run();
  EXPECT_EQ(+tapes_after().at(9).status, kInStore);
  EXPECT_STORE_SOUND();
}

// ---------------------------------------------------------------------------------
// Days out and late fees

TEST_F(ReturnTest, DaysOutAndTheLateFeeAtTheDayBoundaries) {
  // The fee counts whole periods of 24 hours, so 47 hours are 1 day and cost 1.50, while 48 hours
  // are 2 days and cost 3.00. The days shown never fall below 1: after 23 hours the line reads "(1
  // day)" and the fee is still 0. A rental dated in the future counts as no time at all, and the
  // beep starts at 2 days.
  const struct {
    const char* what;
    int32_t out_for;
    const char* days;
    float fee;
    int beeps;
  } cases[] = {
      {"23 hours", 23 * kHour, "(1 day)", 0.0f, 0},
      {"exactly 24 hours", kDay, "(1 day)", 1.5f, 0},
      {"30 hours", 30 * kHour, "(1 day)", 1.5f, 0},
      {"47 hours", 47 * kHour, "(1 day)", 1.5f, 0},
      {"exactly 48 hours", 2 * kDay, "(2 days)", 3.0f, 1},
      {"50 hours", 50 * kHour, "(2 days)", 3.0f, 1},
      {"ten days", 10 * kDay + kHour, "(10 days)", 15.0f, 1},
      {"rented in the future", -5 * kHour, "(1 day)", 0.0f, 0},
      {"rented days in the future", -3 * kDay, "(1 day)", 0.0f, 0},
  };
  const StoreRecords fresh = store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the fresh copy tape 4 would still be marked as rented by the case before, and its
    // customer would have one more tape out each time.
    store = fresh;
    keys.frames.clear();
    keys.bells = 0;
    rent_tape(store, 1, 4, now - c.out_for);
    start();
    keys.type("4\r\rY");
    run();
    // One character more than the text is compared, so that a longer remnant right behind the
    // bracket would be noticed.
    EXPECT_EQ(at(62, 2, static_cast<int>(std::strlen(c.days)) + 1), std::string(c.days) + " ");
    char total[32];
    std::snprintf(total, sizeof total, "Total Late Fees: $%.2f", static_cast<double>(c.fee));
    EXPECT_EQ(row(5), total);
    EXPECT_EQ(beeps(), c.beeps);
    TALLY_STRUCT t = tally_after();
    EXPECT_EQ(+t.tapes_returned, 2);
    EXPECT_FLOAT_EQ(+t.total_late_fees, 0.5f + c.fee);
    EXPECT_EQ(+t.tapes_rented, 4);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(ReturnTest, TheTotalAddsEveryLineAndChargesMembersToo) {
  store.customer(2).member = kMemberMark;
  // With 0.75 a day the lines cost 3 * 0.75 = 2.25, 2 * 0.75 = 1.50 and nothing for 20 hours,
  // which makes 3.75. The member's 1.50 is part of it, so leaving members out would show 2.25.
  setup.late_fee = 0.75f;
  rent_tape(store, 1, 1, now - 3 * kDay);    // 3 days
  rent_tape(store, 2, 2, now - 2 * kDay);    // 2 days, a member's
  rent_tape(store, 1, 3, now - 20 * kHour);  // none
  start();
  keys.type("1\r2\r3\r\rY");
  run();
  EXPECT_EQ(row(7), "Total Late Fees: $3.75");
  TALLY_STRUCT t = tally_after();
  EXPECT_EQ(+t.tapes_returned, 4);
  EXPECT_FLOAT_EQ(+t.total_late_fees, 0.5f + 3.75f);
  EXPECT_STORE_SOUND();
}

// Keys of a clerk who waits: before the key at `index` (0 the first) is read, the
// clock moves on by `seconds`.
class WaitingKeys : public HeadlessBackend {
 public:
  WaitingKeys(std::time_t start, size_t index, int seconds)
      : HeadlessBackend(start), index_(index), seconds_(seconds) {}
  int read_key() override {
    // The clock moves before the key is handed over, so all that the command does with this key
    // already happens at the new time.
    if (read_++ == index_) set_time(now() + seconds_);
    return HeadlessBackend::read_key();
  }

 private:
  size_t index_;
  int seconds_;
  size_t read_ = 0;
};

TEST_F(ReturnTest, WaitingAtTheQuestionAcrossMidnightChargesByTheNewDate) {
  // 2026-01-10 23:59:30; the tape went out at 00:00:00 that day.
  const std::time_t late_evening = kNoon + 12 * kHour - 30;
  const int32_t rented = static_cast<int32_t>(kNoon - 12 * kHour);
  rent_tape(store, 1, 1, rented);
  day.date_time = static_cast<int32_t>(kNoon - 4 * kHour);
  start();
  // The clerk waits a minute before the fourth key, a wrong answer.
  WaitingKeys clerk(late_evening, 3, 60);
  set_backend(&clerk);
  clerk.type("1\r\rQY");
  EXPECT_NO_THROW(return_video());
  EXPECT_EQ(clerk.keys_left(), 0u);
  // The clerk is local to this test, so the fixture's backend has to be in place again before it
  // goes out of scope.
  set_backend(&keys);

  // The fixture's shown_in() looks through keys.frames, but these frames were recorded by the
  // clerk, so they are searched by hand. The text "Total Late Fees: $0.00" is 22 characters long.
  bool shown_before_midnight = false;
  for (const Frame& f : clerk.frames) {
    std::string s;
    for (int i = 0; i < 22; ++i) s += static_cast<char>(f.cells[sy(5) - 1][sx(1) - 1 + i].ch);
    if (s == "Total Late Fees: $0.00") shown_before_midnight = true;
  }
  EXPECT_TRUE(shown_before_midnight);
  EXPECT_EQ(row(5), "Total Late Fees: $1.50");
  // The days beside the line stay as first shown.
  EXPECT_EQ(at(62, 2, 8), "(1 day) ");
  // A new day: the day record starts afresh, dated when the fee was last reckoned.
  TALLY_STRUCT t = tally_after();
  std::tm date = broken_down(t.date_time);
  EXPECT_EQ(date.tm_mday, 11);
  EXPECT_EQ(date.tm_mon, 0);
  // The 4 rentals, the 6.00 of fees and the earlier return belong to the day before and must be
  // gone; only this tape and its 1.50 remain.
  EXPECT_EQ(+t.tapes_rented, 0);
  EXPECT_FLOAT_EQ(+t.total_rental_fees, 0.0f);
  EXPECT_EQ(+t.tapes_returned, 1);
  EXPECT_FLOAT_EQ(+t.total_late_fees, 1.5f);
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, TheQuestionPausesASecondAndAWrongAnswerBeeps) {
  rent_tape(store, 1, 1, now - kHour);
  start();
  keys.type("1\r\rQ");
  run_until_waiting();
  // One second of pause after the question, then the wrong key's beep.
  EXPECT_EQ(beeps(), 1);
  // The clock has moved by one second in all, although the question is waiting for its second
  // answer: asking again adds no pause.
  EXPECT_EQ(keys.now(), kNoon + 1);
  EXPECT_EQ(row(7), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(console.cursor_x, sx(37));
  EXPECT_EQ(files_after(), before);
}

// ---------------------------------------------------------------------------------
// Members beyond their days

TEST_F(ReturnTest, AMemberPastTheAllowedDaysOfTheVideoTypeIsToldAndCounted) {
  // The limit itself is still allowed: with 3 days allowed, day 3 gives no notice and day 4 gives
  // one. A limit of 0 is a real limit, exceeded on day 1, whereas the stored type 12 has no limit,
  // so even 30 days pass without a notice.
  const struct {
    int rating;
    int16_t allowed;
    int days;
    uint16_t counter;
    const char* notice;  // nullptr: none
  } cases[] = {
      {1, 3, 3, 10, nullptr},
      {1, 3, 4, 10, "Exceeded 3 days limit for ROCKY(IND)"},
      {1, 3, 5, 10, "Exceeded 3 days limit for ROCKY(IND)"},
      {0, 2, 2, 10, nullptr},
      {0, 2, 3, 10, "Exceeded 2 days limit for ROCKY(SONGS)"},
      {7, 4, 4, 10, nullptr},
      {7, 4, 5, 10, "Exceeded 4 days limit for ROCKY(NO_RATING)"},
      {9, 5, 5, 10, nullptr},
      {9, 5, 6, 10, "Exceeded 5 days limit for ROCKY(KAN)"},
      {4, 0, 1, 10, "Exceeded 0 days limit for ROCKY(BUNGL)"},
      // The count stops at its largest value rather than starting again at 0.
      {1, 3, 4, UINT16_MAX, "Exceeded 3 days limit for ROCKY(IND)"},
      // A stored value that is no video type has no allowed days.
      {12, 0, 30, 10, nullptr},
  };
  const StoreRecords fresh = store;
  const SETUP_STRUCT plain = setup;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rating) + ", " + std::to_string(c.days) + " days");
    store = fresh;
    setup = plain;
    if (is_video_type(c.rating)) set_allowed_days(setup, c.rating, c.allowed);
    keys.frames.clear();
    keys.bells = 0;
    store.customer(1).member = kMemberMark;
    store.tape(1).rating = static_cast<uint8_t>(c.rating);
    // The extra hour keeps the tape clear of the day boundary: 4 days and 1 hour are 4 whole days,
    // whatever seconds the pauses add.
    rent_tape(store, 1, 1, now - c.days * kDay - kHour);
    // Set after rent_tape, which counts the rental in the customer's record and would otherwise
    // change the value that the case starts from.
    store.customer(1).counter = c.counter;
    start();
    keys.type("1\r\rY");
    run();
    // Two things can beep here: the days beside the line when there are more than one, and the
    // notice. One day against a limit of 0 therefore gives one beep, 4 days against 3 give two.
    const int day_beeps = c.days > 1 ? 1 : 0;
    CUST_STRUCT cust = customers_after().at(0);
    if (c.notice != nullptr) {
      EXPECT_TRUE(shown_in(5, 19, c.notice, 14, 2));
      // The title is centred between the window's edges: its 8 characters leave 74 - 3 - 8 = 63
      // columns, half of that is 31, and it starts at column 34.
      EXPECT_TRUE(was_shown_at(3 + (74 - 3 - 8) / 2, 18, " Member "));
      EXPECT_TRUE(was_shown_at(3, 25, std::string(28, ' ') + "<ESC> to go Back" + std::string(33, ' ')));
      EXPECT_EQ(beeps(), day_beeps + 1);
      EXPECT_EQ(+cust.counter, c.counter == UINT16_MAX ? UINT16_MAX : c.counter + 1);
    } else {
      EXPECT_FALSE(was_shown_at(5, 19, "Exceeded"));
      EXPECT_EQ(beeps(), day_beeps);
      EXPECT_EQ(+cust.counter, c.counter);
    }
    // The window closes by itself and the return window shows again.
    EXPECT_NE(text_at(5, 19, 8), "Exceeded");
    // Members pay the late fee as anybody does.
    TALLY_STRUCT t = tally_after();
    EXPECT_FLOAT_EQ(+t.total_late_fees, 0.5f + static_cast<float>(c.days) * kLateFee);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(ReturnTest, ANonMemberPastTheAllowedDaysIsNotCounted) {
  setup.ind_late = 3;
  rent_tape(store, 1, 1, now - 6 * kDay);
  start();
  keys.type("1\r\rY");
  run();
  EXPECT_FALSE(was_shown_at(5, 19, "Exceeded"));
  // The counter stands at 1 from the rental itself; the six days, past the limit set above, must
  // not make it 2.
  EXPECT_EQ(+customers_after().at(0).counter, 1);
  EXPECT_STORE_SOUND();
}

// ---------------------------------------------------------------------------------
// Renters

TEST_F(ReturnTest, OnlyLineOnesRenterIsAskedToSettleAnUnpaidTransaction) {
  const struct {
    const char* what;
    const char* lines;
    uint16_t smith_paid, jones_paid;  // before
    uint16_t smith_member;
    const char* answer;  // to the note; nullptr: no note
    uint16_t smith_after, jones_after;
  } cases[] = {
      {"line 1's renter pays", "1\r3\r2\r\r", 1, 1, 0, "Y", 0, 1},
      {"line 1's renter does not", "1\r3\r2\r\r", 1, 1, 0, "X", 1, 1},
      {"only a later line's renter owes", "3\r1\r\r", 1, 0, 0, nullptr, 1, 0},
      {"line 1's renter is settled", "1\r3\r\r", 0, 1, 0, nullptr, 0, 1},
      {"a member is not asked", "1\r3\r\r", 1, 1, kMemberMark, nullptr, 1, 1},
  };
  const StoreRecords fresh = store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store = fresh;
    // Frames left from an earlier case would make the search for the note succeed in a case that
    // must not show it.
    keys.frames.clear();
    rent_tape(store, 1, 1, now - kHour);
    rent_tape(store, 1, 2, now - kHour);
    rent_tape(store, 1, 4, now - kHour);
    rent_tape(store, 2, 3, now - kHour);
    store.customer(1).paid = c.smith_paid;
    store.customer(2).paid = c.jones_paid;
    store.customer(1).member = c.smith_member;
    start();
    keys.type(c.lines).type("Y");
    // The answer to the note comes after the "Y" to the question, because the note appears only
    // once the lines are confirmed.
    if (c.answer != nullptr) keys.type(c.answer);
    run();
    // The lines to be returned: one per entry before the empty one.
    const int m = static_cast<int>(std::count(c.lines, c.lines + std::strlen(c.lines), '\r')) - 1;
    const bool noted = was_shown_at(5, m + 7, "Not Paid for PREVIOUS transaction");
    EXPECT_EQ(noted, c.answer != nullptr);
    if (c.answer != nullptr) {
      EXPECT_TRUE(shown_in(5, m + 7, "Not Paid for PREVIOUS transaction", 1, 2));
      EXPECT_TRUE(shown_in(5, m + 8, "Press 'Y' for paid or any key to continue", 15, 2));
      EXPECT_TRUE(was_shown_at(3 + (50 - 3 - 6) / 2, m + 6, " Note "));
      EXPECT_TRUE(was_shown_at(3, 25, std::string(33, ' ') + "Press any key" + std::string(30, ' ')));
    }
    std::vector<CUST_STRUCT> after = customers_after();
    EXPECT_EQ(+after.at(0).paid, c.smith_after);
    EXPECT_EQ(+after.at(1).paid, c.jones_after);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(ReturnTest, TapesOfTwoRentersEachUpdateTheirOwnAndTheSameRenterTwiceDropsByTwo) {
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  rent_tape(store, 1, 4, now - kHour);
  rent_tape(store, 2, 3, now - kHour);
  rent_tape(store, 2, 5, now - kHour);
  start();
  keys.type("1\r3\r2\r\rY");
  run();
  EXPECT_EQ(files_after().at("cust"), bytes_of(returned(store, {1, 3, 2}).customers));
  std::vector<CUST_STRUCT> after = customers_after();
  EXPECT_EQ(+after.at(0).current_tapes, 1);
  EXPECT_EQ(+after.at(1).current_tapes, 1);
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  for (int t : {1, 2, 3}) {
    EXPECT_EQ(+tapes.at(t - 1).status, kInStore) << t;
    EXPECT_EQ(+tapes.at(t - 1).cust_number, 0) << t;
  }
  // The tape forgets its current renter, checked as 0 above, but keeps the last one, so the two
  // fields must not be cleared together.
  EXPECT_EQ(+tapes.at(0).last_rented_to, 1);
  EXPECT_EQ(+tapes.at(2).last_rented_to, 2);
  // Date and count of rentals stay.
  EXPECT_EQ(+tapes.at(0).date_rented, now - kHour);
  EXPECT_EQ(+tapes.at(0).times_rented, 1);
  EXPECT_EQ(files_after().at("tapes"), bytes_of(returned(store, {1, 3, 2}).tapes));
  EXPECT_EQ(files_after().at("rental"), bytes_of(returned(store, {1, 3, 2}).rental));
  EXPECT_EQ(+tally_after().tapes_returned, 4);
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, ChainsPastFiveTapesLoseEachTapeAndTheLastFreesEveryLink) {
  // A link holds five tapes, so seven need two links, and Jones's tape 8 goes into the third
  // record. Tapes 2 and 6 start out in different links, so this return has to search beyond the
  // first one.
  for (uint16_t t = 1; t <= 7; ++t) rent_tape(store, 1, t, now - kHour);
  rent_tape(store, 2, 8, now - kHour);
  ASSERT_EQ(chain_of(store, 1).size(), 2u);
  start();
  keys.type("2\r6\r\rY");
  run();
  StoreRecords expected = returned(store, {2, 6});
  EXPECT_EQ(files_after().at("rental"), bytes_of(expected.rental));
  EXPECT_EQ(+customers_after().at(0).current_tapes, 5);
  EXPECT_STORE_SOUND();

  store = expected;
  start();
  keys.type("1\r3\r4\r5\r7\r\rY");
  run();
  close_all_files();
  std::vector<RENTED_STRUCT> rental = read_records<RENTED_STRUCT>("rental");
  // Freed links stay in the file as empty records with customer number 0. The file must not
  // shrink, because Jones's link is found by its position as record 3.
  ASSERT_EQ(rental.size(), 3u);
  for (int link : {0, 1}) {
    EXPECT_EQ(+rental[link].cust_number, 0) << link;
    EXPECT_EQ(+rental[link].index_to_next, 0) << link;
  }
  EXPECT_EQ(+rental[2].cust_number, 2);
  EXPECT_EQ(+rental[2].tape_out[0], 8);
  EXPECT_EQ(+customers_after().at(0).current_tapes, 0);
  EXPECT_STORE_SOUND();

  // The customer's next rental starts a new chain in the lowest free record, holding
  // nothing of the old one.
  CUST_STRUCT smith = customers_after().at(0);
  // customers_after() has closed the files, and the chain functions work on the open handles.
  open_store_files();
  ASSERT_EQ(add_tape_to_chain(smith, 9), ChainResult::ok);
  EXPECT_EQ(+smith.index_into_rented, 1);
  std::vector<uint16_t> tapes;
  ASSERT_EQ(chain_tapes(smith.index_into_rented, tapes), ChainResult::ok);
  EXPECT_EQ(tapes, std::vector<uint16_t>{9});
}

TEST_F(ReturnTest, ReleasingALongChainFreesEveryLink) {
  // The six copies become tapes 11 to 16. Sixteen tapes fill three links of five and put one tape
  // in a fourth.
  for (int i = 0; i < 6; ++i) add_tape_record(store, "COPY " + std::to_string(i));
  for (uint16_t t = 1; t <= 16; ++t) rent_tape(store, 1, t, now - kHour);
  ASSERT_EQ(chain_of(store, 1).size(), 4u);
  start();
  keys.type("1\r2\r3\r4\r5\r6\r7\r8\r9\rY");
  run();
  EXPECT_STORE_SOUND();
  // Reopened by hand rather than through start(), which would write the sixteen rentals back and
  // undo the first transaction.
  open_store_files();
  setup_fp = file_open("setup", "r+b");
  tally_fp = file_open("tally", "r+b");
  keys.type("10\r11\r12\r13\r14\r15\r16\r\rY");
  run();
  close_all_files();
  for (const RENTED_STRUCT& link : read_records<RENTED_STRUCT>("rental")) {
    EXPECT_EQ(+link.cust_number, 0);
    EXPECT_EQ(+link.index_to_next, 0);
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(+link.tape_out[slot], 0);
  }
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, ALateTapeComesBackLikeARentedOne) {
  rent_tape(store, 1, 1, now - 3 * kDay);
  rent_tape(store, 2, 3, now - 3 * kDay);
  rent_tape(store, 2, 2, now - kHour);
  store.tape(1).status = kLate;
  store.tape(3).status = kLate;
  start();
  // Tape 1 on the first line; tape 3 put in place of tape 2 by a correction.
  keys.type("1\r2\r\rN2").type("3\rY");
  run();
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  EXPECT_EQ(+tapes.at(0).status, kInStore);
  EXPECT_EQ(+tapes.at(2).status, kInStore);
  EXPECT_EQ(+tapes.at(1).status, kRented);
  EXPECT_EQ(+tally_after().tapes_returned, 3);
  EXPECT_FLOAT_EQ(+tally_after().total_late_fees, 0.5f + 6 * kLateFee);
  EXPECT_STORE_SOUND();
}

// Counts and links a return cannot trust are left alone: a renter with no tapes
// counted out, or more than any chain holds, has no chain to change; a renter number
// naming no customer has no record to change; the tape still comes back.
TEST_F(ReturnTest, ATapeWhoseRenterRecordCannotBeTrustedStillComesBack) {
  struct Case {
    const char* what;
    std::function<void(StoreRecords&)> damage;
  };
  const std::vector<Case> cases = {
      {"renter has no tapes counted out, an old head now another's",
       [](StoreRecords& s) {
         s.tape(5).status = kRented;
         s.tape(5).cust_number = 1;
       }},
      {"renter counts more tapes out than any chain holds",
       [](StoreRecords& s) {
         s.tape(5).status = kRented;
         s.tape(5).cust_number = 1;
         s.customer(1).current_tapes = 200;
       }},
      {"renter number 0",
       [](StoreRecords& s) {
         s.tape(5).status = kRented;
         s.tape(5).cust_number = 0;
       }},
      {"renter past the end of the customers",
       [](StoreRecords& s) {
         s.tape(5).status = kLate;
         s.tape(5).cust_number = 99;
       }},
  };
  // Smith's returned chain left `index_into_rented` at record 1, which Jones took.
  rent_tape(store, 1, 1, now - kHour);
  return_tape(store, 1);
  rent_tape(store, 2, 2, now - kHour);
  // Both customers now name record 1, but its link is Jones's. Following Smith's old index would
  // change a chain that is not his, which the comparison of "rental" below would show.
  ASSERT_EQ(+store.customer(1).index_into_rented, 1);
  ASSERT_EQ(+store.customer(2).index_into_rented, 1);
  const StoreRecords fresh = store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = fresh;
    c.damage(store);
    start();
    keys.type("5\r\rY");
    run();
    EXPECT_FALSE(message(program->fatal_message));
    Files after = files_after();
    EXPECT_EQ(after.at("rental"), before.at("rental"));
    std::vector<CUST_STRUCT> customers = customers_after();
    // In the case that starts with 200 tapes counted out the number is not merely left alone: it
    // must end at 0, as in the other cases.
    EXPECT_EQ(+customers.at(0).current_tapes, 0);
    EXPECT_EQ(+customers.at(1).current_tapes, 1);
    std::vector<VIDEO_STRUCT> tapes = tapes_after();
    EXPECT_EQ(+tapes.at(4).status, kInStore);
    EXPECT_EQ(+tapes.at(4).cust_number, 0);
    EXPECT_EQ(+tally_after().tapes_returned, 2);
    EXPECT_STORE_SOUND();
  }
}

// A record whose own number field is damaged is still written back where it was read,
// never at record 0.
TEST_F(ReturnTest, RecordsAreWrittenBackWhereTheyWereRead) {
  // Tape 2 keeps the customer's chain in use, so this return has to rewrite the customer and the
  // link instead of releasing the chain.
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  store.tape(1).number = 0;
  store.customer(1).number = 0;
  start();
  keys.type("1\r\rY");
  run();
  EXPECT_FALSE(message(program->fatal_message));
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  // The numbers of records are checked too, since a write at a wrong position could also lengthen
  // a file.
  ASSERT_EQ(tapes.size(), 10u);
  EXPECT_EQ(+tapes.at(0).status, kInStore);
  std::vector<CUST_STRUCT> customers = customers_after();
  ASSERT_EQ(customers.size(), 2u);
  EXPECT_EQ(+customers.at(0).current_tapes, 1);
  EXPECT_EQ(files_after().at("rental"), bytes_of(returned(store, {1}).rental));
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, ADeletedRentersCountAndChainAreKeptRight) {
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  // Being deleted must not exempt the customer from the update: his count falls and his link is
  // freed, while the comparison of whole files also proves that he stays marked as deleted.
  store.customer(1).status = kCustDeleted;
  start();
  keys.type("1\r2\r\rY");
  run();
  EXPECT_EQ(files_after().at("cust"), bytes_of(returned(store, {1, 2}).customers));
  EXPECT_EQ(files_after().at("rental"), bytes_of(returned(store, {1, 2}).rental));
  EXPECT_STORE_SOUND();
}

// ---------------------------------------------------------------------------------
// Corrections

TEST_F(ReturnTest, TheLinePromptAsksBelowTheQuestionWithEcho) {
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  // The line number is a single key without Enter. With two lines the prompt stands in row 9, just
  // below the question, and its 44 characters and a blank put the cursor at column 46.
  run_script("1\r2\r\rN");
  EXPECT_EQ(row(8), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(row(9), "Type the number of the line to be corrected:");
  EXPECT_EQ(fore(1, 9), 2);
  EXPECT_EQ(console.cursor_x, sx(46));
  EXPECT_EQ(console.cursor_y, sy(9));
  // A number past the lines is echoed, beeps and is asked again.
  run_script("1\r2\r\rN3");
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(shown(46, 9, "3"));
  EXPECT_EQ(row(9), "Type the number of the line to be corrected:");
  EXPECT_EQ(console.cursor_x, sx(46));
  // A good one is echoed, the prompt cleared and the line's entry cleared for a new one.
  run_script("1\r2\r\rN2");
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(row(3), "2. Enter Tape Number :");
  EXPECT_EQ(console.cursor_x, sx(kEntryX));
  EXPECT_EQ(console.cursor_y, sy(3));
  EXPECT_EQ(files_after(), before);
}

TEST_F(ReturnTest, ACorrectionShowsTheNewTapeAndTheTotalButNotItsDays) {
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  rent_tape(store, 2, 3, now - 50 * kHour);
  // After "N" the 2 is the line and the 3 the tape, not the number 23. Tape 3 has been out for 50
  // hours, so the total becomes 3.00, but the days are shown only for lines entered the first
  // time.
  run_script("1\r2\r\rN23\r");
  EXPECT_EQ(row(3), "2. Enter Tape Number : 3     DEEWAR");
  EXPECT_EQ(row(2), "1. Enter Tape Number : 1     ROCKY                           (1 day)");
  EXPECT_EQ(row(6), "Total Late Fees: $3.00");
  EXPECT_EQ(row(8), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(console.cursor_x, sx(37));
  EXPECT_EQ(console.cursor_y, sy(8));
  start();
  keys.type("1\r2\r\rN23\rY");
  run();
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  EXPECT_EQ(+tapes.at(0).status, kInStore);
  // The tape that was replaced is no longer part of the transaction and must stay with its
  // customer.
  EXPECT_EQ(+tapes.at(1).status, kRented);
  EXPECT_EQ(+tapes.at(2).status, kInStore);
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, CancellingLinesButNeverTheLastOneToBeReturned) {
  rent_tape(store, 1, 1, now - 2 * kDay);
  rent_tape(store, 1, 2, now - 3 * kDay);
  const std::string cancel_two = "1\r2\r\rN2\r";
  // Line 2 cancelled: its entry cleared and its fee out of the total.
  run_script(cancel_two);
  EXPECT_EQ(row(3), "2. Enter Tape Number :");
  EXPECT_EQ(row(6), "Total Late Fees: $3.00");
  EXPECT_EQ(console.cursor_x, sx(37));
  EXPECT_EQ(console.cursor_y, sy(8));
  // One line left to be returned: the line prompt stands one row higher, in the
  // question's row.
  run_script(cancel_two + "N");
  // The question keeps its place by the lines entered, row 8 for two, but this prompt goes by the
  // lines still to be returned: with one left it moves from row 9 to row 8 and overwrites the
  // question.
  EXPECT_EQ(row(8), "Type the number of the line to be corrected:");
  EXPECT_EQ(row(9), "");
  // Cancelling line 1 too is refused with a beep and the line asked again.
  run_script(cancel_two + "N1\r");
  EXPECT_EQ(beeps(), 3);  // the days of both lines, then the refusal
  EXPECT_EQ(console.cursor_x, sx(kEntryX));
  EXPECT_EQ(console.cursor_y, sy(2));
  // The tape again; an empty entry at the cancelled line leaves it cancelled.
  run_script(cancel_two + "N1\r1\rN2\r");
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(row(6), "Total Late Fees: $3.00");
  start();
  keys.type(cancel_two + "N1\r1\rN2\rY");
  run();
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  EXPECT_EQ(+tapes.at(0).status, kInStore);
  EXPECT_EQ(+tapes.at(1).status, kRented);
  TALLY_STRUCT t = tally_after();
  EXPECT_EQ(+t.tapes_returned, 2);
  EXPECT_FLOAT_EQ(+t.total_late_fees, 0.5f + 3.0f);
  EXPECT_EQ(+customers_after().at(0).current_tapes, 1);
  EXPECT_STORE_SOUND();
}

TEST_F(ReturnTest, ACancelledLineCountsAgainOnceATapeIsEntered) {
  rent_tape(store, 1, 1, now - kHour);
  rent_tape(store, 1, 2, now - kHour);
  rent_tape(store, 2, 3, now - kHour);
  start();
  keys.type("1\r2\r\rN2\rN2").type("3\rY");
  run();
  std::vector<VIDEO_STRUCT> tapes = tapes_after();
  EXPECT_EQ(+tapes.at(1).status, kRented);
  EXPECT_EQ(+tapes.at(2).status, kInStore);
  EXPECT_EQ(+tally_after().tapes_returned, 3);
  EXPECT_STORE_SOUND();
}

// ---------------------------------------------------------------------------------
// Bad input

class ReturnInputTest : public ReturnTest {
 protected:
  void SetUp() override {
    ReturnTest::SetUp();
    // The copies bring the file to 25 tapes, so that 25 is the last valid number and 26 the first
    // past the end. Tapes 3 and 25 belong to Jones, 1 and 2 to Smith.
    for (int t = 11; t <= 25; ++t) add_tape_record(store, "COPY " + std::to_string(t));
    rent_tape(store, 1, 1, now - kHour);
    rent_tape(store, 1, 2, now - kHour);
    rent_tape(store, 2, 3, now - kHour);
    rent_tape(store, 2, 25, now - kHour);
    store.tape(3).status = kLate;
    store.tape(4).status = kDeleted;  // 5 is in store
  }
};

// More than a signed 64-bit integer holds, so no conversion into one can give the number as typed.
const std::string kTwentyDigits = "12345678901234567890";

TEST_F(ReturnInputTest, AnEntryNamingNoRentedTapeIsRefusedAtTheLine) {
  // Cut to 16 bits, 65537 would be 1, a tape that is rented, and 65536 would be 0. Both have to be
  // refused for their size before they can name another tape.
  const struct {
    std::string entry;
    const char* notice;
  } cases[] = {
      {"", " Invalid Number"},
      {"0", " Invalid Number"},
      {"05", " Invalid Number"},
      {"12A", " Invalid Number"},
      {"65537", " Invalid Number"},
      {"65536", " Invalid Number"},
      {"-1", " Invalid Number"},
      {"ABC", " Invalid Number"},
      {kTwentyDigits, " Invalid Number"},
      {"26", " Invalid Number"},     // past the last tape
      {"4", " Videotape Is Not Currently Rented"},  // deleted
      {"5", " Videotape Is Not Currently Rented"},  // in store
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.entry + "\"");
    keys.frames.clear();
    keys.bells = 0;
    start();
    keys.type(c.entry).type("\r");
    run_until_waiting();
    // The notice is written over the entry itself, so it has to be looked for in the recorded
    // frames; by now the line has been cleared for the next try.
    EXPECT_TRUE(shown(kEntryX, 1 + 1, c.notice));
    EXPECT_EQ(beeps(), 1);
    EXPECT_FALSE(message(program->fatal_message));
    // Cleared and asked again at the same line.
    EXPECT_EQ(row(2), "1. Enter Tape Number :");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(console.cursor_x, sx(kEntryX));
    EXPECT_EQ(console.cursor_y, sy(2));
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(ReturnInputTest, TheNoticeStaysASecondInTheWindowsColours) {
  start();
  keys.type("5\r");
  run_until_waiting();
  EXPECT_EQ(keys.now(), kNoon + 1);
  EXPECT_TRUE(shown_in(sx(kEntryX), sy(2), " Videotape Is Not Currently Rented", 2, 1));
}

TEST_F(ReturnInputTest, AnEntryNamingARentedOrLateTapeIsTaken) {
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {
      {"1", " ROCKY"},
      {"3", " DEEWAR"},  // late
      {"25A", " COPY 25"},
      {"25", " COPY 25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    keys.bells = 0;
    start();
    keys.type(c.entry).type("\r");
    run_until_waiting();
    EXPECT_EQ(at(29, 2, static_cast<int>(std::strlen(c.name))), c.name);
    EXPECT_EQ(row(3), "2. Enter Tape Number :");
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(ReturnInputTest, ATapeAlreadyOnAnEarlierLineIsRefused) {
  // Tape 1 is on the first line and tape 3 on the line just before, so the check has to go through
  // all earlier lines and not only the last.
  for (const char* again : {"1", "3"}) {
    SCOPED_TRACE(again);
    run_script(std::string("1\r3\r") + again + "\r");
    EXPECT_TRUE(shown(kEntryX, 4, " Invalid, you're already returning"));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(row(4), "3. Enter Tape Number :");
    EXPECT_EQ(console.cursor_x, sx(kEntryX));
    EXPECT_EQ(console.cursor_y, sy(4));
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(ReturnInputTest, ACorrectionRefusesWhatNamesNoRentedTapeOrOneOnAnotherLine) {
  // Two checks follow each other. What is not a number from 1 to 50000 gets the beep alone, so
  // 50001 and 65537 show no notice. The number 26 passes that check and fails only because the
  // file has 25 tapes. An empty entry is missing here because it cancels the line.
  const struct {
    std::string entry;
    const char* notice;  // nullptr: a beep alone
  } cases[] = {
      {"0", nullptr},
      {"-1", nullptr},
      {"ABC", nullptr},
      {"65537", nullptr},
      {"50001", nullptr},
      {kTwentyDigits, nullptr},
      {"26", " Invalid Videotape Number"},
      {"4", " Videotape Is Not Currently Rented"},
      {"5", " Videotape Is Not Currently Rented"},
      {"2", " Invalid, you're already returning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.entry + "\"");
    run_script("1\r2\r\rN1" + c.entry + "\r");
    EXPECT_EQ(beeps(), 1);
    if (c.notice != nullptr) {
      EXPECT_TRUE(shown(kEntryX, 2, c.notice));
    }
    EXPECT_FALSE(message(program->fatal_message));
    EXPECT_EQ(row(2), "1. Enter Tape Number :");
    EXPECT_EQ(console.cursor_x, sx(kEntryX));
    EXPECT_EQ(console.cursor_y, sy(2));
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(ReturnInputTest, ACorrectionTakesARentedOrLateTapeByItsPlainNumber) {
  // A leading zero is accepted here, so "025" is tape 25, while a first entry of "05" is refused.
  // The search for repeats must leave out the line being corrected, or its own tape 1 could not be
  // entered again.
  const struct {
    const char* entry;
    uint16_t tape;
    const char* name;
  } cases[] = {
      {"3", 3, " DEEWAR"},     // late
      {"025", 25, " COPY 25"},  // no number-entry check here
      {"1", 1, " ROCKY"},      // the line's own tape again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    start();
    keys.type("1\r2\r\rN1").type(c.entry).type("\rY");
    run();
    EXPECT_EQ(at(29, 2, static_cast<int>(std::strlen(c.name))), c.name);
    EXPECT_EQ(+tapes_after().at(c.tape - 1u).status, kInStore);
    EXPECT_EQ(+tapes_after().at(1).status, kInStore);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(ReturnTest, ATapeAboveFiftyThousandBeepsAtTheLineAndIsRefusedInACorrection) {
  while (store.tapes.size() < 50001) add_tape_record(store, "COPY");
  // One past the limit of 50000. The tape has been out for an hour only, so the beep at the line
  // comes from its number and not from its days.
  rent_tape(store, 1, 50001, now - kHour);
  run_script("50001\r\r");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(at(29, 2, 5), " COPY");
  EXPECT_EQ(console.cursor_y, sy(7));
  run_script("50001\r\rN150001\r");
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(row(2), "1. Enter Tape Number :");
  EXPECT_EQ(console.cursor_y, sy(2));
}

// ---------------------------------------------------------------------------------
// Ways out and failures

TEST_F(ReturnTest, EscOrARefusalAtEveryQuestionLeavesEveryFileAsItWas) {
  const struct {
    const char* what;
    std::string keys;
  } cases[] = {
      {"ESC at the first line", "\x1b"},
      {"ESC at the second line", "1\r\x1b"},
      {"refusals, then ESC", std::string("0\r\r05\r26\r5\r1\r1\r") + "\x1b"},
      {"ESC at the question", "1\r3\r\r\x1b"},
      {"a wrong answer, then ESC", "1\r3\r\rQ\x1b"},
      {"ESC at the line number", "1\r3\r\rN\x1b"},
      {"a wrong line number, then ESC", "1\r3\r\rN7\x1b"},
      {"ESC in the correction", "1\r3\r\rN1\x1b"},
      {"refused corrections, then ESC", std::string("1\r3\r\rN1") + "0\r26\r5\r3\r\x1b"},
      {"a cancelled line, then ESC", "1\r3\r\rN2\r\x1b"},
      {"the last line's cancel refused, then ESC", "1\r\rN1\r\x1b"},
      {"a corrected line, then ESC", "1\r3\r\rN2" "2\r\x1b"},
  };
  rent_tape(store, 1, 1, now - 3 * kDay);
  rent_tape(store, 1, 2, now - kHour);
  rent_tape(store, 2, 3, now - 3 * kDay);
  store.customer(1).paid = 1;
  store.customer(2).member = kMemberMark;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    keys.type(c.keys);
    run();
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(ReturnTest, EveryFailureShowsItsMessageAndLeavesWhatItSays) {
  // Smith has tapes 1 and 2 out in one link, Jones tape 3 in another. Lines 1 and 3
  // are returned: Smith's chain loses tape 1, Jones's last tape frees his chain.
  // Reads: 1 tape 1, 2 tape 3, 3 setup, 4 Smith, 5 Smith's link, 6 Jones, 7 Jones's
  // link, 8 the day record. Writes: 1 Smith's link, 2 Smith, 3 Jones's link, 4 Jones,
  // 5 tape 1, 6 tape 3, 7 the day record.
  rent_tape(store, 1, 1, now - 30 * kHour);
  rent_tape(store, 1, 2, now - 30 * kHour);
  rent_tape(store, 2, 3, now - 30 * kHour);
  const StoreRecords old = store;
  // Tapes 1 and 3 have both been out for 30 hours, one day each. The expected results below are
  // put together from parts of this finished state and of the old one.
  const StoreRecords done = returned(store, {1, 3});

  using Expect = std::function<void(StoreRecords&)>;
  // A link is written before its customer. If the customer's write fails, the file has lost the
  // tape from the chain while the old count still stands.
  auto smith_chain = [&](StoreRecords& s) { s.link(1) = done.rental.at(0); };
  auto smith = [&](StoreRecords& s) {
    smith_chain(s);
    s.customer(1) = done.customers.at(0);
  };
  // When Jones's chain cannot be released, his record is written all the same, with no tapes and
  // no link to start from. His link keeps its old contents, so the cleared index is what separates
  // him from it. After a normal return the index would stay as it was.
  auto jones_unlinked = [&](StoreRecords& s) {
    s.customer(2).current_tapes = 0;
    s.customer(2).index_into_rented = 0;
  };
  auto renters = [&](StoreRecords& s) {
    s.customers = done.customers;
    s.rental = done.rental;
  };
  struct Fault {
    FileOp op;
    int nth;
  };
  // A failed step shifts the numbering of the later ones. If read 7 fails, Jones's link is never
  // written, so write 3 is then his customer record; that is how one case makes both the release
  // and the record fail. Two faults in one case are therefore counted along the path that the
  // first one leaves.
  const struct {
    const char* what;
    std::vector<Fault> faults;
    const char* message;
    Expect expect;
    bool tally_changed;
  } cases[] = {
      // Tape 1 is there: a failed read of it, or of the tape count, is a file problem,
      // never an invalid number.
      {"first tape unreadable", {{FileOp::read, 1}}, "ERROR: Videotape File Access Error - See ZAM User's Manual",
       [](StoreRecords&) {}, false},
      {"tape count unknown", {{FileOp::size, 1}}, "VIDEO FILE PROBLEM", [](StoreRecords&) {}, false},
      {"setup unreadable", {{FileOp::read, 3}}, "ERROR: Setup File Access Error - See ZAM User's Manual",
       [](StoreRecords&) {}, false},
      {"first renter unreadable", {{FileOp::read, 4}}, "Cannot read Cust file, <ESC> to go back",
       [](StoreRecords&) {}, false},
      {"second renter unreadable", {{FileOp::read, 6}}, "Cannot read Cust file, <ESC> to go back", smith, false},
      {"first renter not written", {{FileOp::write, 2}}, "Cannot write to Cust file, <ESC> to go back", smith_chain,
       false},
      {"second renter not written", {{FileOp::write, 4}}, "Cannot write to Cust file, <ESC> to go back",
       [&](StoreRecords& s) {
         smith(s);
         // Freeing the link succeeded before the customer's write failed, so Jones still counts
         // one tape but his link is already empty.
         s.link(2) = done.rental.at(1);
       },
       false},
      {"chain link unreadable", {{FileOp::read, 5}}, "RENTED_FILE_PROBLEM", [](StoreRecords&) {}, false},
      {"chain link not written", {{FileOp::write, 1}}, "RENTED_FILE_PROBLEM", [](StoreRecords&) {}, false},
      {"chain not released: link unreadable", {{FileOp::read, 7}}, "RENTED_FILE_PROBLEM",
       [&](StoreRecords& s) {
         // Smith is finished before Jones is begun, so his changes stay. No tape is written after
         // a failed release, and all of them remain marked as rented.
         smith(s);
         jones_unlinked(s);
       },
       false},
      {"chain not released: link not written", {{FileOp::write, 3}}, "RENTED_FILE_PROBLEM",
       [&](StoreRecords& s) {
         smith(s);
         jones_unlinked(s);
       },
       false},
      {"chain not released, renter not written", {{FileOp::read, 7}, {FileOp::write, 3}},
       "Cannot write to Cust file, <ESC> to go back", smith, false},
      {"first tape not written", {{FileOp::write, 5}}, "ERROR: Videotape File Access Error - See ZAM User's Manual",
       renters, false},
      {"second tape not written", {{FileOp::write, 6}}, "ERROR: Videotape File Access Error - See ZAM User's Manual",
       [&](StoreRecords& s) {
         // Both customers are written before the first tape, so at this point tape 3 still reads
         // as rented although its renter no longer has it.
         renters(s);
         s.tape(1) = done.tapes.at(0);
       },
       false},
      {"day record unreadable", {{FileOp::read, 8}}, "Tally file read problem,<ESC> to go back",
       [&](StoreRecords& s) { s = done; }, false},
      {"day record not written", {{FileOp::write, 7}}, "Tally file write problem,<ESC> to go back",
       [&](StoreRecords& s) { s = done; }, false},
      {"nothing fails", {}, nullptr, [&](StoreRecords& s) { s = done; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keys.frames.clear();
    store = old;
    start();
    // Set after start(), so the counting begins with the command's own reads and writes and not
    // with those of opening the files.
    for (const Fault& f : c.faults) fail_file_op(f.op, f.nth);
    keys.type("1\r3\r\rY");
    // A fault at the first tape shows its message while 3, two Enters and "Y" are still queued.
    // The message window reads past them and closes at ESC, so one script serves a failure at any
    // step.
    if (c.message != nullptr) keys.key(key::kEsc);
    run();
    // Done before the checks, so that a fault which was never reached cannot strike the next case.
    clear_file_faults();
    if (c.message != nullptr) {
      EXPECT_TRUE(message(c.message));
    }
    StoreRecords expected = old;
    c.expect(expected);
    Files after = files_after();
    EXPECT_EQ(after.at("tapes"), bytes_of(expected.tapes));
    EXPECT_EQ(after.at("cust"), bytes_of(expected.customers));
    EXPECT_EQ(after.at("rental"), bytes_of(expected.rental));
    for (const char* same : {"star", "hist", "setup"}) EXPECT_EQ(after.at(same), before.at(same)) << same;
    // After a success the two sums are checked by value, 1 + 2 returns and 0.50 + 3.00 of fees.
    // After a failure the day record must be the same to the byte, even when the tapes themselves
    // were written.
    if (c.tally_changed) {
      TALLY_STRUCT t = tally_after();
      EXPECT_EQ(+t.tapes_returned, 3);
      EXPECT_FLOAT_EQ(+t.total_late_fees, 0.5f + 2 * kLateFee);
    } else {
      EXPECT_EQ(after.at("tally"), before.at("tally"));
    }
  }
}

// ---------------------------------------------------------------------------------
// From the main menu

class ReturnFromMenu : public StoreTest {};

TEST_F(ReturnFromMenu, KeyTReturnsATapeAndTheStoreIsSound) {
  start_store();
  const int32_t now = now_seconds();
  // The records are made by hand and have to agree: the tape names customer 1, the customer counts
  // one tape and points at link 1, and the link holds tape 1 for him. If one were missing, the
  // check of the store at the end would start from a store that was never sound.
  VIDEO_STRUCT tape = make_tape(1, "ROCKY", kRented);
  tape.cust_number = 1;
  tape.date_rented = now - kHour;
  tape.times_rented = 1;
  CUST_STRUCT cust = make_customer(1, "SMITH", "JOHN");
  cust.current_tapes = 1;
  cust.index_into_rented = 1;
  cust.counter = 1;
  RENTED_STRUCT link{};
  link.cust_number = 1;
  link.tape_out[0] = 1;
  ASSERT_EQ(write_record(video_fp, 1, tape), 0);
  ASSERT_EQ(write_record(star_fp, 1, make_stars(1, "")), 0);
  ASSERT_EQ(write_record(cust_fp, 1, cust), 0);
  ASSERT_EQ(write_record(hist_fp, 1, HIST_STRUCT{}), 0);
  ASSERT_EQ(write_record(rent_fp, 1, link), 0);
  // As every command that appends a record does.
  for (std::FILE* fp : {video_fp, star_fp, cust_fp, hist_fp, rent_fp}) ASSERT_EQ(file_flush(fp), 0);
  // The "T" is read by the main menu and the rest by the return it starts: tape 1, the empty entry
  // that ends the list and the confirmation.
  keys.type("T1\r\rY");
  EXPECT_TRUE(run_main_menu());
  EXPECT_EQ(+read_records<VIDEO_STRUCT>("tapes").at(0).status, kInStore);
  EXPECT_EQ(+read_records<CUST_STRUCT>("cust").at(0).current_tapes, 0);
  EXPECT_EQ(+read_records<RENTED_STRUCT>("rental").at(0).cust_number, 0);
  // No day record with earlier returns was written here, so the count is 1 and not 2 as in the
  // tests above.
  EXPECT_EQ(+read_records<TALLY_STRUCT>("tally").at(0).tapes_returned, 1);
  EXPECT_STORE_SOUND();
}

}  // namespace
