#include "store/return_tapes.h"

#include <cmath>
#include <cstdint>

#include "common/data_files.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "common/video_types.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "store/tally.h"

namespace {

constexpr int kMaxLines = 9;
// The highest tape number a correction takes.
constexpr long kHighestTapeNumber = 50000;
constexpr int kNoticeMs = 1000;
constexpr int kMemberNoticeMs = 1500;
constexpr int kQuestionPauseMs = 1000;
constexpr int kTextColor = 2;
constexpr int kHintColor = 15;
constexpr int kDaysColumn = 38;  // from the end of a line's prompt
constexpr int kNameColumn = 5;   // from the end of a line's prompt
// No customer may have more tapes out (`max_rentals` is at most 50): a larger count is
// damage, and counts as none.
constexpr unsigned kMostTapesOut = 50;

constexpr uint16_t kToReturn = 0;
constexpr uint16_t kCancelled = 1;

struct RETURN_STRUCT {
  uint16_t return_status;
  VIDEO_STRUCT video;  // as read when the line was accepted
  uint16_t tape_num;   // the record it was read from, and is written back to
};

// Entry 0 the position after the confirmation question, entry k the end of line k's
// prompt.
ScreenPosition line[kMaxLines + 1];
RETURN_STRUCT ret_array[kMaxLines + 1];

// The lines of this transaction, fixed when the list ends.
int lines_shown = 0;

int lines_to_return() {
  int m = 0;
  for (int k = 1; k <= lines_shown; ++k)
    if (ret_array[k].return_status == kToReturn) ++m;
  return m;
}

// Whether a line other than `except` that is to be returned holds tape `tape_num`.
bool returning_already(uint16_t tape_num, int except) {
  for (int k = 1; k <= lines_shown; ++k)
    if (k != except && ret_array[k].return_status == kToReturn && ret_array[k].tape_num == tape_num) return true;
  return false;
}

void refuse_line(int k, const char* notice) {
  refuse_with_notice(line[k], notice, kNoticeMs);
}

void show_name(int k) {
  gotoxy(line[k].x_position + kNameColumn, line[k].y_position);
  cputs(" ");
  print_field(ret_array[k].video.name);
}

// Why a tape cannot be taken on a line; nullptr when it can.
const char* refusal_for(const VIDEO_STRUCT& video, uint16_t tape_num, int k) {
  if (!is_out_on_rent(video.status)) return " Videotape Is Not Currently Rented";
  if (returning_already(tape_num, k)) return " Invalid, you're already returning";
  return nullptr;
}

constexpr const char* kVideoAccessError = "ERROR: Videotape File Access Error - See ZAM User's Manual";

enum class TapeRead { read, no_tape, failed };

// Reads the tape a line names. A number past the last record names no tape; a record
// that is there and cannot be read is a file problem, told and ending the command,
// never a wrong number.
TapeRead read_line_tape(uint16_t tape_num, VIDEO_STRUCT& video) {
  const uint16_t next_video = reported_next_video_num();
  if (next_video == 0) return TapeRead::failed;
  if (tape_num >= next_video) return TapeRead::no_tape;
  if (read_record(video_fp, tape_num, video) != 0) {
    display_error(kVideoAccessError);
    return TapeRead::failed;
  }
  return TapeRead::read;
}

void accept_line(int k, const VIDEO_STRUCT& video, uint16_t tape_num) {
  ret_array[k] = RETURN_STRUCT{kToReturn, video, tape_num};
  show_name(k);
}

enum class LineEntry { accepted, list_ended, quit };

// Reads tape line k until a tape is accepted. An empty entry ends the list from the
// second line on; on the first, and for any number that names no tape (record 0
// included), it is refused.
LineEntry read_tape_line(int k) {
  for (;;) {
    go_to(line[k]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return LineEntry::quit;
    if (entry[0] == '\0' && k >= 2) {
      gotoxy(1, k + 2);
      clreol();
      return LineEntry::list_ended;
    }
    uint16_t tape_num = counter_number(entry);
    if (tape_num == 0) {
      refuse_line(k, " Invalid Number");
      continue;
    }
    if (tape_num > kHighestTapeNumber) beep();
    VIDEO_STRUCT video;
    const TapeRead read = read_line_tape(tape_num, video);
    if (read == TapeRead::failed) return LineEntry::quit;
    if (read == TapeRead::no_tape) {
      refuse_line(k, " Invalid Number");
      continue;
    }
    if (const char* refusal = refusal_for(video, tape_num, k)) {
      refuse_line(k, refusal);
      continue;
    }
    accept_line(k, video, tape_num);
    return LineEntry::accepted;
  }
}

// The tape lines; false when the clerk pressed ESC.
bool read_tape_lines() {
  lines_shown = 0;
  for (int k = 1; k <= kMaxLines; ++k) {
    gotoxy(1, k + 1);
    clreol();
    cprintf("%u. Enter Tape Number : ", static_cast<unsigned>(k));
    line[k] = cursor_position();
    if (k >= 2) {
      textcolor(kHintColor);
      gotoxy(10, k + 2);
      cputs("< Depress <ENTER> to end transaction >");
      textcolor(kTextColor);
    }
    // A line counts while it is asked, so that the duplicate test sees the earlier ones.
    lines_shown = k - 1;
    LineEntry read = read_tape_line(k);
    if (read == LineEntry::quit) return false;
    if (read == LineEntry::list_ended) return true;
    lines_shown = k;
  }
  return true;
}

// Correction of line k: a tape in its place, or the line cancelled by an empty
// entry. False when the clerk pressed ESC.
bool correct_return_line(int k) {
  for (;;) {
    go_to(line[k]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (entry[0] == '\0') {
      // The last line to be returned stays; a line already cancelled stays so.
      if (ret_array[k].return_status == kToReturn && lines_to_return() == 1) {
        refuse_at(line[k].x_position, line[k].y_position);
        continue;
      }
      ret_array[k].return_status = kCancelled;
      return true;
    }
    long value = entry_value(entry);
    if (value < 1 || value > kHighestTapeNumber) {
      refuse_at(line[k].x_position, line[k].y_position);
      continue;
    }
    auto tape_num = static_cast<uint16_t>(value);
    VIDEO_STRUCT video;
    const TapeRead read = read_line_tape(tape_num, video);
    if (read == TapeRead::failed) return false;
    if (read == TapeRead::no_tape) {
      refuse_line(k, " Invalid Videotape Number");
      continue;
    }
    if (const char* refusal = refusal_for(video, tape_num, k)) {
      refuse_line(k, refusal);
      continue;
    }
    accept_line(k, video, tape_num);
    return true;
  }
}

// The late fee of the lines to be returned at `now`: a whole late fee for each day
// a tape has been out.
float late_fees(const SETUP_STRUCT& setup, int32_t now) {
  float total = 0;
  for (int k = 1; k <= lines_shown; ++k) {
    if (ret_array[k].return_status != kToReturn) continue;
    int32_t days = days_out(now, ret_array[k].video.date_rented);
    if (days > 0) total += static_cast<float>(days) * setup.late_fee;
  }
  return total;
}

// The days each tape was out, beside its line.
void show_days(int32_t now) {
  for (int k = 1; k <= lines_shown; ++k) {
    if (ret_array[k].return_status != kToReturn) continue;
    int32_t days = days_out(now, ret_array[k].video.date_rented);
    gotoxy(line[k].x_position + kDaysColumn, line[k].y_position);
    if (days <= 1) {
      cputs("(1 day)");
    } else {
      cprintf("(%d days)", static_cast<int>(days));
      beep();
    }
  }
}

// A member who kept the tape beyond the days its video type allows is told so, and
// the customer's count of such tapes grows.
void check_member_days(const SETUP_STRUCT& setup, const VIDEO_STRUCT& video, int32_t now, CUST_STRUCT& cust) {
  int rating = video.rating;
  if (!is_video_type(rating)) return;
  int allowed = allowed_days(setup, rating);
  if (days_out(now, video.date_rented) <= allowed) return;
  put_window1(6, 2, 3, 18, 74, 22, " Member ", prompt_line(28, "<ESC> to go Back", 77).c_str());
  gotoxy(1, 1);
  textcolor(14);
  cprintf("Exceeded %d days limit for %s(%s)", allowed, field_text(video.name).c_str(), kVideoTypes[rating].limit_name);
  textcolor(15);
  beep();
  delay(kMemberNoticeMs);
  pop_window();
  if (cust.counter < UINT16_MAX) cust.counter = static_cast<uint16_t>(cust.counter + 1);
}

// The renter still owes for an earlier transaction: Y settles it.
void ask_payment(CUST_STRUCT& cust, int to_return) {
  put_window1(6, 2, 3, to_return + 6, 50, to_return + 12, " Note ", prompt_line(33, "Press any key", 76).c_str());
  beep();
  gotoxy(1, 1);
  textcolor(1);
  cputs("Not Paid for PREVIOUS transaction");
  gotoxy(1, 2);
  textcolor(15);
  cputs("Press 'Y' for paid or any key to continue");
  int answer = read_upper_key();
  pop_window();
  cust.paid = answer == 'Y' ? 0 : 1;
}

// Whether `cust_num` lies past the last record of "cust".
bool past_last_customer(uint16_t cust_num) {
  uint16_t next = next_cust_num();
  return next != 0 && cust_num >= next;  // 0: the file holds every number there is
}

// Step by step for each line to be returned: the renter's count, the member's days,
// the chain, the payment, the renter's record. False after a failure was shown.
bool update_renters(const SETUP_STRUCT& setup, int32_t now) {
  const int to_return = lines_to_return();
  for (int k = 1; k <= lines_shown; ++k) {
    if (ret_array[k].return_status != kToReturn) continue;
    const VIDEO_STRUCT& video = ret_array[k].video;
    // A tape whose renter names no customer comes back with no renter to update.
    const uint16_t renter = video.cust_number;
    if (renter == 0) continue;
    CUST_STRUCT cust;
    if (read_record(cust_fp, renter, cust) != 0) {
      if (past_last_customer(renter)) continue;
      display_error("Cannot read Cust file, <ESC> to go back");
      return false;
    }
    // `index_into_rented` names a chain only while tapes are counted out: once the
    // count is 0 the record it names may be another customer's by now.
    const bool had_chain = has_rental_chain(cust);
    const unsigned current = cust.current_tapes;
    cust.current_tapes = current == 0 || current > kMostTapesOut ? 0 : static_cast<uint16_t>(current - 1);
    if (cust.member == kMemberMark) check_member_days(setup, video, now, cust);
    // The chain is walked as the renter's: a link that is not theirs is never changed.
    if (had_chain && cust.current_tapes == 0) {
      if (release_chain(cust.index_into_rented, renter) != ChainResult::ok) {
        // The links before the failing one are free already: the customer must no
        // longer name them.
        cust.index_into_rented = 0;
        if (write_record(cust_fp, renter, cust) != 0) {
          display_error("Cannot write to Cust file, <ESC> to go back");
          return false;
        }
        display_error("RENTED_FILE_PROBLEM");
        return false;
      }
    } else if (had_chain &&
               remove_tape_from_chain(cust.index_into_rented, ret_array[k].tape_num, renter) != ChainResult::ok) {
      display_error("RENTED_FILE_PROBLEM");
      return false;
    }
    if (k == 1 && cust.paid == 1 && cust.member != kMemberMark) ask_payment(cust, to_return);
    if (write_record(cust_fp, renter, cust) != 0) {
      display_error("Cannot write to Cust file, <ESC> to go back");
      return false;
    }
  }
  return true;
}

// Every tape to be returned back in store. False after a failure was shown.
bool put_tapes_back() {
  for (int k = 1; k <= lines_shown; ++k) {
    if (ret_array[k].return_status != kToReturn) continue;
    VIDEO_STRUCT& video = ret_array[k].video;
    video.status = kInStore;
    video.last_rented_to = video.cust_number;
    video.cust_number = 0;
    if (write_record(video_fp, ret_array[k].tape_num, video) != 0) {
      display_error(kVideoAccessError);
      return false;
    }
  }
  return true;
}

}  // namespace

int return_video() {
  if (!read_tape_lines()) return 0;

  // A late fee that is no amount (a damaged record) is as unusable as one unread.
  SETUP_STRUCT setup;
  if (get_setup_info(&setup) != 0 || !std::isfinite(setup.late_fee)) {
    display_error("ERROR: Setup File Access Error - See ZAM User's Manual");
    return 0;
  }

  gotoxy(1, lines_shown + 2);
  cputs("\n\nTotal Late Fees: $");
  const ScreenPosition amount_at = cursor_position();
  int32_t when = now_seconds();
  show_days(when);
  float total = late_fees(setup, when);
  go_to(amount_at);
  cprintf("%3.2f", static_cast<double>(total));

  ConfirmationStyle style{
      .question = kAboveCorrectQuestion,
      .question_color = kTextColor,
      .answer_color = kTextColor,
      .text_color = kTextColor,
      .echo_answer = false,
      .reprint_question = false,
      .line_prompt = "Type the number of the line to be corrected: ",
      .line_prompt_color = kTextColor,
      .line_prompt_row = lines_shown + 7,
      .echo_line_number = true,
  };
  bool first_answer = true;
  // Before each answer the fee is taken again at the time of the key: a clerk who
  // waits across midnight charges by the new date.
  auto recompute_total = [&] {
    const ScreenPosition was = cursor_position();
    if (first_answer) {
      delay(kQuestionPauseMs);
      line[0] = was;
      first_answer = false;
    }
    when = now_seconds();
    total = late_fees(setup, when);
    go_to(amount_at);
    clreol();
    cprintf("%3.2f", static_cast<double>(total));
    go_to(line[0]);
    clreol();
    style.line_prompt_row = lines_to_return() + 7;
    go_to(was);
  };
  Answer answer = confirm_or_correct(style, {1, lines_shown + 6}, lines_shown, correct_return_line, recompute_total);
  if (answer == Answer::quit) return 0;

  if (!update_renters(setup, when)) return 0;
  if (!put_tapes_back()) return 0;
  add_returns_to_tally(lines_to_return(), total, when);
  return 0;
}
