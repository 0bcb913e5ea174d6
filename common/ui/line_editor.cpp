/*
 * Collects one typed line in a single static buffer, so the pointer handed back is good only until
 * the next entry; text needed longer must be copied first.
 */
#include "common/ui/line_editor.h"

#include "common/program_variant.h"
#include "platform/console.h"
#include "platform/keyboard.h"

char user_entry[kMaxEntry + 1];

void erase_left() {
  if (program->backspace_by_cursor_sequence) {
    stdout_write("\x1b[D");
    putch(' ');
    stdout_write("\x1b[D");
  } else {
    cputs("\b \b");
  }
}

char* get_user_entry() {
  int stored = 0;
  bool typed_non_space = false;
  // The row is cleared only after the first key arrives, so a value shown there stays readable
  // until typing starts.
  int c = getch();
  clreol();
  // The key after the 31st character ends the entry and is dropped, though ESC there still cancels
  // it.
  while (c != key::kEsc && c != key::kEnter && stored < kMaxEntry) {
    if (c == key::kBackspace) {
      if (stored > 0) {
        erase_left();
        --stored;
      }
    } else if (c >= 32 && c <= 126) {
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      if (c != ' ' || typed_non_space) {
        typed_non_space = true;
        user_entry[stored++] = static_cast<char>(c);
        putch(c);
      }
    }
    c = getch();
  }
  if (c == key::kEsc) {
    user_entry[0] = 27;
    return user_entry;
  }
  user_entry[stored] = '\0';
  return user_entry;
}
