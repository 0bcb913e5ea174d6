#include "store/tally.h"

#include <cmath>
#include <ctime>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

TALLY_STRUCT tally[7];

namespace {

constexpr uint32_t kDayRecord = 1;
constexpr const char* kReadProblem = "Tally file read problem,<ESC> to go back";

// Writes the day record and flushes it: a record left in the stream's buffer by a
// failed flush is not saved.
bool write_day_record(const TALLY_STRUCT& day) {
  return write_record_flushed(tally_fp, kDayRecord, day) == 0;
}

// A day record begun at `when` with nothing in it yet.
TALLY_STRUCT fresh_day(int32_t when) {
  TALLY_STRUCT day{};
  day.date_time = when;
  return day;
}

}  // namespace

bool same_day(int32_t a, int32_t b) {
  std::tm x = broken_down(a);
  std::tm y = broken_down(b);
  return x.tm_mday == y.tm_mday && x.tm_mon == y.tm_mon && x.tm_year == y.tm_year;
}

int update_dt(float fees) {
  int32_t now = now_seconds();
  TALLY_STRUCT day;
  if (read_record(tally_fp, kDayRecord, day) != 0) {
    display_error(kReadProblem);
    return 0;
  }
  if (!same_day(day.date_time, now)) day = fresh_day(now);
  day.tapes_rented = static_cast<uint16_t>(day.tapes_rented + 1);
  day.total_rental_fees = day.total_rental_fees + fees;
  if (!write_day_record(day)) {
    display_error("update tally write error,<ESC> to go back");
    return 0;
  }
  return 1;
}

// Flushed as a rental is: a write error that shows only at the flush is reported
// here with the tally's own message, never taken for a saved record.
bool add_returns_to_tally(int tapes, float late_fees, int32_t when) {
  TALLY_STRUCT day;
  if (read_record(tally_fp, kDayRecord, day) != 0) {
    display_error(kReadProblem);
    return false;
  }
  if (!same_day(day.date_time, when)) day = fresh_day(when);
  day.tapes_returned = static_cast<uint16_t>(day.tapes_returned + tapes);
  day.total_late_fees = day.total_late_fees + late_fees;
  if (!write_day_record(day)) {
    display_error("Tally file write problem,<ESC> to go back");
    return false;
  }
  return true;
}

void daily_tally() {
  TALLY_STRUCT day{};
  // Takings that are no amounts (a damaged record) cannot be shown as the day's.
  const bool read = read_record(tally_fp, kDayRecord, day) == 0;
  const float rental_fees = day.total_rental_fees, late_fees = day.total_late_fees;
  if (!read || !std::isfinite(rental_fees) || !std::isfinite(late_fees)) {
    display_error(kReadProblem);
    return;
  }
  tally[0] = day;
  gotoxy(1, 1);
  cputs("DATE       VIDEOTAPES     RENTAL    VIDEOTAPES  LATE FEE     TOTAL");
  gotoxy(1, 2);
  cputs("             RENTED      RECEIPTS    RETURNED   RECEIPTS    RECEIPTS");
  if (day.date_time != 0) {
    std::tm date = broken_down(day.date_time);
    gotoxy(1, 3);
    cprintf("%d-%d-%d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
    gotoxy(15, 3);
    cprintf("%4d", day.tapes_rented);
    gotoxy(27, 3);
    cprintf("$%5.2f", static_cast<double>(rental_fees));
    gotoxy(38, 3);
    cprintf("%4d", day.tapes_returned);
    gotoxy(51, 3);
    cprintf("$%5.2f", static_cast<double>(late_fees));
    gotoxy(63, 3);
    cprintf("$%5.2f", static_cast<double>(rental_fees + late_fees));
  }
  while (read_upper_key() != key::kEsc) {
  }
}
