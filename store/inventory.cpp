#include "store/inventory.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/records.h"
#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/menus.h"
#include "store/print_lists.h"

namespace {

constexpr const char* kItemFile = "invet";
// What next_item answers when "invet" can be neither opened nor created.
constexpr auto kNoItemFile = static_cast<uint16_t>(kRecordFailure);
constexpr int16_t kItemInUse = 1;
// A name search lists at most this many items of the same name.
constexpr size_t kMostMatches = 99;

constexpr const char* kReadError = " Invent file read ERROR";
constexpr const char* kReadErrorByName = " Invent File read error";

// Entry k the value of the item screen's line k (1 to 5).
ScreenPosition line[6];
// Where a notice goes that would wrap past the window's edge from its line: the row of
// the line question, which is cleared after every correction.
constexpr ScreenPosition kNoticeRow{1, 10};

// Opens "invet" for update. It is created empty only when it does not exist: a file
// that is there but cannot be opened is reported, never emptied by creating it anew.
ScopedFile open_item_file() {
  ScopedFile file(kItemFile, "r+b");
  if (!file && !file_exists(kItemFile)) file = ScopedFile(kItemFile, "w+b");
  return file;
}

// The answers of next_item that give no count of items: a file that cannot be used,
// and a count past 65534 that wrapped to 0.
bool no_item_count(uint16_t next_num) { return next_num == 0 || next_num == kNoItemFile; }

// ----- the item screen -----

void show_value(int k, const ITEMS_STRUCT& item) {
  go_to(line[k]);
  clreol();
  switch (k) {
    case 1: put_in_row(field_text(item.name)); break;
    case 2: cprintf("%5.2f", static_cast<double>(item.purchase)); break;
    case 3: cprintf("%5.2f", static_cast<double>(item.retail)); break;
    case 4: cprintf("%5.2f lbs", static_cast<double>(item.weight)); break;
    default: cprintf("%d", static_cast<int>(item.qty)); break;
  }
}

// Lines 1 to 5 with their values, rows 3 to 7.
void show_item_lines(const ITEMS_STRUCT& item, const char* weight_label) {
  const struct {
    int color;
    const char* label;
  } rows[] = {{7, "1. Item Name     : "},
              {7, "2. Purchase Price:$ "},
              {7, "3. Retail Price  :$ "},
              {7, weight_label},
              {3, "5. Qty. Left     : "}};
  for (int k = 1; k <= 5; ++k) {
    gotoxy(1, k + 2);
    clreol();
    textcolor(rows[k - 1].color);
    cputs(rows[k - 1].label);
    line[k] = cursor_position();
    show_value(k, item);
  }
}

void show_item(const ITEMS_STRUCT& item, const char* weight_label) {
  clrscr();
  textcolor(4);
  gotoxy(1, 1);
  cprintf("INFORMATION ABOUT  %u", static_cast<unsigned>(item.number));
  show_item_lines(item, weight_label);
}

// ----- entries -----

// Sets item line k (2 to 5) from a non-empty entry: a price or the weight as a decimal
// number, the quantity as a whole number. False for a quantity the field cannot hold,
// which would otherwise be stored as another number.
bool set_item_value(ITEMS_STRUCT& item, int k, const char* entry) {
  switch (k) {
    case 2: item.purchase = entry_amount(entry); return true;
    case 3: item.retail = entry_amount(entry); return true;
    case 4: item.weight = entry_amount(entry); return true;
    default: {
      long qty = entry_value(entry);
      if (qty < 0 || qty > UINT16_MAX) return false;
      item.qty = static_cast<uint16_t>(qty);
      return true;
    }
  }
}

// Reads entries at `at` until `take` accepts one; a refused one beeps and is cleared.
// False for ESC.
bool read_until_taken(const ScreenPosition& at, const std::function<bool(const char*)>& take) {
  for (;;) {
    go_to(at);
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (take(entry)) return true;
    refuse_at(at.x_position, at.y_position);
  }
}

// The item number typed at `at`, one from 1 to next_num - 1; any other is refused with
// `notice` for a second and asked again. -1 for ESC; 0 for an empty entry when
// `empty_answers`, which otherwise refuses it as well.
int read_item_number(const ScreenPosition& at, uint16_t next_num, const char* notice, bool empty_answers) {
  for (;;) {
    go_to(at);
    const char* entry = get_user_entry();
    if (cancelled(entry)) return -1;
    if (entry[0] == '\0' && empty_answers) return 0;
    if (uint16_t n = typed_record_number(entry, next_num); n != 0) return n;
    refuse_with_notice(at, notice, 1000);
  }
}

// ----- lookup and correction -----

// The items whose name is `name`, whole and byte for byte, at most kMostMatches;
// false when "invet" could not be read through.
bool items_named(std::FILE* fp, uint16_t next_num, const std::string& name, std::vector<uint16_t>& found) {
  found.clear();
  RecordScan scan = start_scan<ITEMS_STRUCT>(fp, next_num - 1u);
  for (uint32_t n = 1; n < next_num && found.size() < kMostMatches; ++n) {
    ITEMS_STRUCT item;
    if (!scan_record(scan, n, item)) return false;
    if (field_text(item.name) == name) found.push_back(static_cast<uint16_t>(n));
  }
  return true;
}

// One of several items of the same name, chosen by its number; 0 for ESC.
uint16_t choose_listed(const std::vector<uint16_t>& found) {
  gotoxy(1, 3);
  clreol();
  cputs(" Select One of the following and <ENTER>: ");
  gotoxy(1, 4);
  clreol();
  for (uint16_t n : found) cprintf(" %d ", static_cast<int>(n));
  const ScreenPosition at = cursor_position();
  uint16_t chosen = 0;
  bool taken = read_until_taken(at, [&](const char* entry) {
    long value = entry_value(entry);
    for (uint16_t n : found)
      if (value == n) {
        chosen = n;
        return true;
      }
    return false;
  });
  return taken ? chosen : 0;
}

// The search by name: the item chosen, or 0 for ESC or after a failure was shown.
uint16_t find_by_name(std::FILE* fp, uint16_t next_num) {
  gotoxy(1, 2);
  cputs(" Enter Item's Name : ");
  const ScreenPosition at = cursor_position();
  for (;;) {
    go_to(at);
    const char* entry = get_user_entry();
    if (cancelled(entry)) return 0;
    std::vector<uint16_t> found;
    if (entry[0] != '\0') {
      if (!items_named(fp, next_num, entry, found)) {
        display_error(kReadErrorByName);
        return 0;
      }
      if (found.size() == 1) return found[0];
      if (found.size() > 1) return choose_listed(found);
    }
    refuse_with_notice(at, "Invalid Name", 100);
  }
}

// Line k entered again. The line then shows the value the item holds, as the screen
// first showed it, whatever was typed. False for ESC.
bool correct_item_line(int k, ITEMS_STRUCT& item) {
  if (k == 1) {
    if (!correct_text_line(line[1], kNoticeRow, item.name, true)) return false;
  } else {
    go_to(line[k]);
    clreol();
    const char* entry = get_user_entry();
    if (cancelled(entry)) return false;
    if (entry[0] == '\0' || !set_item_value(item, k, entry)) beep();
  }
  // A long entry may have wrapped onto the next line: every line is shown again.
  show_item_lines(item, "4. Weight (lbs)  : ");
  return true;
}

ConfirmationStyle status_question() {
  return {
      .question = kAboveCorrectQuestion,
      .question_color = 6,
      .answer_color = 6,
      .text_color = 7,
      .echo_answer = true,
      .reprint_question = false,
      .line_prompt = " Type line number to be corrected:  ",
      .line_prompt_color = 6,
      .line_prompt_row = kNoticeRow.y_position,
      .echo_line_number = true,
  };
}

// Writes a corrected item back in its place, whole and made durable. After a failure
// the item as it was read is put back where that can still be done: a correction the
// owner was told is not saved does not turn up in the file when it is closed.
bool write_item_back(ScopedFile& file, uint16_t number, const ITEMS_STRUCT& item, const ITEMS_STRUCT& as_read) {
  if (write_record(file.get(), number, item) == 0 && file_sync(file.get()) == 0 && file.close() == 0) return true;
  file.close();
  ScopedFile again(kItemFile, "r+b");
  if (again && write_record(again.get(), number, as_read) == 0) file_sync(again.get());
  return false;
}

// ----- adding -----

// The single question of a screen without corrections: Y goes on, N and ESC leave.
bool answered_yes(const char* question, int color, int row) {
  const ConfirmationStyle style{
      .question = question,
      .question_color = color,
      .answer_color = color,
      .text_color = color,
      .echo_answer = true,
      .reprint_question = false,
      .line_prompt = "",
      .line_prompt_color = color,
      .line_prompt_row = 0,
      .echo_line_number = false,
  };
  return confirm_or_correct(style, {1, row}, 0, {}) == Answer::confirmed;
}

// One row of the new item's form: asked again while it is empty or refused.
bool read_form_row(int row, const char* prompt, const std::function<bool(const char*)>& take) {
  gotoxy(1, row);
  cputs(prompt);
  return read_until_taken(cursor_position(), [&](const char* entry) { return entry[0] != '\0' && take(entry); });
}

// Appends the new item whole: written, made durable and closed, or not there at all.
// After a failure "invet" is cut back to the length it had, so that no item the owner
// was told is not saved, and no part of one, is left in it.
bool append_item(ScopedFile& file, const ITEMS_STRUCT& item) {
  std::error_code ec;
  const auto length_before = std::filesystem::file_size(kItemFile, ec);
  if (ec) return false;
  if (write_record(file.get(), item.number, item) == 0 && file_sync(file.get()) == 0 && file.close() == 0) return true;
  file.close();
  std::filesystem::resize_file(kItemFile, length_before, ec);
  return false;
}

// ----- shelf labels -----

// One shelf label, eleven printed lines. ESC g selects 15 characters per inch, ESC W 0
// ends double-width printing (ESC/P).
std::string shelf_label(const ITEMS_STRUCT& item) {
  static const std::string kEndDoubleWidth("\x1bW\0", 3);
  char figures[80];
  std::snprintf(figures, sizeof figures, "Wt= %.4g lbs Price=$ %.4g     ", static_cast<double>(item.weight),
                static_cast<double>(item.retail));
  std::string label = "\x1bg" + settings().store_name + kEndDoubleWidth + "\r\n";
  label += settings().store_phone + "\r\n";
  label += "------------------\r\n";
  label += field_text(item.name) + "  Item # " + std::to_string(item.number) + "\r\n";
  label += figures;
  for (int i = 0; i < 7; ++i) label += "\r\n";
  return label;
}

// The number of labels: 0, an empty entry included, is one label; a negative number
// none. A number past 16 bits is refused rather than taken as another.
bool read_label_count(int& count) {
  gotoxy(1, 9);
  cputs("6. Number of LABELS to print : ");
  const ScreenPosition at = cursor_position();
  bool taken = read_until_taken(at, [&](const char* entry) {
    long value = entry_value(entry);
    if (value < INT16_MIN || value > INT16_MAX) return false;
    count = value == 0 ? 1 : static_cast<int>(value);
    return true;
  });
  if (!taken) return false;
  go_to(at);
  clreol();
  cprintf("%d", count);
  return true;
}

// One of the menu's commands in its window, closed again after it.
void in_item_window(int left, int right, const char* title, void (*command)()) {
  put_window1(7, 1, left, 8, right, 22, title, previous_menu_prompt());
  command();
  pop_window();
}

}  // namespace

uint16_t next_item() {
  ScopedFile file = open_item_file();
  if (!file || file_seek(file.get(), 0, SEEK_END) != 0) return kNoItemFile;
  long length = file_tell(file.get());
  if (length < 0) return kNoItemFile;
  return static_cast<uint16_t>(length / static_cast<long>(sizeof(ITEMS_STRUCT)) + 1);
}

void inventory() {
  for (;;) {
    switch (read_upper_key()) {
      case key::kEsc: return;
      case 'S': in_item_window(10, 57, " Item Status", invent_status); break;
      case 'A': in_item_window(10, 57, " Add Item ", addinvent); break;
      case 'M': in_item_window(1, 45, " Make Labels ", makelabel); break;
      default: beep();
    }
  }
}

void invent_status() {
  gotoxy(1, 1);
  const uint16_t next_num = next_item();
  if (no_item_count(next_num)) {
    display_error("Invent File Error");
    return;
  }
  cputs("Enter Item number : ");
  const int typed = read_item_number(cursor_position(), next_num, "Invalid Number ", true);
  if (typed < 0) return;
  const bool by_name = typed == 0;
  auto number = static_cast<uint16_t>(typed);
  ScopedFile file;
  if (by_name) {
    file = open_item_file();
    if (!file) {
      display_error(kReadError);
      return;
    }
    number = find_by_name(file.get(), next_num);
  }
  if (number == 0) return;
  if (!file) file = open_item_file();
  if (!file) {
    display_error(kReadError);
    return;
  }
  ITEMS_STRUCT item;
  if (read_record(file.get(), number, item) != 0) {
    display_error(by_name ? kReadErrorByName : kReadError);
    return;
  }
  const ITEMS_STRUCT as_read = item;
  show_item(item, "4. Weight (lbs)  : ");
  Answer answer = confirm_or_correct(status_question(), {1, 9}, 5, [&](int k) { return correct_item_line(k, item); });
  if (answer != Answer::confirmed_after_correction) return;
  if (!write_item_back(file, number, item, as_read)) display_error("Inventory File write error");
}

void addinvent() {
  const uint16_t next_num = next_item();
  // 0 is the count of a file past 65534 items, which wrapped: full as well.
  if (next_num == 0 || next_num > kMostItems) {
    display_error("Inventory File Full");
    return;
  }
  ScopedFile file = open_item_file();
  if (!file) {
    display_error("Inventory File Problem");
    return;
  }
  ITEMS_STRUCT item{};
  const auto value_of_line = [&item](int k) {
    return [&item, k](const char* entry) { return set_item_value(item, k, entry); };
  };
  bool entered =
      read_form_row(1, "1. Enter Item name    : ",
                    [&item](const char* entry) {
                      copy_field(item.name, entry);
                      return true;
                    }) &&
      read_form_row(2, "2. Purchase price     :$ ", value_of_line(2)) &&
      read_form_row(3, "3. Enter Retail Price :$ ", value_of_line(3)) &&
      read_form_row(4, "4. Enter Weight (lbs) : ", value_of_line(4)) &&
      read_form_row(5, "5. Enter Quantity     : ", value_of_line(5));
  if (!entered) return;
  item.number = next_num;
  item.status = kItemInUse;
  gotoxy(1, 6);
  textcolor(4);
  cprintf("Assigned Item number is %d ", static_cast<int>(next_num));
  if (!answered_yes("Is ABOVE information correct ? : (Y/N)", 4, 7)) return;
  if (!append_item(file, item)) display_error("Inventory File Problem");
}

void makelabel() {
  gotoxy(1, 1);
  const uint16_t next_num = next_item();
  if (no_item_count(next_num)) {
    display_error("Invent File Error");
    return;
  }
  cputs("Enter the item number : ");
  const int number = read_item_number(cursor_position(), next_num, "Invalid Number", false);
  if (number < 0) return;
  ScopedFile file = open_item_file();
  ITEMS_STRUCT item;
  if (!file || read_record(file.get(), static_cast<uint32_t>(number), item) != 0) {
    display_error(kReadError);
    return;
  }
  show_item(item, "4. Weight (lbs)  :  ");
  int count = 1;
  if (!read_label_count(count)) return;
  if (!answered_yes("Is Printer READY to PRINT ? (Y/N) ", 14, 10)) return;
  if (!printer_ready(kPrinterCheck)) return;
  std::FILE* prn = nullptr;
  PrinterJob job(prn);
  if (!job) {
    display_error("ERROR writing to Printer");
    return;
  }
  const std::string label = shelf_label(item);
  bool written = true;
  for (int i = 0; i < count && written; ++i) written = prn_write(prn, label);
  written = written && prn_write(prn, "\n\f");
  // A label the stream did not take, or a job that could not be sent, is not printed.
  if (job.close() != 0 || !written) display_error("ERROR writing to Printer");
}
