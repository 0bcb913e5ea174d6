#include "common/ui/prompted_entry.h"

#include <cstring>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "platform/console.h"
#include "platform/keyboard.h"

char* get_prompt_info(int x_position, int y_position) {
  for (;;) {
    char* entry = get_user_entry();
    if (cancelled(entry) || entry[0] != '\0') return entry;
    beep();
    gotoxy(x_position, y_position);
    clreol();
  }
}

int read_password(char (&typed)[9]) {
  int stored = 0;
  int c = getch();
  while (c != key::kEsc && c != key::kEnter && stored < 8) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == key::kBackspace) {
      if (stored > 0) {
        erase_left();
        --stored;
      }
    } else {
      typed[stored++] = static_cast<char>(c);
      putch('X');
    }
    c = getch();
  }
  typed[stored] = '\0';
  return c == key::kEsc || stored == 8 ? -1 : stored;
}

int password() {
  SETUP_STRUCT setup;
  if (read_record(setup_fp, 1, setup) != 0) {
    display_error(" Setup file read error, <ESC> to continue ");
    return 1;
  }
  char typed[9];
  int stored = read_password(typed);
  if (stored < 0) return 27;
  char stored_password[sizeof setup.password + 1] = {};
  std::memcpy(stored_password, setup.password, sizeof setup.password);
  // Compared by length too: a control key typed as 0 must not cut the entry short.
  bool same = static_cast<size_t>(stored) == std::strlen(stored_password) &&
              std::memcmp(typed, stored_password, static_cast<size_t>(stored)) == 0;
  return same ? 0 : 1;
}

std::FILE* next_line(std::FILE* fp_disk) {
  std::fputc(13, fp_disk);
  std::fputc(10, fp_disk);
  return fp_disk;
}
