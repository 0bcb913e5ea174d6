#include "store/setup_form.h"

#include <cstdint>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "common/video_types.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// The colour the window writes in.
constexpr int kTextColor = 4;
constexpr int kPasswordRow = 1, kFeeRow = 2, kMaxRentalsRow = 3, kFirstDaysRow = 4, kQuestionRow = 15;
constexpr long kMostRentals = 50;

// Entry 0 the final question's answer, entry k the field of row k.
ScreenPosition line[kFirstDaysRow + kVideoTypeCount];

// Row 1, typed as at the business menu: an "X" for every character, never the password
// itself. Enter alone keeps the password.
bool enter_password(SETUP_STRUCT& setup) {
  gotoxy(1, kPasswordRow);
  cputs("1. Type new password and/or <Enter>: ");
  line[kPasswordRow] = cursor_position();
  return enter_new_password(setup.password);
}

void show_fee(const ScreenPosition& field, float fee) {
  go_to(field);
  cprintf("%3.2f", static_cast<double>(fee));
}

// Row 2. An entry that starts before the digit 0, a point or a sign, gives no fee:
// a negative one would pay the customer for keeping a tape late.
bool enter_late_fee(SETUP_STRUCT& setup) {
  gotoxy(1, kFeeRow);
  cputs("2. Enter Late fee for all: ");
  const ScreenPosition field = line[kFeeRow] = cursor_position();
  show_fee(field, setup.late_fee);
  go_to(field);
  const char* entry = get_user_entry();
  if (cancelled(entry)) return false;
  if (entry[0] == '\0') {
    show_fee(field, setup.late_fee);
    return true;
  }
  setup.late_fee = entry[0] < '0' ? 0.0f : entry_amount(entry);
  return true;
}

void show_max_rentals(const ScreenPosition& field, uint16_t max_rentals) {
  go_to(field);
  cprintf("%d", static_cast<int>(max_rentals));
}

// Row 3: 1 to 50, the most lines a rental can hold.
bool enter_max_rentals(SETUP_STRUCT& setup) {
  gotoxy(1, kMaxRentalsRow);
  cputs("3. Enter maximum tapes allowed : ");
  const ScreenPosition field = line[kMaxRentalsRow] = cursor_position();
  show_max_rentals(field, setup.max_rentals);
  go_to(field);
  for (;;) {
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (entry[0] == '\0') {
      show_max_rentals(field, setup.max_rentals);
      return true;
    }
    long value = entry_value(entry);
    if (value >= 1 && value <= kMostRentals) {
      setup.max_rentals = static_cast<uint16_t>(value);
      return true;
    }
    refuse_at(field.x_position, field.y_position);
  }
}

// Rows 4 to 13, video types 0 to 9: any whole number the record can hold, negative
// ones too. A value past 16 bits is refused rather than stored as another number.
bool enter_allowed_days(SETUP_STRUCT& setup, int rating) {
  const int row = kFirstDaysRow + rating;
  gotoxy(1, row);
  cputs("Member valid days for ");
  cputs(kVideoTypes[rating].setup_label);
  const ScreenPosition field = line[row] = cursor_position();
  for (;;) {
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (entry[0] == '\0') {
      cprintf("%d", static_cast<int>(allowed_days(setup, rating)));
      return true;
    }
    long value = entry_value(entry);
    if (value >= INT16_MIN && value <= INT16_MAX) {
      set_allowed_days(setup, rating, static_cast<int16_t>(value));
      return true;
    }
    refuse_at(field.x_position, field.y_position);
  }
}

// The final question: Y saves; N and ESC leave; any other key is asked again.
bool confirmed() {
  static constexpr ConfirmationStyle kQuestion{
      .question = " Is ABOVE information correct? (Y/N): ",
      .question_color = kTextColor,
      .answer_color = kTextColor,
      .text_color = kTextColor,
      .echo_answer = true,
      .reprint_question = false,
      .line_prompt = "",
      .line_prompt_color = kTextColor,
      .line_prompt_row = 0,
      .echo_line_number = false,
  };
  return confirm_or_correct(kQuestion, {1, kQuestionRow}, 0, {}) == Answer::confirmed;
}

}  // namespace

void setup_info() {
  SETUP_STRUCT setup;
  if (read_record(setup_fp, 1, setup) != 0) {
    display_error("Setup File error,<ESC> to reurn");
    return;
  }
  if (!enter_password(setup) || !enter_late_fee(setup) || !enter_max_rentals(setup)) return;
  for (int rating = 0; rating < kVideoTypeCount; ++rating)
    if (!enter_allowed_days(setup, rating)) return;
  if (!confirmed()) return;
  // A record still in the stream's buffer is not saved: the flush shows a failed write.
  if (write_record_flushed(setup_fp, 1, setup) != 0)
    display_error(" Setup file write error, <ESC> to continue ");
}
