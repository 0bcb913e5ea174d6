#include "store/menus.h"

#include <cerrno>
#include <string>

#include "common/data_files.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/add_customer.h"
#include "store/add_video.h"
#include "store/customer_status.h"
#include "store/delete_customer.h"
#include "store/delete_video.h"
#include "store/inventory.h"
#include "store/letters_labels.h"
#include "store/maintenance.h"
#include "store/membership.h"
#include "store/overdue_list.h"
#include "store/print_lists.h"
#include "store/rent.h"
#include "store/rental_history.h"
#include "store/return_tapes.h"
#include "store/setup_form.h"
#include "store/sort_index.h"
#include "store/star_search.h"
#include "store/startup.h"
#include "store/tally.h"
#include "store/video_status.h"

namespace {

// Levels 0 and 1, the main screen and the main menu, stay open the whole run.
constexpr int kMainMenuDepth = 2;

struct MenuLine {
  int color, x, y;
  const char* text;
};

struct MenuWindow {
  int number;
  int fore, back, left, top, right, bottom;
  const char* title;
  bool exit_prompt;
  std::initializer_list<MenuLine> lines;
};

const MenuWindow kMenus[] = {
    {1, 4, 15, 26, 8, 56, 18, " MAIN MENU ", true,
     {{1, 1, 1, "(V)  Video Library"},
      {1, 1, 2, "(C)  Customer Library"},
      {5, 1, 3, "(R)  Renting"},
      {0, 1, 4, "(T)  Returning"},
      {2, 1, 5, "(M)  Sort Database"},
      {6, 1, 8, "Select Desired Function"}}},
    {2, 5, 15, 5, 5, 38, 15, " Videotape Library ", false,
     {{0, 1, 1, "(A) Add a Videotape"},
      {0, 1, 2, "(D) Delete a Videotape"},
      {0, 1, 3, "(S) Videotape Status"},
      {0, 1, 4, "(L) List Overdue Videotapes"},
      {0, 1, 5, "(T) Search by Star"},
      {4, 1, 7, "Select Desired Function"}}},
    {3, 5, 15, 5, 5, 38, 15, " Customer Library ", false,
     {{0, 1, 1, "(A) Add a Customer"},
      {0, 1, 2, "(D) Delete a Customer"},
      {0, 1, 3, "(S) Customer Status"},
      {0, 1, 4, "(H) History File"},
      {0, 1, 7, "Select Desired Function"}}},
    {5, 4, 15, 5, 5, 50, 16, " Business Functions ", false,
     {{1, 1, 1, "(S) Setup Information"},
      {1, 1, 2, "(D) Daily Tally Information"},
      {1, 1, 3, "(V) Print Videotape By Rating"},
      {1, 1, 4, "(C) Print Customer Database"},
      {1, 1, 5, "(M) Assign Membership to Customer"},
      {4, 1, 6, "(H) Clear History File "},
      {0, 1, 9, "Select Desired Function"}}},
    {7, 7, 1, 5, 2, 62, 21, " Add Videotapes ", false, {}},
    {8, 7, 0, 5, 2, 64, 18, " Delete A Videotape ", false, {}},
    {9, 7, 1, 5, 2, 60, 20, " Videotape Status ", false, {}},
    {10, 4, 15, 1, 1, 78, 22, " List Overdue Videotapes ", false, {}},
    {11, 7, 1, 5, 2, 64, 20, " Customer Status ", false, {}},
    {12, 1, 15, 5, 2, 64, 15, " Add Customers ", false, {}},
    {13, 14, 0, 2, 2, 76, 20, " RENT TAPES ", false, {}},
    {15, 2, 1, 2, 2, 76, 20, " RETURN TAPES ", false, {}},
    {16, 4, 15, 25, 2, 78, 22, " Setup Information ", false, {}},
    {17, 1, 15, 2, 2, 78, 18, " Daily Tally Information ", false, {}},
    {18, 7, 0, 5, 2, 50, 20, " Delete a Customer ", false, {}},
    {19, 4, 15, 1, 5, 50, 12, " Print Submenu ", false, {}},
    {21, 7, 1, 2, 5, 78, 12, " Change Membership ", false, {}},
    {22, 1, 2, 10, 8, 40, 16, " INVENTORY ", true,
     {{1, 1, 1, "(S) Inventory Status"},
      {4, 1, 2, "(A) Add New Item"},
      {5, 1, 3, "(M) Make Labels"},
      {6, 1, 6, "Select Desired Function"}}},
};

const MenuWindow* find_menu(int menu_name) {
  for (const MenuWindow& m : kMenus)
    if (m.number == menu_name) return &m;
  return nullptr;
}

const char* back_prompt() {
  static const std::string prompt = prompt_line(23, "<ESC> to go back", 74);
  return prompt.c_str();
}

// Opens a command's menu window, runs the command in it, and closes it.
template <typename Command>
void in_menu_window(int menu_name, Command command) {
  display_menu(menu_name);
  command();
  pop_window();
}

void exit_question_and_maybe_leave(bool& leave) {
  put_window1(14, 13, 18, 18, 65, 21, " EXIT ", prompt_line(27, "<Y> to exit the Program", 74).c_str());
  cputs("Do You Want to EXIT from PROGRAM ? (Y/N) ");
  beep();
  if (read_upper_key() != 'Y') {
    pop_window();
    return;
  }
  pop_windows_to(0);
  clrscr();
  put_window1(14, 4, 18, 10, 65, 15, " BACKUP ", prompt_line(74, "", 74).c_str());
  gotoxy(1, 1);
  cputs("Please backup the Following Files ");
  textcolor1(15);
  gotoxy(1, 3);
  cputs("Tapes, Star, Cust, Rental, Setup, hist");
  beep();
  delay(1000);
  pop_window();
  leave = true;
}

void sort_question() {
  put_window1(4, 2, 10, 19, 70, 23, " SORT MENU ", back_prompt());
  gotoxy(1, 1);
  cputs("Do You Want to Sort database ?(Y/N)");
  if (read_upper_key() != 'Y') return;
  if (make_index(0) != 1) make_index(1);
}

// Runs the repair program with every file and window closed, then opens the files
// again. False when the folder's lock cannot be taken back, because another copy took
// the folder meanwhile or the lock itself failed: this one then opens nothing and ends,
// so that two copies never write the same files. False too when a file could not be
// opened again: start-up said which, and the program ends.
bool start_repair_program() {
  close_all_files();
  pop_windows_to(0);
  // The repair program, or the command processor's message, starts at the top left.
  window(1, 1, kScreenCols, kScreenRows);
  release_store_lock();
  // When it cannot be run, the command processor's message stays long enough to read.
  if (run_program("zamfix") == -1) delay(2000);
  if (!take_store_lock()) {
    if (errno == EWOULDBLOCK)
      display_error("Another copy of zam now uses this folder, <ESC> to end ");
    else
      display_error("Cannot lock this folder's data files, <ESC> to end ");
    return false;
  }
  if (!initialize()) return false;
  open_main_screen("<ESC> to Exit the Program");
  display_menu(1);
  return true;
}

// The video-type question of the tape list: the type 0-9, or -1 when the owner left.
int ask_video_type() {
  put_window1(4, 3, 2, 10, 50, 18, " Video Print ", back_prompt());
  gotoxy(1, 1);
  beep();
  textcolor1(1);
  cputs("Enter Video Type to be Printed : ");
  textcolor1(15);
  gotoxy(1, 3);
  cputs(kVideoTypeEntryLines[0]);
  gotoxy(1, 4);
  cputs(kVideoTypeEntryLines[1]);
  for (;;) {
    gotoxy(35, 1);
    clreol();
    char* entry = get_user_entry();
    if (cancelled(entry)) return -1;
    long value = entry_value(entry);
    if (value >= 0 && value <= 9) {
      pop_window();
      return static_cast<int>(value);
    }
    beep();
  }
}

void clear_history_question() {
  put_window1(4, 15, 5, 15, 50, 18, " Business Functions ", previous_menu_prompt());
  gotoxy(1, 1);
  cputs("Enter the Customer Number: ");
  char* entry = get_user_entry();
  if (!cancelled(entry) && entry[0] != '\0') edit_hist(static_cast<int>(entry_value(entry)));
  pop_window();
}

}  // namespace

const char* previous_menu_prompt() {
  static const std::string prompt = prompt_line(24, "<ESC> to go to previous menu", 74);
  return prompt.c_str();
}

const char* exit_prompt() {
  static const std::string prompt = prompt_line(27, "<ESC> to exit the Program", 76);
  return prompt.c_str();
}

void display_menu(int menu_name) {
  const MenuWindow* m = find_menu(menu_name);
  if (m == nullptr) {
    put_window1(4, 15, 5, 5, 60, 10, " WARNING ", previous_menu_prompt());
    cprintf("Error in display_menu() function. Illegal parameter.\n");
    return;
  }
  put_window1(m->fore, m->back, m->left, m->top, m->right, m->bottom, m->title,
              m->exit_prompt ? exit_prompt() : previous_menu_prompt());
  for (const MenuLine& line : m->lines) {
    textcolor1(line.color);
    gotoxy(line.x, line.y);
    cputs(line.text);
  }
}

namespace {

// A regular menu entry: its key opens its window, runs its command in it and closes
// it again. The irregular keys of each menu are in the menu's own code.
struct MenuCommand {
  int key;
  int menu_window;
  void (*command)();
};

// Runs the entry of `key`; false when the menu has none.
template <size_t N>
bool run_menu_command(const MenuCommand (&commands)[N], int key) {
  for (const MenuCommand& c : commands)
    if (c.key == key) {
      in_menu_window(c.menu_window, c.command);
      return true;
    }
  return false;
}

const MenuCommand kVideoCommands[] = {
    {'A', 7, add_video},
    {'D', 8, del_video},
    {'S', 9, video_stat},
    {'L', 10, overdue},
};

const MenuCommand kCustomerCommands[] = {
    {'A', 12, add_cust},
    {'D', 18, del_cust},
    {'S', 11, cust_stat},
};

const MenuCommand kBusinessCommands[] = {
    {'S', 16, setup_info},
    {'D', 17, daily_tally},
    {'C', 19, cprint},
    {'M', 21, membership},
    {'I', 22, inventory},
};

// The hidden maintenance keys of the main menu, each in a window of its own title.
struct MaintenanceCommand {
  int key;
  const char* title;
  void (*command)();
};
const MaintenanceCommand kMaintenanceCommands[] = {
    {key::kCtrlD, " Reset Tapes ", reset_tapes},
    {key::kCtrlE, " Reset Cust ", reset_cust},
    {key::kCtrlZ, " change record", change_record},
};

// The owner's password in the current window, as the business menu asks it; false,
// after its notice, when it is wrong or cancelled.
bool owner_password_given() {
  clrscr();
  gotoxy(1, 1);
  cputs("Enter Password : ");
  if (password() == 0) return true;
  beep();
  cputs("\n\r Incorrect Password");
  delay(1000);
  return false;
}

// The maintenance keys are the owner's: each asks the password in its window first.
bool run_maintenance_command(int key) {
  for (const MaintenanceCommand& c : kMaintenanceCommands)
    if (c.key == key) {
      put_window1(4, 15, 20, 4, 78, 9, c.title, previous_menu_prompt());
      if (owner_password_given()) {
        clrscr();
        c.command();
      }
      return true;
    }
  return false;
}

// A command that may leave several windows open, each waiting for a key of its own.
void close_windows_on_keys(void (*command)()) {
  refwin = widx();
  command();
  while (widx() > refwin) {
    read_upper_key();
    pop_window();
  }
}

}  // namespace

void video_submenu() {
  display_menu(2);
  for (;;) {
    int key = read_upper_key();
    if (key == key::kEsc) return;
    if (key == 'T') {
      close_windows_on_keys(by_star);
    } else if (!run_menu_command(kVideoCommands, key)) {
      beep();
    }
  }
}

void cust_submenu() {
  display_menu(3);
  for (;;) {
    int key = read_upper_key();
    if (key == key::kEsc) return;
    if (key == 'H') {
      pop_window();
      refwin = widx();
      display_hist();
      pop_windows_to(refwin);
      return;
    }
    if (!run_menu_command(kCustomerCommands, key)) beep();
  }
}

void rent_submenu() { in_menu_window(13, rent_video); }

void business_submenu() {
  if (!owner_password_given()) return;
  pop_window();
  display_menu(5);
  for (;;) {
    int key = read_upper_key();
    switch (key) {
      case key::kEsc: return;
      case 'V': {
        int rating = ask_video_type();
        if (rating < 0) return;
        print_by_rating(rating);
        pop_window();
        break;
      }
      case 'H': clear_history_question(); break;
      // Letters and labels leave their window open for the menu to close.
      case 'L':
        print_letters();
        pop_window();
        break;
      case 'A':
        print_labels();
        pop_window();
        break;
      default:
        if (!run_menu_command(kBusinessCommands, key)) beep();
    }
  }
}

bool main_menu_loop() {
  display_menu(1);
  bool leave = false;
  bool files_lost = false;  // not given back after the repair program
  while (!leave) {
    textcolor(4);
    gotoxy(25, 8);
    int key = read_upper_key();
    switch (key) {
      case 'V': video_submenu(); break;
      case 'C': cust_submenu(); break;
      case 'R': rent_submenu(); break;
      case 'T':
        display_menu(15);
        return_video();
        break;
      case 'B':
        display_menu(5);
        business_submenu();
        break;
      case 'M': sort_question(); break;
      case 'F': leave = files_lost = !start_repair_program(); break;
      case 'X': put_window1(4, 15, 2, 4, 50, 8, " SORT ", back_prompt()); break;
      case key::kEsc: exit_question_and_maybe_leave(leave); break;
      default:
        if (!run_maintenance_command(key)) beep();
    }
    if (leave) break;
    sync_data_files();
    pop_windows_to(kMainMenuDepth);
  }
  return !files_lost;
}
