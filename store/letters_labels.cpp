#include "store/letters_labels.h"

#include <cstdint>
#include <limits>
#include <string>

#include "common/data_files.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "store/print_lists.h"

namespace {

constexpr int kRed = 4, kYellow = 14, kWhite = 15;

constexpr const char* kPrinterError = " Cannot write to printer, <ESC> to go back";
constexpr const char* kSetupReadError = " Setup file read error, <ESC> to continue ";
constexpr const char* kCustReadError = " cust file read error, <ESC> to continue ";

const char* mail_prompt() {
  static const std::string prompt = prompt_line(27, "<ESC> to go back", 76);
  return prompt.c_str();
}

// Shows `text` at the start of row `y`, the rest of the row cleared.
void ask_at(int y, const char* text) {
  gotoxy(1, y);
  clreol();
  cputs(text);
}

// The question before printing, answered by an entry: ESC, or an answer beginning
// with N, stops; anything else, an empty answer included, goes on.
bool entry_confirms(int y) {
  gotoxy(1, y);
  textcolor(kRed);
  cputs(" Is ABOVE information CORRECT ? (Y/N)..");
  const char* entry = get_user_entry();
  return !cancelled(entry) && entry[0] != 'N';
}

// A customer number of the labels' range, 1 to `next_num` - 1; -1 when the owner
// pressed ESC. An empty entry is asked again; one that names no customer, 0 among
// them, beeps first.
int ask_customer_number(int y, const char* text, uint16_t next_num) {
  for (;;) {
    ask_at(y, text);
    const char* entry = get_user_entry();
    if (cancelled(entry)) return -1;
    if (entry[0] == '\0') continue;
    const uint16_t number = typed_record_number(entry, next_num);
    if (number != 0) return number;
    beep();
  }
}

}  // namespace

bool label(std::FILE* fp_disk, const CUST_STRUCT& customer, int16_t label_spacing) {
  const std::string indent(24, ' ');
  const std::string last_name = field_text(customer.last_name), first_name = field_text(customer.first_name);
  const bool written = prn_write(fp_disk, std::string(21, ' ') + "TO:\r\n" + indent + first_name + " " +
                                              last_name + "\r\n" + indent + field_text(customer.street) + ",\r\n" +
                                              indent + field_text(customer.town_and_state));
  gotoxy(1, 2);
  clreol();
  cputs((last_name + " " + first_name).c_str());
  if (!written) return false;
  if (label_spacing == 0) return prn_write(fp_disk, "\n\f");
  std::string feed;
  for (int k = 0; k < label_spacing; ++k) feed += "\r\n";
  return prn_write(fp_disk, feed);
}

void print_letters() {
  put_window1(1, 3, 1, 8, 65, 15, " PRINT LETTERS ", mail_prompt());
  textcolor(kWhite);
  std::string fname;
  for (;;) {
    ask_at(1, "Enter the file name to print: ");
    const char* entry = get_user_entry();
    if (cancelled(entry)) return;
    if (entry[0] != '\0' && searchpath(entry)) {
      fname = entry;
      break;
    }
    beep();
  }
  // A count that does not fit 16 bits is asked again rather than wrapped round to
  // another number of letters.
  int letters;
  for (;;) {
    ask_at(2, "Enter Total number of letters to print: ");
    const char* entry = get_user_entry();
    if (cancelled(entry)) return;
    const long value = entry_value(entry);
    if (value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
      letters = static_cast<int>(value);
      break;
    }
    beep();
  }
  if (!entry_confirms(3)) return;
  if (!printer_ready(kPrinterCheck)) return;

  PrinterJob job(prn_fp);
  if (!job) {
    display_error(kPrinterError);
    return;
  }
  gotoxy(1, 4);
  textcolor(kYellow);
  cputs("Please Wait, Printing");
  bool written = true;
  for (int k = 0; k < letters && written; ++k) {
    // Each copy starts on a new page; the feed goes into the job before the file.
    written = prn_write(prn_fp, "\n\f");
    if (written) printer(fname.c_str());
  }
  if (job.close() != 0 || !written) display_error(kPrinterError);
}

void print_labels() {
  put_window1(1, 3, 1, 8, 65, 16, " PRINT LABELS ", mail_prompt());
  SETUP_STRUCT setup;
  if (get_setup_info(&setup) != 0) {
    display_error(kSetupReadError);
    return;
  }
  const uint16_t next_num = reported_next_cust_num();
  if (next_num == 0) return;
  gotoxy(1, 1);
  textcolor(kYellow);
  cprintf("Total Customers Found: %u", next_num - 1u);
  textcolor(kWhite);
  const int first = ask_customer_number(2, "Enter the start Customer's number to Print: ", next_num);
  if (first < 0) return;
  const int last = ask_customer_number(3, "Enter the Last Customer's number to Print: ", next_num);
  if (last < 0) return;
  if (!entry_confirms(4)) return;
  if (!printer_ready(kPrinterCheck)) return;

  std::FILE* prn = nullptr;
  PrinterJob job(prn);
  if (!job) {
    display_error(kPrinterError);
    return;
  }
  gotoxy(1, 5);
  textcolor(kYellow);
  cputs("Please Wait, Printing");
  const int16_t spacing = setup.label_spacing;
  bool written = true;
  RecordScan customers = start_scan<CUST_STRUCT>(cust_fp, static_cast<uint32_t>(last));
  for (int n = first; n <= last && written; ++n) {
    CUST_STRUCT cust;
    if (!scan_record(customers, static_cast<uint32_t>(n), cust)) {
      display_error(kCustReadError);
      break;
    }
    if (cust.status == kCustActive) written = label(prn, cust, spacing);
  }
  if (job.close() != 0 || !written) display_error(kPrinterError);
}
