#include "fix/repair_menu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "fix/file_rewrites.h"
#include "fix/rental_rebuild.h"
#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/settings.h"

const char* menu_strings[kMenuStrings];

namespace {

const char* const kFixingMenu[] = {
    " FIX CUSTOMER FILE  ", " FIX VIDEOTAPE FILE ", " CHANGE RENTAL FEES ", " FIX RENTAL FILE    ",
    " FIX EVERYTHING     ", "* LOAD BACKUP FILES *", " EXIT THE PROGRAM   ",
};
constexpr int kFixingEntries = 7;
enum FixingChoice { kFixCustomers, kFixTapes, kChangeFees, kFixRental, kFixEverything, kLoadBackup, kExit };

// The command processor's output stands long enough to be read: the screen is only
// drawn while the program waits, and the copies themselves take no time.
constexpr int kCommandOutputMs = 1000;

constexpr int kRentalRecords = 999;

void draw_entries(const char* const* msp, int sel_num, int fore, int back, int current) {
  for (int i = 0; i < sel_num; ++i) {
    gotoxy(1, i + 1);
    textbackground1(back);
    // The marked entry is one cell wider; clearing the row keeps no trace of it.
    clreol();
    if (i == current) {
      textcolor(back);
      textbackground1(fore);
      cputs("<");
      cputs(msp[i]);
      textbackground1(back);
    } else {
      textcolor(fore);
      cputs(msp[i]);
    }
  }
}

std::string upper_cased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string frame_prompt() { return prompt_line(27, "<ESC> to exit the Program", 76); }

void textbackground1(int colr) { textbackground(colr); }

int wind_select(const char* const* msp, int sel_num, int fore, int back, int left, int top, const char* title) {
  int max_len = 0;
  for (int i = 0; i < sel_num; ++i) max_len = std::max(max_len, static_cast<int>(std::strlen(msp[i])));
  put_window1(fore, back, left, top, left + max_len + 5, top + sel_num + 2, title, "   ");
  int current = 0;
  for (;;) {
    draw_entries(msp, sel_num, fore, back, current);
    int c = getch();
    if (c == key::kEsc) {
      pop_window();
      return 27;
    }
    if (c != 0) {
      pop_window();
      return current;
    }
    switch (getch()) {
      case key::kEsc:
        pop_window();
        return 27;
      case key::kUp:
      case key::kLeft:
        current = current == 0 ? sel_num - 1 : current - 1;
        break;
      case key::kDown:
      case key::kRight:
        current = current == sel_num - 1 ? 0 : current + 1;
        break;
      default:
        break;
    }
  }
}

bool copy_command(const std::string& dir, const std::string& name, const std::string& shown, const std::string& to) {
  std::optional<std::string> found = find_name_ignoring_case(dir, name);
  const std::string from = found ? dir + "/" + *found : std::string();
  // Only a regular file is a file to copy: a FIFO would be waited on for ever, a
  // device or a folder read as if it were one. A name whose kind cannot be learned is
  // left to the copy, which then says it copied nothing.
  if (found) {
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno == ENOENT) found.reset();
  }
  // The copy looks again at what it opened: a file put in the place of the one looked
  // at here is not found either when it is no regular file.
  bool not_found = !found;
  bool copied = found && copy_file_over(from, to, &not_found);
  if (not_found) {
    cputs(file_not_found_line(upper_cased(shown)).c_str());
    return false;
  }
  cputs(copied_line(copied));
  return copied;
}

bool copy_scratch_file(const char* scratch, const char* target) {
  bool copied = copy_command(".", scratch, scratch, target);
  delay(kCommandOutputMs);
  return copied;
}

void load_back() {
  put_window1(0, 15, 1, 1, 78, 5, " LOAD BACKUP FILES ", frame_prompt().c_str());
  gotoxy(1, 1);
  beep();
  cputs("Database will be changed to Previous State, Press <Y> to Continue");
  // Read whole, so that an extended key's scan code picks no entry of the menu shown next.
  if (read_upper_key() != 'Y') return;

  beep();
  gotoxy(1, 1);
  clreol();
  cputs("Insert Diskette in drive B, Press <Y> to Continue");
  if (read_upper_key() != 'Y') return;

  // "Copy b:Tapes" and the rest: each backup file over the working file of the same
  // name, which keeps its lower-case spelling.
  for (const BackupFile& file : kBackupFiles) {
    // Each line replaces the one before, with no tail of a longer one left behind.
    gotoxy(1, 1);
    clreol();
    copy_command(settings().backup_dir, file.in_backup, std::string("b:") + file.in_backup, file.working);
    delay(kCommandOutputMs);
  }
}

void create_rental() {
  rent_fp = file_open("rental", "r+b");
  if (rent_fp != nullptr) {
    close_all_files();
    return;
  }
  // Only a rental file that does not exist is created: one that failed to open for
  // any other reason is not replaced by an empty one.
  if (errno == ENOENT) rent_fp = file_open("rental", "wb");
  if (rent_fp == nullptr) {
    close_all_files();
    display_error("rental file open error, <ESC> to go back");
    return;
  }
  const RENTED_STRUCT empty{};
  bool written = true;
  for (uint32_t record_num = 1; record_num <= kRentalRecords && written; ++record_num)
    written = write_record(rent_fp, record_num, empty) == 0;
  if (written) written = file_sync(rent_fp) == 0;
  close_all_files();
  if (!written) {
    // A file cut short, perhaps inside a record, would misplace every record
    // appended to it later; without it the next run creates it whole.
    delete_file("rental");
    display_error("Rental File open Problem, <ESC> to go back");
  }
}

void fix_everything() {
  edit_cust(kWholeFile);
  edit_tapes(kWholeFile);
  create_rental();
  fix_all();
  edit_rental();
}

void repair_main() {
  clrscr();
  textcolor(0);
  put_window(0, 15, 1, 1, 77, 24, " MERIDOC ", frame_prompt().c_str());
  for (;;) {
    std::copy(std::begin(kFixingMenu), std::end(kFixingMenu), menu_strings);
    int choice = wind_select(menu_strings, kFixingEntries, 0, 15, 1, 2, "Fixing Menu");
    switch (choice) {
      case kFixCustomers:
        edit_cust(kAskFirst);
        break;
      case kFixTapes:
        edit_tapes(kAskFirst);
        break;
      case kChangeFees:
        change_fees();
        break;
      case kFixRental:
        edit_rental();
        break;
      case kFixEverything:
        fix_everything();
        break;
      case kLoadBackup:
        load_back();
        break;
      case kExit:
        close_all_files();
        pop_windows_to(0);
        return;
      default:
        break;
    }
    pop_windows_to(1);
  }
}
