#include "store/startup.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "common/ui/window_stack.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/settings.h"

namespace {


// Opens `name` into `fp`, closing what the handle held, so that a file opened again
// after it was just created does not leave the first handle behind.
bool open_into(std::FILE*& fp, const char* name, const char* mode) {
  file_close(fp);
  fp = file_open(name, mode);
  return fp != nullptr;
}

// A missing database's question, in its warning window.
struct MissingFileQuestion {
  bool plain_window;     // opened with put_window rather than put_window1
  int left, right;       // the window spans rows 18 to 22
  std::string prompt;
  bool beep_in_window;   // the beep comes with the warning, not before the window
  const char* warning;
  const char* question;
};

// True when the user answered Y.
bool ask(const MissingFileQuestion& q) {
  auto open = q.plain_window ? put_window : put_window1;
  open(5, 15, q.left, 18, q.right, 22, "WARNING", q.prompt.c_str());
  gotoxy(1, 1);
  if (q.beep_in_window) beep();
  cputs(q.warning);
  gotoxy(1, 2);
  cputs(q.question);
  bool yes = read_upper_key() == 'Y';
  pop_window();
  return yes;
}

// A password the business menu's entry can give back, once upper-cased: 1 to 7
// characters, none a blank, a control key or outside plain ASCII.

// The owner chooses the password when the store is set up and no installation
// setting gives one: there is never a built-in password. It is typed as at the
// business menu, an "X" for every key. `setting_refused` says that the setting was
// there but cannot be a password.
std::string ask_owner_password(bool setting_refused) {
  put_window1(4, 15, 10, 8, 70, 14, " OWNER PASSWORD ",
              prompt_line(20, "Type the password and <Enter>", 76).c_str());
  gotoxy(1, 1);
  cputs("Choose the owner's password (1 to 7 characters)");
  if (setting_refused) {
    gotoxy(1, 4);
    cputs("ZAM_INITIAL_PASSWORD is not a valid password");
  }
  const char* prompt = "Password: ";
  for (;;) {
    gotoxy(1, 2);
    clreol();
    cputs(prompt);
    int x = wherex();
    std::string chosen;
    if (read_new_password(chosen) == NewPassword::typed) {
      pop_window();
      return chosen;
    }
    beep();
    show_notice(x, 2, "1 to 7 characters, no blanks", 1500);
  }
}

std::string initial_password() {
  const auto& configured = settings().initial_password;
  if (!configured) return ask_owner_password(false);
  std::string p = *configured;
  for (char& c : p)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return valid_password(p) ? p : ask_owner_password(true);
}

constexpr const char* kCustError = "ERROR: Customer File Access Error - See ZAM User's Manual";
constexpr const char* kHistError = "History File Error,<ESC> to continue ";
constexpr const char* kTapesError = "ERROR: Videotape File Access Error - See ZAM User's Manual";
constexpr const char* kSetupError = "ERROR: Setup File Access Error - See ZAM User's Manual";
constexpr const char* kTallyError = "ERROR: Daily Tally File Access Error - See ZAM User's Manual";
constexpr const char* kStarError = "ERROR: Star File Access Error - See ZAM User's Manual";
constexpr const char* kRentalError = "ERROR: Customer Rental File Access Error - See ZAM User's Manual";

enum class Opened { yes, missing, failed };

// Opens a data file that should be there for reading and writing. Only a file that
// does not exist is missing and may be created; any other failure (access refused,
// an I/O error, no handle left) leaves the file as it is.
Opened open_existing(std::FILE*& fp, const char* name) {
  if (open_into(fp, name, "r+b")) return Opened::yes;
  return errno == ENOENT ? Opened::missing : Opened::failed;
}

// A file that is there could not be opened or read: its message, every file closed
// again, and the program ends.
bool access_failure(const char* message) {
  display_error(message);
  close_all_files();
  return false;
}

// A file start-up cannot do without was not opened: a missing one stops the opening
// and the program goes on; one that is there ends the program.
bool report_unopened(Opened how, const char* message) {
  if (how == Opened::failed) return access_failure(message);
  display_error(message);
  return true;
}

// True when "setup" is too short to hold its record, or was never created: the
// default record then replaces it. A record that is there but could not be read, or
// a length that cannot be learned, is no reason to overwrite the owner's settings.
bool setup_too_short() {
  if (setup_fp == nullptr) return true;
  long length = file_size(setup_fp);
  return length >= 0 && length < static_cast<long>(sizeof(SETUP_STRUCT));
}

}  // namespace

void open_main_screen(const char* exit_text) {
  put_window1(1, 3, 1, 1, 80, 24, " VIDEO INVENTORY ", prompt_line(27, exit_text, 76).c_str());
}

bool show_title_and_initialize() {
  textcolor(0);
  window_stack_reset();
  clrscr();
  open_main_screen("<ESC> to exit the Program");
  put_window1(15, 1, 20, 5, 51, 11, " REV 5.1 ", prompt_line(24, "Depress any Key to Continue", 76).c_str());
  gotoxy(1, 1);
  cputs("   ZAM Video Store System");
  gotoxy(1, 2);
  cputs("  for the rental counter");
  gotoxy(1, 4);
  cputs("       Release 5.1");
  // The title shows while the data files are opened, not only once they are.
  show_screen();
  if (!initialize()) {
    pop_window();
    return false;
  }
  read_upper_key();  // any key, an extended one whole: its scan code is no menu key
  pop_window();
  return true;
}

void setup_init() {
  std::string password = initial_password();
  if (!open_into(setup_fp, "setup", "w+b")) {
    display_error(kSetupError);
    return;
  }
  SETUP_STRUCT setup{};
  copy_field(setup.password, password.c_str());
  setup.max_rentals = 5;
  setup.member_period = 7;
  setup.late_fee = 0.0f;
  setup.label_spacing = settings().label_spacing;
  setup.ind_late = setup.pak_late = setup.drama_late = setup.bungl_late = setup.gujrt_late = setup.tamil_late =
      setup.norat_late = setup.mal_late = setup.kan_late = setup.songs_late = 7;
  // A record the file refuses only at the flush is no more written than one it refuses at once.
  if (write_record_flushed(setup_fp, 1, setup) != 0) display_error(" Setup file write error, <ESC> to continue ");
}

void create_hist() {
  uint16_t next = reported_next_cust_num();
  if (next == 0) return;
  const HIST_STRUCT empty{};
  for (uint32_t n = 1; n < next; ++n) {
    if (write_record(hist_fp, n, empty) != 0) {
      display_error(" Hist file write error, <ESC> to go back");
      return;
    }
  }
  if (hist_fp != nullptr && file_flush(hist_fp) != 0) display_error(" Hist file write error, <ESC> to go back");
}

int16_t make_alpha() {
  for (int k = 1; k <= 26; ++k) {
    ALPHA_STRUCT letter{static_cast<char>(64 + k), 0, 0, 0};
    if (write_record(alpha_fp, static_cast<uint32_t>(k), letter) != 0) {
      display_error(" Alpha index file open error, <ESC> and sort the database");
      return 1;
    }
  }
  return 0;
}

bool initialize() {
  Opened cust = open_existing(cust_fp, "cust");
  if (cust == Opened::failed) return access_failure(kCustError);
  if (cust == Opened::missing) {
    if (!ask({false, 10, 70, prompt_line(21, "Y to create new database", 75), true,
              "WARNING:No customer database found..", "Is this start of all customer entries?(Y/N)"})) {
      display_error(kCustError);
      return true;
    }
    // A file that cannot be created stops the opening, and says so.
    if (!open_into(cust_fp, "cust", "wb+")) return report_unopened(Opened::missing, kCustError);
    if (!open_into(rent_fp, "rental", "wb+")) return report_unopened(Opened::missing, kRentalError);
    if (!open_into(hist_fp, "hist", "wb+")) display_error(kHistError);
  }

  Opened hist = open_existing(hist_fp, "hist");
  if (hist == Opened::failed) return access_failure(kHistError);
  if (hist == Opened::missing) {
    if (ask({true, 10, 60, prompt_line(74, "", 74), true, "WARNING:No Customer's History File found..",
             "Do You Want to Create A NEW File?(Y/N)"})) {
      if (!open_into(hist_fp, "hist", "w+b")) display_error(kHistError);
      create_hist();
    } else {
      display_error(kHistError);
    }
  }

  Opened tapes = open_existing(video_fp, "tapes");
  if (tapes == Opened::failed) return access_failure(kTapesError);
  if (tapes == Opened::missing) {
    beep();
    if (!ask({false, 20, 60, prompt_line(22, "Y to create new database", 75), false,
              "WARNING:No Videotape database found..", "Is this start of all entries?(Y/N)"})) {
      display_error(kTapesError);
      return true;
    }
    if (!open_into(video_fp, "tapes", "w+b")) return report_unopened(Opened::missing, kTapesError);
    std::FILE* star = file_open("star", "w+b");
    if (star == nullptr) return report_unopened(Opened::missing, kStarError);
    file_close(star);
  }

  if (Opened star = open_existing(star_fp, "star"); star != Opened::yes)
    return report_unopened(star, kStarError);

  Opened setup_file = open_existing(setup_fp, "setup");
  if (setup_file == Opened::failed) return access_failure(kSetupError);
  if (setup_file == Opened::missing) setup_init();
  SETUP_STRUCT setup;
  // A setup file that could not be created was told once and is not tried again.
  if (setup_fp != nullptr && read_record(setup_fp, 1, setup) != 0) {
    if (!setup_too_short()) return access_failure(kSetupError);
    setup_init();
  }

  Opened tally = open_existing(tally_fp, "tally");
  if (tally == Opened::failed) return access_failure(kTallyError);
  if (tally == Opened::missing) {
    if (!open_into(tally_fp, "tally", "w+b")) {
      display_error(kTallyError);
    } else {
      TALLY_STRUCT first{};
      first.date_time = now_seconds();
      if (write_record_flushed(tally_fp, 1, first) != 0) {
        display_error("Tally file problem,<ESC> to go back");
        return true;
      }
    }
  }

  if (Opened rental = open_existing(rent_fp, "rental"); rental != Opened::yes)
    return report_unopened(rental, kRentalError);

  // The index files are created empty when missing, and the letter table with its
  // 26 letters; the sort fills them. One that is there but cannot be opened is told
  // and left as it is, and the program goes on without it.
  struct IndexFile {
    std::FILE*& fp;
    const char* name;
    const char* message;
  };
  for (const IndexFile& index : {IndexFile{custi_fp, "cust.index", "Cust Index file error, <ESC> to continue"},
                                 IndexFile{videoi_fp, "video.index", "Video Index file error, <ESC> to continue"},
                                 IndexFile{alpha_fp, "alpha.ind", "Alpha Index file error, <ESC> to continue"},
                                 IndexFile{stari_fp, "star.index", "Star Index file error, <ESC> to continue"}}) {
    Opened opened = open_existing(index.fp, index.name);
    if (opened == Opened::yes) continue;
    if (opened == Opened::failed || !open_into(index.fp, index.name, "w+b")) {
      display_error(index.message);
    } else if (&index.fp == &alpha_fp) {
      if (make_alpha() == 1 || file_flush(alpha_fp) != 0) display_error("Alpha Index File error, <ESC> to continue");
    }
  }
  return true;
}
