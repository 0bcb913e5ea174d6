/*
 * Supplies entry forms with cursor moves, refusals, single-key reads and the conversion of typed
 * text into numbers, amounts and fixed fields. Key reads go through `read_upper_key`, so
 * `read_line_number` sees an extended key as one refused key. The converters work on the text
 * alone and do not touch the screen.
 */
#include "common/ui/form.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>

#include "common/ui/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

ScreenPosition cursor_position() { return {wherex(), wherey()}; }

void go_to(const ScreenPosition& at) { gotoxy(at.x_position, at.y_position); }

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

int read_line_number(int last_line) {
  for (;;) {
    int k = read_upper_key();
    if (k == key::kEsc) return -1;
    if (k >= '1' && k <= '0' + last_line) return k - '0';
    beep();
  }
}

void copy_field(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  // Longer text is cut to leave a terminator: with size 8, "ABCDEFGHIJ" is stored as "ABCDEFG".
  if (n >= size) n = size - 1;
  std::memcpy(field, text, n);
  // Fills the whole rest, so nothing of a longer old value stays in the field behind the new text.
  std::memset(field + n, 0, size - n);
}

long entry_value(const char* entry) { return std::strtol(entry, nullptr, 10); }

float entry_amount(const char* entry) {
  // Take only the decimal prefix, so that strtod's hexadecimal and INF/NAN forms
  // never reach a fee.
  std::string number;
  const char* p = entry;
  while (*p == ' ') ++p;
  if (*p == '+' || *p == '-') number += *p++;
  auto digits = [&] {
    bool any = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      number += *p++;
      any = true;
    }
    return any;
  };
  bool whole = digits();
  bool fraction = false;
  if (*p == '.') {
    number += *p++;
    fraction = digits();
  }
  // A sign or a point alone is no number: "-" and "." give 0, while "5." and ".5" count.
  if (!whole && !fraction) return 0;
  if (*p == 'E' || *p == 'e') {
    std::string mantissa = number;
    number += *p++;
    if (*p == '+' || *p == '-') number += *p++;
    // Undoes the exponent when no digit follows it, so "3E" counts as 3.
    if (!digits()) number = mantissa;
  }
  double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0;
  return static_cast<float>(value);
}
