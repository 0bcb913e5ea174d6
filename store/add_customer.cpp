#include "store/add_customer.h"

#include <cstdint>
#include <cstring>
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
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// Entry 0: just after the confirmation question; entries 1 to 5: just after the
// field prompts. A correction returns the cursor to these.
ScreenPosition line[6];

constexpr int kFieldCount = 5;

struct FieldLine {
  const char* prompt;
  size_t size;  // of the record field, NUL included
};

constexpr FieldLine kFields[kFieldCount + 1] = {
    {"", 0},
    {"1. Enter Customer's Last Name: ", sizeof(CUST_STRUCT::last_name)},
    {"2. Enter Customer's First Name: ", sizeof(CUST_STRUCT::first_name)},
    {"3. Enter Street Address(#,Name): ", sizeof(CUST_STRUCT::street)},
    {"4. Enter Town,State and Zip: ", sizeof(CUST_STRUCT::town_and_state)},
    {"5. Enter Phone Number: ", sizeof(CUST_STRUCT::phone_number)},
};

constexpr int kNumberRow = 7;
constexpr int kQuestionRow = 9;
constexpr int kCorrectionRow = 10;
// The form's last row is free; the notices of refused entries go there because
// none of them fits after a field prompt.
constexpr int kNoticeRow = 11;


using FieldValues = std::string[kFieldCount + 1];

// Prints a field prompt and keeps where its entry starts.
void show_prompt(int k) {
  gotoxy(1, k);
  clreol();
  cputs(kFields[k].prompt);
  line[k] = cursor_position();
}

// The echo of a refused entry may have run past the row's end onto the row below;
// that row gets back what it showed before.
void restore_row_below(int k, int prompts_shown, const FieldValues& values) {
  if (k == kFieldCount) return;
  if (k + 1 <= prompts_shown) {
    show_prompt(k + 1);
    cputs(values[k + 1].c_str());
  } else {
    gotoxy(1, k + 1);
    clreol();
  }
}

// Reads line k's value. An entry longer than its field is refused and asked again
// rather than cut, so that what the clerk sees on the form is what gets saved.
// False when the clerk pressed ESC.
bool read_field(int k, bool empty_allowed, int prompts_shown, FieldValues& values) {
  for (;;) {
    go_to(line[k]);
    clreol();
    const char* entry = empty_allowed ? get_user_entry() : get_prompt_info(line[k].x_position, line[k].y_position);
    if (cancelled(entry)) return false;
    if (std::strlen(entry) < kFields[k].size) {
      values[k] = entry;
      return true;
    }
    refuse_at(line[k].x_position, line[k].y_position);
    restore_row_below(k, prompts_shown, values);
    show_notice(1, kNoticeRow, " Exceeded maximum string length ", 1000);
  }
}

bool enter_fields(FieldValues& values) {
  for (int k = 1; k <= kFieldCount; ++k) {
    show_prompt(k);
    if (!read_field(k, false, k, values)) return false;
  }
  return true;
}

void show_number(uint16_t number) {
  gotoxy(1, kNumberRow);
  textcolor(15);
  cputs("Customer ID Number is ");
  textcolor(6);
  cprintf("%u", static_cast<unsigned>(number));
  textcolor(1);
}

constexpr ConfirmationStyle kConfirmation{
    .question = "Is ABOBE information correct? (Y/N): ",
    .question_color = 5,
    .answer_color = 5,
    .text_color = 1,
    .echo_answer = true,
    .reprint_question = false,
    .line_prompt = "Type line number to be corrected: ",
    .line_prompt_color = 15,
    .line_prompt_row = kCorrectionRow,
    .echo_line_number = false,
};

// True once the clerk answers Y; false on ESC. A correction may empty a field: only
// the first entry insists on a value.
bool confirm(FieldValues& values) {
  return confirm_or_correct(kConfirmation, {1, kQuestionRow}, kFieldCount, [&values](int k) {
           return read_field(k, true, kFieldCount, values);
         }) != Answer::quit;
}

// Writes the customer and an empty history at the customer's number; false after
// a failure has been shown. A failed flush counts as a failed write: the record
// is then not safely in the file.
bool save_customer(uint16_t number, const FieldValues& values) {
  CUST_STRUCT cust{};  // every field not typed starts at 0: no tapes, nothing owed, no member
  copy_field(cust.last_name, values[1].c_str());
  copy_field(cust.first_name, values[2].c_str());
  copy_field(cust.street, values[3].c_str());
  copy_field(cust.town_and_state, values[4].c_str());
  copy_field(cust.phone_number, values[5].c_str());
  cust.number = number;
  cust.status = kCustActive;
  if (write_record_flushed(cust_fp, number, cust) != 0) {
    display_error(" Customer file write error, <ESC> to continue ");
    return false;
  }
  const HIST_STRUCT empty_history{};
  if (write_record_flushed(hist_fp, number, empty_history) != 0) {
    display_error(" Hist file write error, <ESC> to go back");
    return false;
  }
  return true;
}

}  // namespace

void add_cust() {
  for (;;) {
    textcolor(1);
    FieldValues values;
    if (!enter_fields(values)) return;
    uint16_t number = reported_next_cust_num();
    if (number == 0) return;
    show_number(number);
    if (!confirm(values)) return;
    if (!save_customer(number, values)) return;
    clrscr();
  }
}
