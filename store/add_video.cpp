#include "store/add_video.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/name_lookup.h"
#include "store/status_screen.h"

namespace {

constexpr int kFieldLines = 7;
constexpr int kCountLine = 8;
constexpr int kQuestionLine = 9;

// Entries 1 to 7: just after the prompts of the seven lines; then just after the
// question for the number of tapes and after the confirmation question. A
// correction returns the cursor to these.
ScreenPosition line[kQuestionLine + 1];

struct FormLine {
  const char* prompt;
  int row;
};

constexpr FormLine kFormLines[kQuestionLine + 1] = {
    {"", 0},
    {"1. Enter movie name: ", 1},
    {"2. Enter Starring #1: ", 2},
    {"3. Enter Starring #2: ", 3},
    {"4. Enter Starring #3: ", 4},
    {"5. Select VIDEO TYPE and <Enter>: ", 5},
    {"6. Select movie category and <Enter>: ", 8},
    {"7. Enter the rental fee: ", 12},
    {" How many tapes of same title: ", 13},
    {"", 15},  // the confirmation's row
};

constexpr int kVideoTypeEntryLinesRow = 6;
constexpr int kCategoryListRow = 9;
constexpr int kNumbersRow = 13;
constexpr int kCorrectionRow = 16;

constexpr int kTextColor = 7;
constexpr int kListColor = 14;
constexpr int kCountColor = 2;
constexpr int kNumbersColor = 3;
constexpr int kLineQuestionColor = 15;

constexpr uint32_t kLastTapeNumber = UINT16_MAX;


constexpr const char* kVideoWriteError = " Video file write error, <ESC> to continue ";
constexpr const char* kStarWriteError = " Star file write error, <ESC> to continue ";

// The title being entered, with what its form shows.
struct Title {
  VIDEO_STRUCT tape{};
  VIDEO2_STRUCT stars{};
  bool typed = false;  // typed by hand: the type and category lists are on the screen
  uint16_t first = 0;  // the first copy's number
  long count = 0;      // copies; below 1 none are written
  bool numbers_shown = false;
};

void set_positions() {
  for (int k = 1; k <= kQuestionLine; ++k)
    line[k] = {static_cast<int>(std::strlen(kFormLines[k].prompt)) + 1, kFormLines[k].row};
}

void show_prompt(int k) {
  gotoxy(1, kFormLines[k].row);
  cputs(kFormLines[k].prompt);
}

void show_in_color(int color, int row, const char* text) {
  textcolor(color);
  gotoxy(1, row);
  cputs(text);
  textcolor(kTextColor);
}

void show_numbers(const Title& title) {
  gotoxy(1, kNumbersRow);
  clreol();
  textcolor(kNumbersColor);
  cputs("Assigned Number(s): ");
  for (long i = 0; i < title.count; ++i) cprintf("%lu ", static_cast<unsigned long>(title.first + i));
  textcolor(kTextColor);
}

// The echo of a long entry runs past the end of its row into the row below; that
// row gets back what it showed.
void restore_row_below(int row, const Title& title) {
  if (wherey() <= row) return;
  const int below = row + 1;
  gotoxy(1, below);
  clreol();
  if (below == kVideoTypeEntryLinesRow && title.typed)
    show_in_color(kListColor, below, kVideoTypeEntryLines[0]);
  else if (below == kCategoryListRow && title.typed)
    show_in_color(kListColor, below, kCategoryEntryLines[0]);
  else if (below == kNumbersRow && title.numbers_shown)
    show_numbers(title);
}

// One entry at `at`, the rest of the row cleared first.
const char* read_at(const ScreenPosition& at, const Title& title) {
  go_to(at);
  clreol();
  const char* entry = get_user_entry();
  restore_row_below(at.y_position, title);
  return entry;
}

using Acceptor = std::function<bool(const char* entry)>;

// Reads line k until `accept` takes the entry; a refused one beeps and is read
// again. False when the clerk pressed ESC.
bool read_line(int k, const Title& title, const Acceptor& accept) {
  for (;;) {
    const char* entry = read_at(line[k], title);
    if (cancelled(entry)) return false;
    if (accept(entry)) return true;
    refuse_at(line[k].x_position, line[k].y_position);
  }
}

bool read_name(Title& title) {
  return read_line(1, title, [&](const char* entry) {
    if (entry[0] == '\0') return false;
    copy_field(title.tape.name, entry);
    return true;
  });
}

bool read_star(int k, char (&star)[sizeof(VIDEO2_STRUCT::star1)], Title& title) {
  return read_line(k, title, [&](const char* entry) {
    size_t length = std::strlen(entry);
    if (length == 0 || length >= sizeof star) return false;
    copy_field(star, entry);
    return true;
  });
}

// One character; a digit gives its type, any other character 0, Songs.
bool read_type(Title& title) {
  return read_line(5, title, [&](const char* entry) {
    if (std::strlen(entry) != 1) return false;
    long type = entry_value(entry);
    if (type < 0 || type > 9) return false;
    title.tape.rating = static_cast<uint8_t>(type);
    return true;
  });
}

// A letter A to H alone, or anything that begins with X.
bool read_category(Title& title) {
  return read_line(6, title, [&](const char* entry) {
    const char c = entry[0];
    if (!((c >= 'A' && c <= 'H' && entry[1] == '\0') || c == 'X')) return false;
    title.tape.category = static_cast<uint8_t>(c);
    return true;
  });
}

// Any amount but 0; text that is no number counts as 0.
bool read_fee(Title& title) {
  return read_line(7, title, [&](const char* entry) {
    float fee = entry_amount(entry);
    if (fee == 0) return false;
    title.tape.fee = fee;
    return true;
  });
}

bool type_title_details(Title& title) {
  title.typed = true;
  show_prompt(2);
  if (!read_star(2, title.stars.star1, title)) return false;
  show_prompt(3);
  if (!read_star(3, title.stars.star2, title)) return false;
  show_prompt(4);
  if (!read_star(4, title.stars.star3, title)) return false;

  show_prompt(5);
  show_in_color(kListColor, kVideoTypeEntryLinesRow, kVideoTypeEntryLines[0]);
  show_in_color(kListColor, kVideoTypeEntryLinesRow + 1, kVideoTypeEntryLines[1]);
  if (!read_type(title)) return false;

  show_prompt(6);
  for (int i = 0; i < 3; ++i) show_in_color(kListColor, kCategoryListRow + i, kCategoryEntryLines[i]);
  if (!read_category(title)) return false;

  show_prompt(7);
  return read_fee(title);
}

// A count of 0 (or no number at all) prints the hint "1" and is read again right
// after it. A count whose last copy would need a number past the last one a tape
// can have is refused. False when the clerk pressed ESC.
bool read_count(Title& title) {
  textcolor(kCountColor);
  show_prompt(kCountLine);
  const long most = static_cast<long>(kLastTapeNumber - title.first + 1);
  ScreenPosition at = line[kCountLine];
  for (;;) {
    const char* entry = read_at(at, title);
    if (cancelled(entry)) return false;
    const long count = entry_value(entry);
    if (count == 0) {
      go_to(line[kCountLine]);
      cputs("1");
      at = cursor_position();
    } else if (count > most) {
      refuse_at(at.x_position, at.y_position);
    } else {
      title.count = count;
      textcolor(kTextColor);
      return true;
    }
  }
}

// Reads line k again at its entry position, also when the title came from the
// catalogue and the line is not on the screen. False when the clerk pressed ESC.
bool reread_line(int k, Title& title) {
  // A star correction is one entry: an empty one keeps the star. One longer than
  // the field is refused the same way (the star is kept, not cut), so that no star
  // holds text the clerk did not see accepted. Its notice does not fit after the
  // star's prompt and goes to the row of the line question.
  const ScreenPosition notice_at{1, kCorrectionRow};
  switch (k) {
    case 1: return read_name(title);
    case 2: return correct_text_line(line[2], notice_at, title.stars.star1, false);
    case 3: return correct_text_line(line[3], notice_at, title.stars.star2, false);
    case 4: return correct_text_line(line[4], notice_at, title.stars.star3, false);
    case 5: return read_type(title);
    case 6: return read_category(title);
    case 7: return read_fee(title);
  }
  return true;
}

constexpr ConfirmationStyle kConfirmation{
    .question = "Is ABOVE information correct? (Y/N): ",
    .question_color = kTextColor,
    .answer_color = kTextColor,
    .text_color = kTextColor,
    .echo_answer = false,
    .reprint_question = false,
    .line_prompt = "Type line number to be corrected: ",
    .line_prompt_color = kLineQuestionColor,
    .line_prompt_row = kCorrectionRow,
    .echo_line_number = false,
};

// True once the clerk answers Y; false on ESC.
bool confirm(Title& title) {
  const ScreenPosition question_at{1, kFormLines[kQuestionLine].row};
  return confirm_or_correct(kConfirmation, question_at, kFieldLines,
                            [&title](int k) { return reread_line(k, title); }) != Answer::quit;
}

// Everything up to the clerk's Y; false when the command ends first.
bool enter_title(Title& title) {
  textcolor(kTextColor);
  show_prompt(1);
  if (!read_name(title)) return false;
  if (get_video(title.tape.name) == 0) {
    // The catalogue's full title replaces the typed beginning.
    title.tape = rvideo;
    title.stars = rstar;
  } else if (!type_title_details(title)) {
    return false;
  }

  title.first = reported_next_video_num();
  if (title.first == 0) return false;
  if (!read_count(title)) return false;
  show_numbers(title);
  title.numbers_shown = true;
  return confirm(title);
}

// Flushes both files; false after a failure has been shown. A failed flush counts
// as a failed write: the record is then not safely in the file.
bool flush_tape_files() {
  if (file_flush(video_fp) != 0) {
    display_error(kVideoWriteError);
    return false;
  }
  if (file_flush(star_fp) != 0) {
    display_error(kStarWriteError);
    return false;
  }
  return true;
}

// Writes every copy at its own number, each tape record and then its star record;
// false after a failure has been shown. Copies written before it stay.
bool save_title(Title& title) {
  title.tape.times_rented = 0;
  title.tape.status = kInStore;
  title.tape.last_rented_to = 0;
  title.tape.next_name = 0;
  // Meaningless for a tape in the store; a catalogue record may bring any value.
  title.tape.date_rented = 0;
  title.tape.cust_number = 0;
  for (long i = 0; i < title.count; ++i) {
    const auto number = static_cast<uint16_t>(title.first + i);
    title.tape.number = number;
    title.stars.number = number;
    if (write_record(video_fp, number, title.tape) != 0) {
      display_error(kVideoWriteError);
      return false;
    }
    if (write_record(star_fp, number, title.stars) != 0) {
      display_error(kStarWriteError);
      return false;
    }
    if (!flush_tape_files()) return false;
  }
  return flush_tape_files();
}

}  // namespace

void add_video() {
  set_positions();
  for (;;) {
    Title title{};
    if (!enter_title(title)) return;
    if (!save_title(title)) return;
    clrscr();
  }
}
