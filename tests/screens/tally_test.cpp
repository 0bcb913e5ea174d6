// The day record of "tally": rentals and returns adding to it by the calendar day,
// the owner's view of it, and its failures.
#include "store/tally.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"

namespace {

// Value-initialising the record first makes any member not assigned here zero. The arguments
// follow the order in which describe() prints the fields: date, rentals and their fees, returns
// and their late fees.
TALLY_STRUCT day_record(int32_t date_time, uint16_t rented, float rental_fees, uint16_t returned, float late_fees) {
  TALLY_STRUCT day{};
  day.date_time = date_time;
  day.tapes_rented = rented;
  day.total_rental_fees = rental_fees;
  day.tapes_returned = returned;
  day.total_late_fees = late_fees;
  return day;
}

// Every field, the fees exactly (hexadecimal), so that a comparison shows what differs.
std::string describe(const TALLY_STRUCT& day) {
  // The longest text these five values can give is well below 160 characters, so snprintf does not
  // cut it off. The "%a" format prints the exact binary value, so two fees that differ only in the
  // last bit give different strings, where "%.2f" could print both as 0.30.
  char text[160];
  std::snprintf(text, sizeof text, "date %d rented %u fees %a returned %u late %a", static_cast<int>(day.date_time),
                static_cast<unsigned>(day.tapes_rented), static_cast<double>(day.total_rental_fees),
                static_cast<unsigned>(day.tapes_returned), static_cast<double>(day.total_late_fees));
  return text;
}

// The " Daily Tally Information " window's text area starts at screen column 4, row 3.
constexpr int kAreaLeft = 4, kAreaTop = 3, kAreaWidth = 72;

// Puts a single day record into a real "tally" file and leaves the global handle tally_fp open on
// it, as the code under test expects. on_disk() reads the file by name instead of through that
// handle, so it sees only what has left the stream's buffer.
class TallyTest : public HeadlessTest {
 protected:
  // The handle stays open after the return, so a test that calls this again closes the files
  // first. ASSERT_NE leaves only this helper on failure; the calling test carries on.
  void open_tally(const TALLY_STRUCT& day) {
    write_records("tally", std::vector<TALLY_STRUCT>{day});
    // The "r+b" mode allows reading and rewriting in place without emptying the file, so the
    // record must have been written before this line.
    tally_fp = file_open("tally", "r+b");
    ASSERT_NE(tally_fp, nullptr);
  }
  // The day record as it is on disk now, without flushing anything.
  static std::string on_disk() {
    // A record appended instead of overwritten makes the count 2. The text returned then cannot
    // equal any describe() result, and the failure message shows the count.
    std::vector<TALLY_STRUCT> records = read_records<TALLY_STRUCT>("tally");
    if (records.size() != 1) return "tally holds " + std::to_string(records.size()) + " records";
    return describe(records[0]);
  }
  // Rows count from 1 inside the window: row(1) is screen row 3 + 1 - 1 = 3. Trailing blanks are
  // trimmed, so an empty row compares equal to "".
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // Opens the window and shows the day record; answers whether the display returned
  // (it waits for ESC).
  bool show(const TALLY_STRUCT& day) {
    open_tally(day);
    display_menu(17);
    // The exception means that the display asked for another key after the script had run out, so
    // it was still waiting. It leaves the file and window open, and the caller has to reset both
    // before showing another record.
    try {
      daily_tally();
    } catch (const KeyScriptExhausted&) {
      return false;
    }
    return true;
  }
};

constexpr const char* kHeading1 = "DATE       VIDEOTAPES     RENTAL    VIDEOTAPES  LATE FEE     TOTAL";
constexpr const char* kHeading2 = "             RENTED      RECEIPTS    RETURNED   RECEIPTS    RECEIPTS";

// A record's time stamp, the moment it is compared with, and whether both fall on one calendar
// day. The same table serves the comparison itself, the rentals and the returns.
struct DayCase {
  const char* name;
  int32_t record_date;
  int32_t now;
  bool same_day;
};

// Elapsed time must not decide: 08:00 to 23:59:59 is almost 16 hours and still the same day, while
// 23:59:59 to 00:00:00 is one second and a new day. The pairs 5 January and 5 February, and 9
// March 2025 and 2026, catch a comparison that leaves out the month or the year.
const DayCase kDayCases[] = {
    {"a second before midnight", local_date(2026, 1, 1, 8), local_date(2026, 1, 1, 23, 59, 59), true},
    {"from midnight to the last second", local_date(2026, 1, 1), local_date(2026, 1, 1, 23, 59, 59), true},
    {"midnight", local_date(2026, 1, 1, 23, 59, 59), local_date(2026, 1, 2), false},
    {"closed for days", local_date(2026, 1, 1, 18), local_date(2026, 1, 5, 9), false},
    {"three days later at the same hour", local_date(2026, 1, 1, 12), local_date(2026, 1, 4, 12), false},
    {"into a new month", local_date(2026, 1, 31, 20), local_date(2026, 2, 1, 7), false},
    {"same day of another month", local_date(2026, 1, 5, 10), local_date(2026, 2, 5, 10), false},
    {"same date of another year", local_date(2025, 3, 9, 10), local_date(2026, 3, 9, 10), false},
    {"clock set back a day", local_date(2026, 1, 2, 10), local_date(2026, 1, 1, 10), false},
    {"a record never started", 0, local_date(2026, 1, 1, 10), false},
};

TEST_F(TallyTest, SameDayComparesDayMonthAndYear) {
  for (const DayCase& c : kDayCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_day(c.record_date, c.now), c.same_day);
    // The answer may not depend on which time comes first, so the pair is also tried in reverse.
    EXPECT_EQ(same_day(c.now, c.record_date), c.same_day);
  }
}

// On the same day the record takes one more tape and the fee, 4 + 1 = 5 and 6.5 + 1.75 = 8.25, and
// keeps its old time stamp and its returns. On another day it is replaced by one stamped with the
// current time, holding one rental and no returns.
TEST_F(TallyTest, ARentalAddsToTodaysRecordOrStartsANewDay) {
  for (const DayCase& c : kDayCases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    open_tally(day_record(c.record_date, 4, 6.5f, 3, 2.25f));
    // update_dt() receives only the fee, so the day it works with has to come from this clock.
    keys.set_time(c.now);
    ASSERT_EQ(update_dt(1.75f), 1);
    // Flushed at once: on disk without closing the file.
    EXPECT_EQ(on_disk(), describe(c.same_day ? day_record(c.record_date, 5, 8.25f, 3, 2.25f)
                                             : day_record(c.now, 1, 1.75f, 0, 0.0f)));
  }
  EXPECT_EQ(beeps(), 0);
}

TEST_F(TallyTest, AReturnGoesByTheDayOfItsLastFeeComputation) {
  for (const DayCase& c : kDayCases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    open_tally(day_record(c.record_date, 4, 6.5f, 3, 2.25f));
    // The clock has moved on to another day since the fees were computed: only the
    // time of the computation counts.
    keys.set_time(c.now + 2 * kSecondsPerDay);
    // The returns side grows on the same day, 3 + 2 = 5 tapes and 2.25 + 3.5 = 5.75, and the
    // rentals stay. A new day is stamped with the time passed in; had the clock been used, the
    // stamp would be two days later and the same-day cases would start a new record.
    ASSERT_TRUE(add_returns_to_tally(2, 3.5f, c.now));
    EXPECT_EQ(on_disk(), describe(c.same_day ? day_record(c.record_date, 4, 6.5f, 5, 5.75f)
                                             : day_record(c.now, 0, 0.0f, 2, 3.5f)));
  }
}

TEST_F(TallyTest, ThreeRentalsAddTheirFeesInSinglePrecision) {
  const int32_t morning = local_date(2026, 1, 1, 9);
  open_tally(day_record(morning, 0, 0.0f, 0, 0.0f));
  keys.set_time(local_date(2026, 1, 1, 15));
  for (float fee : {1.50f, 1.50f, 2.00f}) ASSERT_EQ(update_dt(fee), 1);
  EXPECT_EQ(on_disk(), describe(day_record(morning, 3, 5.00f, 0, 0.0f)));

  // A fee with no exact binary form adds as single precision does.
  close_all_files();
  open_tally(day_record(morning, 0, 0.0f, 0, 0.0f));
  // The expected sum is built by the same three float additions, because the rounding of every
  // step is part of the value that describe() compares exactly.
  float expected = 0.0f;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(update_dt(0.1f), 1);
    expected += 0.1f;
  }
  EXPECT_EQ(on_disk(), describe(day_record(morning, 3, expected, 0, 0.0f)));
}

TEST_F(TallyTest, AMembersRentalCountsTheTapeWithoutAFee) {
  const int32_t morning = local_date(2026, 1, 1, 9);
  open_tally(day_record(morning, 2, 3.0f, 1, 0.5f));
  keys.set_time(local_date(2026, 1, 1, 11));
  // A fee of zero still counts the tape: 2 becomes 3 while the fees stay at 3.00.
  ASSERT_EQ(update_dt(0.0f), 1);
  EXPECT_EQ(on_disk(), describe(day_record(morning, 3, 3.0f, 1, 0.5f)));
}

TEST_F(TallyTest, TheFirstReturnAfterMidnightStartsADayWithNothingRented) {
  open_tally(day_record(local_date(2026, 1, 1, 9), 7, 12.5f, 4, 3.0f));
  // The fees are computed at 00:00:05 and the clock reads 00:00:35. The new record must carry the
  // first of these, and the rental that follows must leave that stamp alone.
  const int32_t after_midnight = local_date(2026, 1, 2, 0, 0, 5);
  keys.set_time(after_midnight + 30);
  ASSERT_TRUE(add_returns_to_tally(1, 2.0f, after_midnight));
  EXPECT_EQ(on_disk(), describe(day_record(after_midnight, 0, 0.0f, 1, 2.0f)));

  // The day's first rental then adds to that record.
  ASSERT_EQ(update_dt(1.5f), 1);
  EXPECT_EQ(on_disk(), describe(day_record(after_midnight, 1, 1.5f, 1, 2.0f)));
}

TEST_F(TallyTest, TheDisplayShowsTheHeadingsAndTheDayInItsColumns) {
  struct Case {
    const char* name;
    TALLY_STRUCT day;
    const char* row;
  };
  // The last column is the sum of both fees: 18.50 + 4.25 = 22.75 and 1234.50 + 0.50 = 1235.00.
  // The third case also fills the 16-bit return count to its maximum, 65535.
  const Case cases[] = {
      {"a day",
       day_record(local_date(2026, 3, 7, 16, 30), 12, 18.5f, 7, 4.25f),
       "3-7-2026        12        $18.50        7         $ 4.25      $22.75"},
      {"a freshly created record", day_record(local_date(2026, 1, 1, 10), 0, 0.0f, 0, 0.0f),
       "1-1-2026         0        $ 0.00        0         $ 0.00      $ 0.00"},
      {"two-digit month and day, wide figures", day_record(local_date(2025, 12, 25, 23), 12345, 1234.5f, 65535, 0.5f),
       "12-25-2025    12345       $1234.50   65535        $ 0.50      $1235.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    window_stack_reset();
    // ESC has to be in the script before the display starts, otherwise show() answers false.
    keys.key(key::kEsc);
    ASSERT_TRUE(show(c.day));
    EXPECT_EQ(row(1), kHeading1);
    EXPECT_EQ(row(2), kHeading2);
    EXPECT_EQ(row(3), c.row);
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(describe(tally[0]), describe(c.day));
    // Only the first element of the global tally array receives the record; the second must come
    // out zeroed.
    EXPECT_EQ(describe(tally[1]), describe(TALLY_STRUCT{}));
  }
}

TEST_F(TallyTest, ARecordNeverStartedShowsOnlyTheHeadings) {
  keys.key(key::kEsc);
  // The counts and fees are deliberately not zero, which proves that the date of 0 alone
  // suppresses the row.
  ASSERT_TRUE(show(day_record(0, 3, 4.5f, 2, 1.0f)));
  EXPECT_EQ(row(1), kHeading1);
  EXPECT_EQ(row(2), kHeading2);
  EXPECT_EQ(row(3), "");
}

TEST_F(TallyTest, OnlyEscEndsTheDisplay) {
  const TALLY_STRUCT day = day_record(local_date(2026, 1, 1, 10), 1, 2.0f, 0, 0.0f);
  // Letters, Enter, blanks, arrows and F-keys, and an extended key whose scan code is
  // that of ESC (Alt-]): all read whole, none echoed, none ends the display.
  keys.type("aQy\r 0").extended(key::kUp).extended(key::kDown).extended(key::kF1).extended(key::kF10);
  keys.extended(27);
  EXPECT_FALSE(show(day));
  EXPECT_EQ(row(3), "1-1-2026         1        $ 2.00        0         $ 0.00      $ 2.00");
  EXPECT_EQ(row(4), "");

  // The first display ended by an exception, so its file and window are still open here.
  close_all_files();
  window_stack_reset();
  keys.type("x").extended(key::kLeft).key(key::kEsc);
  EXPECT_TRUE(show(day));
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(TallyTest, EachFailureShowsItsMessageAndLeavesTheRecord) {
  struct Case {
    const char* name;
    FileOp op;
    const char* message;
    bool (*call)();
    bool display;
  };
  const Case cases[] = {
      {"rental, read", FileOp::read, "Tally file read problem,<ESC> to go back", [] { return update_dt(1.0f) != 0; }, false},
      {"rental, write", FileOp::write, "update tally write error,<ESC> to go back",
       [] { return update_dt(1.0f) != 0; }, false},
      {"rental, flush", FileOp::flush, "update tally write error,<ESC> to go back",
       [] { return update_dt(1.0f) != 0; }, false},
      {"return, read", FileOp::read, "Tally file read problem,<ESC> to go back",
       [] { return add_returns_to_tally(1, 1.0f, now_seconds()); }, false},
      {"return, write", FileOp::write, "Tally file write problem,<ESC> to go back",
       [] { return add_returns_to_tally(1, 1.0f, now_seconds()); }, false},
      {"return, flush", FileOp::flush, "Tally file write problem,<ESC> to go back",
       [] { return add_returns_to_tally(1, 1.0f, now_seconds()); }, false},
      {"display, read", FileOp::read, "Tally file read problem,<ESC> to go back",
       [] {
         daily_tally();
         return false;
       },
       true},
  };
  const TALLY_STRUCT day = day_record(local_date(2026, 1, 1, 9), 2, 3.0f, 1, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    window_stack_reset();
    // Without this, a message recorded in an earlier case could satisfy the check, since several
    // cases expect the same text.
    keys.frames.clear();
    open_tally(day);
    keys.set_time(local_date(2026, 1, 1, 12));
    keys.key(key::kEsc);  // acknowledges the message; the command then ends
    // Armed only after open_tally(), so that the first operation of this kind is one made by the
    // command and not by the setup.
    fail_file_op(c.op, 1);
    EXPECT_FALSE(c.call());
    clear_file_faults();
    EXPECT_TRUE(message_window_was_shown(keys, c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    // Compared while the handle is still open, because closing could write out a record that a
    // failed flush had left in the stream's buffer.
    EXPECT_EQ(on_disk(), describe(day));
    // The display shows nothing of a record it could not read.
    if (c.display) {
      EXPECT_FALSE(was_shown_at(kAreaLeft, kAreaTop, kHeading1));
    }
  }
}

}  // namespace
