/*
 * Builds stricter entries on single keys and the shared line editor. An owner's new password
 * passes from read_password, which collects the keys, through read_new_password, which sorts the
 * outcome, to enter_new_password, which repeats until it is accepted or cancelled. The check of an
 * existing password uses the same key reader, so both see letters upper-cased.
 */
#include "common/ui/prompted_entry.h"

#include <cstring>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/entry_screen.h"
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

int read_password(char (&typed)[9], int* ended_by) {
  int stored = 0;
  int c = getch();
  // Stopping at 8 leaves the ninth byte of `typed` for the NUL.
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
  if (ended_by != nullptr) *ended_by = c;
  return c == key::kEsc || stored == 8 ? -1 : stored;
}

bool valid_password(std::string_view password) {
  constexpr size_t kLongest = sizeof SETUP_STRUCT{}.password - 1;
  if (password.empty() || password.size() > kLongest) return false;
  for (char c : password)
    if (c < 33 || c > 126) return false;
  return true;
}

NewPassword read_new_password(std::string& password) {
  char typed[9];
  int ended_by = 0;
  int length = read_password(typed, &ended_by);
  // A length of -1 stands for both ESC and eight characters; the ending key tells them apart.
  if (length < 0 && ended_by == key::kEsc) return NewPassword::cancelled;
  if (length < 0) {
    // Too long: what follows, up to the entry's end, belongs to this entry.
    for (int c = ended_by; c != key::kEnter && c != key::kEsc;) c = getch();
    return NewPassword::refused;
  }
  if (length == 0) return NewPassword::empty;
  // The view takes its length from the count, not from a NUL, so an extended key's 0 stays in it
  // and valid_password refuses it.
  std::string_view entry(typed, static_cast<size_t>(length));
  if (!valid_password(entry)) return NewPassword::refused;
  password = entry;
  return NewPassword::typed;
}

// Needs setup_fp open. A failed read answers 1, the same as a wrong password, so callers refuse in
// both cases.
int password() {
  SETUP_STRUCT setup;
  if (read_record(setup_fp, 1, setup) != 0) {
    display_error(" Setup file read error, <ESC> to continue ");
    return 1;
  }
  char typed[9];
  int stored = read_password(typed);
  if (stored < 0) return 27;
  // One zeroed byte more than the field, so strlen stops even when the stored password fills it
  // without a NUL.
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

bool enter_new_password(char (&field)[8]) {
  // Taken before the first key, since typing moves the cursor and a refused entry must restart
  // here.
  const ScreenPosition at = cursor_position();
  for (;;) {
    std::string typed;
    switch (read_new_password(typed)) {
      case NewPassword::cancelled: return false;
      case NewPassword::empty: return true;
      case NewPassword::typed: copy_field(field, typed.c_str()); return true;
      case NewPassword::refused: refuse_at(at.x_position, at.y_position); break;
    }
  }
}
