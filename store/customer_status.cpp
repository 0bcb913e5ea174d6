/*
 * Looks up a customer, shows the record with the tapes out and the late ones, and lets six of its
 * lines be corrected. One pass of the loop in cust_stat works on a single local CUST_STRUCT: it is
 * read by number, printed, changed in memory by the corrections and written back at most once, at
 * the end. The array `line` ties printing to correcting. show_customer stores the cursor position
 * of each field there, so it has to run before any correction uses those positions.
 */
#include "store/customer_status.h"

#include <cstdint>
#include <cstring>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "store/status_screen.h"

namespace {

// Entry 0 the current question, entries 1 to 6 the fields of the six lines.
ScreenPosition line[7];


// The check that choose_record applies to a typed number. `number` is set only when the result is
// accepted. A customer marked deleted is refused just like a number that typed_record_number turns
// down, while a failed read is a failure and not a refusal.
NumberCheck check_customer_number(const char* entry, uint16_t& number) {
  uint16_t next_num = reported_next_cust_num();
  if (next_num == 0) return NumberCheck::failed;
  uint16_t n = typed_record_number(entry, next_num);
  if (n == 0) return NumberCheck::refused;
  CUST_STRUCT cust;
  if (read_record(cust_fp, n, cust) != 0) {
    display_error(" Cust file read error, <ESC> to continue ");
    return NumberCheck::failed;
  }
  if (cust.status == kCustDeleted) return NumberCheck::refused;
  number = n;
  return NumberCheck::accepted;
}

enum class TapesShown { all, late };

// Walks the customer's rental chain and shows each tape out, or only the late ones,
// until `current_tapes` tapes are seen or the chain ends. False after a failed read.
bool show_tapes_out(const CUST_STRUCT& cust, TapesShown which) {
  const char* chain_problem =
      which == TapesShown::all ? "RENTED_FILE_PROBLEM, <ESC> to go back" : "RENTED_FILE_PROBLEM, ESC to go back";
  // A tape is late only when rented strictly before this moment: one rented exactly a day ago
  // equals `late_before` and is skipped, one rented a second earlier is shown.
  int64_t late_before = static_cast<int64_t>(now_seconds()) - kSecondsPerDay;
  unsigned remaining = cust.current_tapes;
  // The callback can only tell the walk to go on or stop, so this flag carries out the reason. It
  // is tested before the walk's own result, so that an unreadable tape record gets the video
  // message.
  bool video_unreadable = false;
  ChainResult walked = walk_chain(cust.index_into_rented, [&](uint16_t, const RENTED_STRUCT& link) {
    for (int slot = 0; slot < kChainSlots && remaining > 0; ++slot) {
      unsigned tape_num = link.tape_out[slot];
      if (tape_num == 0) continue;
      // Counted before the late test, so tapes that are not late use up the count too and both
      // passes look at the same tapes. With `current_tapes` 3 and five filled slots, each pass
      // considers the first three.
      --remaining;
      if (which == TapesShown::late) {
        VIDEO_STRUCT video;
        if (read_record(video_fp, tape_num, video) != 0) {
          video_unreadable = true;
          return false;
        }
        int64_t rented = video.date_rented;
        if (rented >= late_before) continue;
      }
      cprintf(" %u ", tape_num);
    }
    return remaining > 0;
  });
  if (video_unreadable) {
    display_error(" Video file read error, <ESC> to continue ");
    return false;
  }
  if (walked != ChainResult::ok) {
    display_error(chain_problem);
    return false;
  }
  return true;
}

// The information screen. False after a failed read.
bool show_customer(const CUST_STRUCT& cust) {
  gotoxy(1, 1);
  textcolor(14);
  unsigned number = cust.number;
  cprintf("INFORMATION ABOUT  %u", number);
  textcolor(3);
  cputs(cust.member == kMemberMark ? "   (MEMBER)" : "   (NON-MEMBER)");
  textcolor(7);

  gotoxy(1, 2);
  cputs("1. Last Name : ");
  // Taken after the label and before the value, so that a correction starts where the value is
  // printed. The other fields do the same.
  line[1] = cursor_position();
  print_field(cust.last_name);
  gotoxy(1, 3);
  cputs("2. First Name: ");
  line[2] = cursor_position();
  print_field(cust.first_name);
  gotoxy(1, 4);
  cputs("3. Street Address: ");
  line[3] = cursor_position();
  print_field(cust.street);
  gotoxy(1, 5);
  cputs("4. Town, State, and Zip Code: ");
  line[4] = cursor_position();
  print_field(cust.town_and_state);
  gotoxy(1, 6);
  cputs("5. Phone Number: ");
  line[5] = cursor_position();
  print_field(cust.phone_number);

  textcolor(14);
  gotoxy(5, 8);
  cputs("VIDEOTAPES HISTORY");
  textcolor(7);
  gotoxy(1, 10);
  cputs("6. Videotapes Count= ");
  line[6] = cursor_position();
  unsigned counter = cust.counter;
  cprintf("%u", counter);

  gotoxy(1, 11);
  textcolor(3);
  cputs("Videotapes Currently Rented: ");
  textcolor(7);
  unsigned current_tapes = cust.current_tapes;
  // The chain is followed only for counts from 1 to 99; any other count prints 0 and leaves the
  // rental file unread.
  if (current_tapes >= 1 && current_tapes <= 99) {
    if (!show_tapes_out(cust, TapesShown::all)) return false;
    textcolor(4);
    cputs("\r\n Late Videotapes : ");
    textcolor(7);
    if (!show_tapes_out(cust, TapesShown::late)) return false;
  } else {
    cputs("0");
  }
  cputs("\r\n\n");
  // The lists above can take a varying number of rows, so the place for the question is known only
  // now. Text corrections receive the same position as their second argument.
  line[0] = cursor_position();
  return true;
}

// Line 6: a new count; Enter alone keeps the old one.
bool correct_count(CUST_STRUCT& cust) {
  go_to(line[6]);
  clreol();
  const char* entry = get_user_entry();
  if (cancelled(entry)) return false;
  long value = entry_value(entry);
  // The upper limit keeps the cast from wrapping: 65535 is stored as it is, but 65536 would become
  // 0.
  if (entry[0] != '\0' && value >= 0 && value <= UINT16_MAX) {
    cust.counter = static_cast<uint16_t>(value);
    return true;
  }
  // A refused entry puts the old count back on the screen, since the row was cleared before
  // reading. It still returns true, because false is what ESC gives.
  beep();
  go_to(line[6]);
  clreol();
  unsigned counter = cust.counter;
  cprintf("%u", counter);
  return true;
}

bool correct_customer_line(int k, CUST_STRUCT& cust) {
  switch (k) {
    case 1: return correct_text_line(line[1], line[0], cust.last_name, true);
    case 2: return correct_text_line(line[2], line[0], cust.first_name, true);
    case 3: return correct_text_line(line[3], line[0], cust.street, true);
    case 4: return correct_text_line(line[4], line[0], cust.town_and_state, true);
    case 5: return correct_text_line(line[5], line[0], cust.phone_number, true);
    default: return correct_count(cust);
  }
}

}  // namespace

void cust_stat() {
  const RecordChoice choice{
      .number_prompt = " Enter Customer number : ",
      .invalid_number = " Invalid ID Number ",
      .name_prompt = " Enter Customer's Last Name : ",
      .longest_name = 16,
      .lookup_file = 0,
      .start_pass = {},
      .check = check_customer_number,
  };
  for (;;) {
    // The files are flushed before each customer is asked for; nothing is written
    // between the passes of one question. A flush that fails is told and ends the command.
    if (flush_data_file(cust_fp) != 0 || flush_data_file(video_fp) != 0 || flush_data_file(rent_fp) != 0) return;
    uint16_t chosen = choose_record(choice, line[0]);
    if (chosen == 0) return;
    CUST_STRUCT cust;
    // The check read this record into a local of its own and handed back only the number, so the
    // record is read again here.
    if (read_record(cust_fp, chosen, cust) != 0) {
      display_error(" Cust file read error, <ESC> to continue ");
      return;
    }
    clrscr();
    if (!show_customer(cust)) return;
    Answer answer = confirm_or_correct(status_confirmation("Type line number to be corrected:  "), line[0], 6,
                                       [&cust](int k) { return correct_customer_line(k, cust); });
    if (answer == Answer::quit) return;
    // Corrections reach the file only here. Leaving with ESC drops them with the local copy, and a
    // plain yes without a correction writes nothing.
    if (answer == Answer::confirmed_after_correction && write_record_flushed(cust_fp, chosen, cust) != 0) {
      display_error(" Cust file write error, <ESC> to go back");
      return;
    }
    clrscr();
  }
}
