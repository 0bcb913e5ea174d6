#include "store/video_status.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/name_lookup.h"

namespace {

// Entry 0 the current question, entries 1 to 7 the fields of the seven lines.
ScreenPosition line[8];


void show_rating(int rating) {
  if (const char* name = video_type_name(rating))
    cputs(name);
  else
    cprintf(" Invalid Rating =%d)", rating);
}

void show_category(int category) {
  switch (category) {
    case 'A': cputs("Action"); break;
    case 'B': cputs("Family"); break;
    case 'C': cputs("Comedy"); break;
    case 'D': cputs("Suspense"); break;
    case 'E': cputs("Children"); break;
    case 'F': cputs("Social"); break;
    case 'G': cputs("Classics"); break;
    case 'H': cputs("Horror"); break;
    case 'X': cputs("Offbeat"); break;
    default: cputs(" Invalid Category "); break;
  }
}

// Who has the tape and when it is due: always one day after the rental.
void show_rental_line(const VIDEO_STRUCT& video) {
  int64_t rented = video.date_rented;
  if (days_out(now_seconds(), video.date_rented) > 1000) cputs("(Error)");
  std::tm due = broken_down(static_cast<int32_t>(rented + kSecondsPerDay));
  textcolor(15);
  unsigned cust_number = video.cust_number;
  cprintf("Rented by Customer %u due back %d-%d-%d", cust_number, due.tm_mon + 1, due.tm_mday,
          due.tm_year + 1900);
}

// The information screen; reads the star record on the way. False after a failed read.
bool show_tape(const VIDEO_STRUCT& video, uint16_t entered_number, VIDEO2_STRUCT& star) {
  clrscr();
  textcolor(14);
  unsigned number = video.number;
  cprintf("INFORMATION FOR VIDEOTAPE # %u", number);
  textcolor(7);
  cputs("\r\n 1. Movie Name : ");
  line[1] = cursor_position();
  print_field(video.name);
  if (read_record(star_fp, entered_number, star) != 0) {
    display_error(" star  file read error, <ESC> to continue ");
    return false;
  }
  cputs("\r\n 2. Starring #1: ");
  line[2] = cursor_position();
  print_field(star.star1);
  cputs("\r\n 3. Starring #2: ");
  line[3] = cursor_position();
  print_field(star.star2);
  cputs("\r\n 4. Starring #3: ");
  line[4] = cursor_position();
  print_field(star.star3);
  cputs("\r\n 5. Video Type : ");
  line[5] = cursor_position();
  show_rating(video.rating);
  cputs("\r\n 6. Category  : ");
  line[6] = cursor_position();
  show_category(video.category);
  cputs("\r\n 7. Rental fee: ");
  line[7] = cursor_position();
  double fee = video.fee;
  cprintf("$%5.2f", fee);
  unsigned times_rented = video.times_rented;
  cprintf("\r\n Number of times rented: %u", times_rented);
  cputs("\r\n Status: ");
  uint8_t status = video.status;
  if (is_out_on_rent(status)) {
    show_rental_line(video);
  } else {
    textcolor(3);
    cputs(" INSTORE");
  }
  // Printed after the status rather than at a fixed row, so that a rental line too long
  // for the window pushes it down instead of being overwritten.
  textcolor(14);
  unsigned last_rented_to = video.last_rented_to;
  cprintf("\r\n Last CUSTOMER Rented to: %u\r\n\n", last_rented_to);
  line[0] = cursor_position();
  textcolor(7);
  return true;
}

// The rows under the question where lines 5 and 6 list their choices.
void show_choices(int first_row, const char* const* rows, int count) {
  textcolor(15);
  for (int i = 0; i < count; ++i) {
    gotoxy(1, first_row + i);
    cputs(rows[i]);
  }
  textcolor(7);
}

void clear_rows(int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    gotoxy(1, row);
    clreol();
  }
}

// Reads entries at line k's field until `accept` takes one; false for ESC.
bool read_until_accepted(int k, const std::function<bool(const char*)>& accept) {
  for (;;) {
    go_to(line[k]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (accept(entry)) return true;
    beep();
  }
}

bool correct_tape_line(int k, VIDEO_STRUCT& video, VIDEO2_STRUCT& star) {
  switch (k) {
    case 1: {
      go_to(line[1]);
      clreol();
      const char* entry = get_prompt_info(line[1].x_position, line[1].y_position);
      if (cancelled(entry)) return false;
      copy_field(video.name, entry);
      return true;
    }
    case 2: return correct_text_line(line[2], line[0], star.star1, false);
    case 3: return correct_text_line(line[3], line[0], star.star2, false);
    case 4: return correct_text_line(line[4], line[0], star.star3, false);
    case 5: {
      show_choices(15, kVideoTypeEntryLines, 2);
      bool done = read_until_accepted(5, [&video](const char* entry) {
        if (std::strlen(entry) != 1) return false;
        // One character: a digit is its type, anything else counts as 0.
        video.rating = static_cast<uint8_t>(entry[0] >= '0' && entry[0] <= '9' ? entry[0] - '0' : 0);
        return true;
      });
      if (done) clear_rows(15, 16);
      return done;
    }
    case 6: {
      static constexpr const char* kCategories[] = {"(A) Action   (B) Family     (C) Comedy",
                                                    "(D) Suspense (E) Children's (F) Social",
                                                    "(G) Classics (H) Horror     (X) Offbeat"};
      show_choices(14, kCategories, 3);
      bool done = read_until_accepted(6, [&video](const char* entry) {
        bool one_letter = std::strlen(entry) == 1 && entry[0] >= 'A' && entry[0] <= 'H';
        if (!one_letter && entry[0] != 'X') return false;
        video.category = static_cast<uint8_t>(entry[0]);
        return true;
      });
      if (done) clear_rows(14, 16);
      return done;
    }
    default:
      return read_until_accepted(7, [&video](const char* entry) {
        float fee = entry_amount(entry);
        if (fee == 0) return false;
        video.fee = fee;
        return true;
      });
  }
}

// Both records back at the tape's number, the tape first, each flushed at once: the
// clerk was told it is saved, and the screen may wait long for the next tape. A failed
// flush counts as a failed write. False after a failure.
bool save_tape(const VIDEO_STRUCT& video, VIDEO2_STRUCT& star, uint16_t entered_number) {
  star.number = entered_number;
  if (write_record_flushed(video_fp, entered_number, video) != 0) {
    display_error(" Video file write error, <ESC> to continue ");
    return false;
  }
  if (write_record_flushed(star_fp, entered_number, star) != 0) {
    display_error(" Star file write error, <ESC> to continue ");
    return false;
  }
  return true;
}

}  // namespace

void video_stat() {
  for (;;) {
    VIDEO_STRUCT video{};
    RecordChoice choice{
        .number_prompt = " Enter Videotape number : ",
        .invalid_number = " Invalid Number ",
        .name_prompt = " Enter movie name : ",
        .longest_name = kMaxEntry,
        .lookup_file = 1,
        .start_pass = {},
        .check = [&video](const char* entry, uint16_t& number) {
          // A count that cannot be learned is a file problem, never a refused number.
          const uint16_t next_num = reported_next_video_num();
          if (next_num == 0) return NumberCheck::failed;
          uint16_t n = typed_record_number(entry, next_num);
          if (n == 0) return NumberCheck::refused;
          if (read_record(video_fp, n, video) != 0) {
            display_error(" Cannot read video file, <ESC> and run fixing program");
            return NumberCheck::failed;
          }
          uint8_t status = video.status;
          if (status != kInStore && status != kRented && status != kLate) return NumberCheck::refused;
          number = n;
          return NumberCheck::accepted;
        },
    };
    uint16_t entered_number = choose_record(choice, line[0]);
    if (entered_number == 0) return;
    VIDEO2_STRUCT star{};
    if (!show_tape(video, entered_number, star)) return;
    Answer answer = confirm_or_correct(status_confirmation("Type line number to be corrected: "), line[0], 7,
                                       [&](int k) { return correct_tape_line(k, video, star); });
    if (answer == Answer::quit) return;
    if (answer == Answer::confirmed_after_correction && !save_tape(video, star, entered_number)) return;
    clrscr();
  }
}
