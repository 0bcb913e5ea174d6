#include "store/rent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "store/rental_history.h"
#include "store/tally.h"

namespace {

// A transaction has at most 50 tape lines, whatever the setup record says.
constexpr int kMostLines = 50;

// rental_status of a tape line.
constexpr uint16_t kToRent = 0;
constexpr uint16_t kCancelled = 1;

// One tape line: whether it is to be rented, and the tape as read when the line was
// accepted.
struct RENTAL_LINE {
  uint16_t rental_status;
  VIDEO_STRUCT video;
};

// The module tables, kept between transactions; every value a transaction reads was
// set by that transaction. Entry 0 of `line` is the current question, entry n the
// position just after the prompt of tape line n.
ScreenPosition line[kMostLines + 1];
RENTAL_LINE rental[kMostLines + 1];

// The window holds ten tape lines with the total, the question and the line prompt
// below them. A longer transaction shows its lines ten at a time, the total and the
// questions staying where ten lines put them.
constexpr int kLinesPerPage = 10;

constexpr int kShortNoticeMs = 1000;
constexpr int kCustomerNoticeMs = 2000;

constexpr const char* kInvalidNumber = " Invalid Number";
constexpr const char* kInvalidTape = " Invalid Videotape Number";
constexpr const char* kAlreadyRented = " Videotape is already Rented";
constexpr const char* kAlreadyRenting = "Invalid, you're already renting";
constexpr const char* kEndHint = "< Depress <ENTER> to end transaction >";
constexpr const char* kChainProblem = "RENTED_FILE_PROBLEM";
constexpr const char* kChainProblemGoBack = "RENTED_FILE_PROBLEM, <ESC> to go back";
constexpr const char* kVideoReadError = " video file read error, <ESC> to go back";

struct Transaction {
  uint16_t next_cust = 0;   // bounds of the valid numbers, taken once
  uint16_t next_video = 0;
  uint16_t cust_num = 0;    // the record the customer was read from
  CUST_STRUCT cust{};
  bool member = false;
  int lines = 0;            // tape lines accepted, L
  float total = 0;
  ScreenPosition amount_at{};
  int shown_page = 0;       // the page of tape lines on the screen
};

int page_of(int n) { return (n - 1) / kLinesPerPage; }
// The row of tape line n.
int row_of(int n) { return (n - 1) % kLinesPerPage + 2; }
// The rows the lines take below the customer row, as L stands in the layout.
int rows_for(const Transaction& t) { return std::min(t.lines, kLinesPerPage); }

uint16_t saturated_add(uint16_t value, int more) {
  return static_cast<uint16_t>(std::min<int>(value + more, UINT16_MAX));
}

void print_tape_name(int n) {
  gotoxy(line[n].x_position + 5, line[n].y_position);
  cputs(" ");
  print_field(rental[n].video.name);
  cputs(" ");
}

void print_line_prompt(int n) {
  gotoxy(1, row_of(n));
  clreol();
  cprintf("%d. Enter Videotape Number : ", n);
  line[n] = cursor_position();
}

// Clears the rows of the tape lines and the hint below them.
void clear_line_rows() {
  for (int y = 2; y <= kLinesPerPage + 2; ++y) {
    gotoxy(1, y);
    clreol();
  }
}

// Shows the page of tape lines that holds line n: each line with its tape, a
// cancelled one with an empty entry.
void show_page_of(Transaction& t, int n) {
  int page = page_of(n);
  if (page == t.shown_page) return;
  clear_line_rows();
  int first = page * kLinesPerPage + 1;
  int last = std::min(t.lines, first + kLinesPerPage - 1);
  for (int m = first; m <= last; ++m) {
    print_line_prompt(m);
    if (rental[m].rental_status != kToRent) continue;
    unsigned number = rental[m].video.number;
    cprintf("%u", number);
    print_tape_name(m);
  }
  t.shown_page = page;
}

// A refused entry of line n: beep, the entry cleared, the notice there for a while.
void refuse_line(int n, const char* notice) {
  refuse_with_notice(line[n], notice, kShortNoticeMs);
}

void refuse_duplicate(int n) {
  beep();
  gotoxy(line[n].x_position + 5, line[n].y_position);
  cputs(kAlreadyRenting);
  delay(kShortNoticeMs);
  go_to(line[n]);
  clreol();
  beep();
  show_notice(line[n].x_position, line[n].y_position, kInvalidTape, kShortNoticeMs);
}

// A tape in store whose fee is an amount: a damaged record's fee may be none, and
// would be charged and added to the day's takings as it is.
bool rentable(const VIDEO_STRUCT& video) {
  const float fee = video.fee;
  return video.status == kInStore && std::isfinite(fee);
}

// Whether a line other than `except` that is to be rented holds the tape.
bool already_in_transaction(const Transaction& t, uint16_t tape_num, int except) {
  for (int m = 1; m <= t.lines; ++m)
    if (m != except && rental[m].rental_status == kToRent && rental[m].video.number == tape_num) return true;
  return false;
}

// The tape a line names: a number that passes the counter's check and lies below the
// next tape number; 0 when it names none.
uint16_t typed_tape(const Transaction& t, const char* entry) {
  uint16_t tape_num = counter_number(entry);
  return tape_num < t.next_video ? tape_num : 0;
}

// The customer: asked until an active one is named. False when the clerk pressed
// ESC or the record could not be read.
bool choose_customer(Transaction& t) {
  gotoxy(1, 1);
  cputs("Enter Customer Number : ");
  line[0] = cursor_position();
  for (;;) {
    go_to(line[0]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    uint16_t n = counter_number(entry);
    if (n != 0 && n < t.next_cust) {
      if (read_record(cust_fp, n, t.cust) != 0) {
        display_error(" Cust file read error, <ESC> to continue ");
        return false;
      }
      if (t.cust.status == kCustActive) {
        // The record's own number is the one it was read from: a damaged number
        // field never sends the tapes, the chain or the write to another customer.
        t.cust_num = n;
        t.cust.number = n;
        return true;
      }
    }
    refuse_with_notice(line[0], "Invalid ID Number", kCustomerNoticeMs);
  }
}

void show_customer(const Transaction& t) {
  gotoxy(line[0].x_position + 5, line[0].y_position);
  print_field(t.cust.first_name);
  cputs(" ");
  print_field(t.cust.last_name);
  textcolor(4);
  cputs(t.member ? "  (MEMBER)" : "  (NON-MEMBER)");
}

// A non-member who left the previous transaction unpaid goes on only when the clerk
// answers Y.
bool unpaid_warning_passed() {
  put_window(6, 2, 3, 8, 60, 13, " Warning ", prompt_line(28, "<ESC> to go Back", 77).c_str());
  beep();
  gotoxy(1, 1);
  textcolor(1);
  cputs("Not Paid for PREVIOUS transaction");
  gotoxy(1, 2);
  textcolor(15);
  cputs("Press 'Y' for PAID or 'N' to main menu..(Y/N)");
  int answer = read_upper_key();
  pop_window();
  return answer == 'Y';
}

// The lines the customer may still rent; 0 after the warning was shown.
int allowance_left(const Transaction& t) {
  SETUP_STRUCT setup;
  if (get_setup_info(&setup) != 0) {
    display_error("ERROR: Setup File Access Error - See ZAM User's Manual");
    return 0;
  }
  // The setup editor keeps the maximum between 1 and 50; a larger stored value counts
  // as 50, so that no count outside what a chain holds is ever rented up to.
  int allowance = std::min<int>(setup.max_rentals, kMostLines) - t.cust.current_tapes;
  if (allowance <= 0) {
    beep();
    display_error("Warning: Customer Has maximum videotapes");
    return 0;
  }
  return allowance;
}

enum class LineEntry { accepted, list_ended, quit };

// Reads tape line n until a tape in store is named. An empty entry from line 2 on
// ends the list.
LineEntry read_tape_line(Transaction& t, int n) {
  for (;;) {
    go_to(line[n]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return LineEntry::quit;
    if (entry[0] == '\0' && n >= 2) return LineEntry::list_ended;
    uint16_t tape_num = typed_tape(t, entry);
    if (tape_num == 0) {
      refuse_line(n, kInvalidNumber);
      continue;
    }
    // The number lies below the count: its record is there, and a failed read is a
    // file problem, not a wrong number.
    if (read_record(video_fp, tape_num, rental[n].video) != 0) {
      display_error(kVideoReadError);
      return LineEntry::quit;
    }
    uint8_t status = rental[n].video.status;
    if (is_out_on_rent(status)) {
      refuse_line(n, kAlreadyRented);
      continue;
    }
    if (!rentable(rental[n].video)) {
      refuse_line(n, kInvalidTape);
      continue;
    }
    rental[n].video.number = tape_num;  // its record, as for the customer
    if (already_in_transaction(t, tape_num, n)) {
      refuse_duplicate(n);
      continue;
    }
    print_tape_name(n);
    rental[n].rental_status = kToRent;
    return LineEntry::accepted;
  }
}

// The tape lines; false when the clerk pressed ESC.
bool read_tape_lines(Transaction& t, int allowance) {
  t.lines = 0;
  t.shown_page = 0;
  for (int n = 1; n <= allowance; ++n) {
    if (page_of(n) != t.shown_page) {
      clear_line_rows();
      t.shown_page = page_of(n);
    }
    print_line_prompt(n);
    if (n >= 2) {
      textcolor(15);
      gotoxy(10, row_of(n) + 1);
      cputs(kEndHint);
    }
    LineEntry read = read_tape_line(t, n);
    if (read == LineEntry::quit) return false;
    if (read == LineEntry::list_ended) {
      gotoxy(1, row_of(n) + 1);
      clreol();
      gotoxy(1, row_of(n));
      clreol();
      break;
    }
    t.lines = n;
  }
  show_page_of(t, t.lines);
  return true;
}

void show_total(Transaction& t) {
  t.total = 0;
  if (!t.member)
    for (int n = 1; n <= t.lines; ++n)
      if (rental[n].rental_status == kToRent) t.total += rental[n].video.fee;
  go_to(t.amount_at);
  clreol();  // a shorter amount leaves no digit of the longer one before it
  cprintf("%3.2f", static_cast<double>(t.total));
}

// Line n entered again in a correction: an empty entry cancels it, a tape in store
// replaces its tape. False when the command ends.
bool correct_tape_line(Transaction& t, int n) {
  show_page_of(t, n);
  for (;;) {
    go_to(line[n]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (entry[0] == '\0') {
      go_to(line[n]);
      clreol();
      rental[n].rental_status = kCancelled;
      break;
    }
    // The same check as the first entry of a line: no number outside the file
    // reaches the record layer.
    uint16_t tape_num = typed_tape(t, entry);
    if (tape_num == 0) {
      refuse_line(n, kInvalidNumber);
      continue;
    }
    VIDEO_STRUCT video;
    if (read_record(video_fp, tape_num, video) != 0) {
      display_error(kVideoReadError);
      return false;
    }
    if (video.status == kRented) {
      refuse_line(n, kAlreadyRented);
      continue;
    }
    if (!rentable(video)) {
      refuse_line(n, kInvalidTape);
      continue;
    }
    if (already_in_transaction(t, tape_num, n)) {
      refuse_duplicate(n);
      continue;
    }
    rental[n].video = video;
    rental[n].video.number = tape_num;
    print_tape_name(n);
    rental[n].rental_status = kToRent;
    break;
  }
  show_total(t);
  return true;
}

// Rents line n's tape: the tape record, the history, the chain, the customer's count
// and the day record. False after the failure's message.
bool commit_line(Transaction& t, int n, int renting, bool first) {
  VIDEO_STRUCT& video = rental[n].video;
  const uint16_t tape_num = video.number;
  video.date_rented = now_seconds();
  video.cust_number = t.cust_num;
  video.status = kRented;
  video.times_rented = saturated_add(video.times_rented, 1);
  if (write_record_flushed(video_fp, tape_num, video) != 0) {
    display_error(" Video file write error, <ESC> to continue ");
    return false;
  }
  update_hist(t.cust_num, tape_num);
  if (t.member) video.fee = 0;  // the tape record on file keeps its fee
  ChainResult filed = add_tape_to_chain(t.cust, tape_num);
  if (filed == ChainResult::ok && file_flush(rent_fp) != 0) filed = ChainResult::failed;
  if (filed != ChainResult::ok) {
    display_error(filed == ChainResult::failed ? kChainProblem : kChainProblemGoBack);
    return false;
  }
  t.cust.current_tapes = saturated_add(t.cust.current_tapes, 1);
  if (first) t.cust.counter = saturated_add(t.cust.counter, renting);
  if (update_dt(video.fee) == 0) {
    display_error("ERROR: Daily Tally File Access Error - See ZAM User's Manual");
    return false;
  }
  return true;
}

// Every line to be rented, in order, each completed before the next. False after a
// failure's message.
bool commit_lines(Transaction& t) {
  int renting = 0;
  for (int n = 1; n <= t.lines; ++n)
    if (rental[n].rental_status == kToRent) ++renting;
  bool first = true;
  for (int n = 1; n <= t.lines; ++n) {
    if (rental[n].rental_status != kToRent) continue;
    if (!commit_line(t, n, renting, first)) return false;
    first = false;
  }
  return true;
}

void ask_payment(Transaction& t) {
  const int rows = rows_for(t);
  beep();
  put_window(6, 2, 4, rows + 5, 64, rows + 9, " Note ", prompt_line(28, "<Y> or <N> to Continue", 76).c_str());
  gotoxy(1, 1);
  textcolor(1);
  cputs("Press 'Y' for PAID or 'N' for not paid..(Y/N)");
  int answer = read_upper_key();
  pop_window();
  t.cust.paid = answer == 'Y' ? 0 : 1;
}

}  // namespace

void rent_video() {
  Transaction t;
  t.next_cust = reported_next_cust_num();
  if (t.next_cust == 0) return;
  t.next_video = reported_next_video_num();
  if (t.next_video == 0) return;

  if (!choose_customer(t)) return;
  t.member = t.cust.member == kMemberMark;
  show_customer(t);
  if (!t.member && t.cust.paid == 1 && !unpaid_warning_passed()) return;

  int allowance = allowance_left(t);
  if (allowance == 0) return;
  if (!read_tape_lines(t, allowance)) return;

  if (!t.member) t.cust.member = 0;
  const int rows = rows_for(t);
  gotoxy(1, rows + 3);
  cputs("Total Rental Charges: $");
  t.amount_at = cursor_position();
  show_total(t);

  const int color = console.fore;
  const ConfirmationStyle style{
      .question = kAboveCorrectQuestion,
      .question_color = color,
      .answer_color = color,
      .text_color = color,
      .echo_answer = false,
      .reprint_question = true,
      .line_prompt = "Type line number to be corrected: ",
      .line_prompt_color = color,
      .line_prompt_row = rows + 6,
      .echo_line_number = true,
  };
  line[0] = {1, rows + 5};
  Answer answer = confirm_or_correct(style, line[0], t.lines, [&t](int n) { return correct_tape_line(t, n); });
  if (answer == Answer::quit) return;

  if (!commit_lines(t)) return;
  if (!t.member) ask_payment(t);
  if (write_record_flushed(cust_fp, t.cust_num, t.cust) != 0) display_error(" Cust file write error, <ESC> to go back");
}
