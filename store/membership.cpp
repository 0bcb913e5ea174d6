#include "store/membership.h"

#include <cstdint>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

constexpr int kNoticeMs = 2000;
// The name stands this many columns right of the number prompt.
constexpr int kNameGap = 5;

// Entry 1 the number's field, entry 3 the end of the shown name, entry 4 the answer's
// place after the question.
ScreenPosition line[5];

// Asks until the clerk types the number of an active customer, read into `cust`;
// 0 when the clerk pressed ESC or the customer file failed (after its message).
uint16_t choose_customer(CUST_STRUCT& cust) {
  gotoxy(1, 1);
  cputs("1. Enter CUSTOMER number : ");
  const ScreenPosition field = line[1] = cursor_position();
  for (;;) {
    go_to(field);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return 0;
    uint16_t next_num = reported_next_cust_num();
    if (next_num == 0) return 0;
    uint16_t number = counter_number(entry);
    if (number != 0 && number < next_num) {
      if (read_record(cust_fp, number, cust) != 0) {
        display_error(" Cust file read error, <ESC> to continue ");
        return 0;
      }
      if (cust.status == kCustActive) return number;
    }
    refuse_with_notice(field, "Invalid Customer ID Number", kNoticeMs);
  }
}

// From the end of the shown name: the rest of the row cleared, then `state`.
void show_state(const char* state) {
  go_to(line[3]);
  clreol();
  put_in_row(state);
}

// Y goes on, ESC leaves; N is no answer: like any other key it beeps and is asked again.
bool change_wanted() {
  gotoxy(1, 3);
  cputs(" Do You Want To CHANGE membership status? (Y/N): ");
  line[4] = cursor_position();
  for (;;) {
    int answer = read_upper_key_echoed();
    if (answer == key::kEsc) return false;
    if (answer == 'Y') return true;
    refuse_at(line[3].x_position, line[3].y_position);
  }
}

}  // namespace

void membership() {
  CUST_STRUCT cust;
  const uint16_t number = choose_customer(cust);
  if (number == 0) return;
  const bool member = cust.member == kMemberMark;
  gotoxy(line[1].x_position + kNameGap, line[1].y_position);
  put_in_row(field_text(cust.first_name) + " " + field_text(cust.last_name) + " ");
  line[3] = cursor_position();
  show_state(member ? "(MEMBER)" : "(NON-MEMBER)");
  if (!change_wanted()) return;
  cust.member = member ? 0 : kMemberMark;
  // Written at the number it was read from, and shown as changed only once it is saved.
  if (write_record_flushed(cust_fp, number, cust) != 0) {
    display_error(" Cust file write error, <ESC> to continue ");
    return;
  }
  show_state(member ? "(..NON MEMBER..)" : "*** MEMBER ***");
}
