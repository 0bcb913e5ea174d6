#include "common/ui/form.h"

#include <cstdlib>
#include <cstring>

#include "common/ui/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

void refuse_at(int x, int y) {
  beep();
  gotoxy(x, y);
  clreol();
}

void show_notice(int x, int y, const char* notice, int ms) {
  gotoxy(x, y);
  cputs(notice);
  delay(ms);
  gotoxy(x, y);
  clreol();
}

int read_upper_key() {
  int c = getch();
  if (c == 0) {
    getch();  // an extended key is one key: its scan code is no letter of its own
    return 0;
  }
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

void copy_field(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}

long entry_value(const char* entry) { return std::strtol(entry, nullptr, 10); }
