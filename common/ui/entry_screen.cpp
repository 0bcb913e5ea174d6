/*
 * Turns keys and typed text into checked values for the entry screens and shows refusals where the
 * entry was made. The text converters answer 0 for an entry they cannot use, which works for
 * record numbers because those start at 1. `choose_live_record` joins the pieces: it takes an
 * entry, checks it with `counter_number` against the current count, has the record read, and asks
 * again after a refusal.
 */
#include "common/ui/entry_screen.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>

#include "common/records.h"
#include "common/ui/line_editor.h"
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

void refuse_with_notice(const ScreenPosition& at, const char* notice, int ms) {
  refuse_at(at.x_position, at.y_position);
  show_notice(at.x_position, at.y_position, notice, ms);
}

int read_upper_key() {
  int c = getch();
  if (c == 0) {
    getch();  // an extended key is one key: its scan code is no letter of its own
    return 0;
  }
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int read_upper_key_echoed() {
  int c = read_upper_key();
  if (c != 0) putch(c);
  return c;
}

int read_line_number(int last_line, bool echo) {
  for (;;) {
    // Taken before the key is read, because an echoed key moves the cursor and a refused one is
    // wiped from here.
    ScreenPosition at = cursor_position();
    int k = echo ? read_upper_key_echoed() : read_upper_key();
    if (k == key::kEsc) return -1;
    // One key gives one digit, so `last_line` must not exceed 9. With 3, the keys '1' to '3' pass
    // and '4' beeps.
    if (k >= '1' && k <= '0' + last_line) return k - '0';
    beep();
    if (echo) {
      go_to(at);
      clreol();
    }
  }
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
  if (!whole && !fraction) return 0;
  if (*p == 'E' || *p == 'e') {
    std::string mantissa = number;
    number += *p++;
    if (*p == '+' || *p == '-') number += *p++;
    // An exponent without digits is dropped whole: "12.5E+" falls back to "12.5" instead of losing
    // the amount.
    if (!digits()) number = mantissa;
  }
  double value = std::strtod(number.c_str(), nullptr);
  // Checked before narrowing, since converting a double beyond the float range is undefined.
  // "1E40" is a finite double but gives 0 here.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0;
  return static_cast<float>(value);
}

uint16_t typed_record_number(const char* entry, uint16_t next_num) {
  if (std::strlen(entry) > 5) return 0;
  long value = entry_value(entry);
  // `next_num` is the first number not in use: with 12, the entry "11" is accepted and "12" gives
  // 0.
  return value >= 1 && value < next_num ? static_cast<uint16_t>(value) : 0;
}

uint16_t counter_number(const char* entry) {
  long value = entry_value(entry);
  if (value < 0 || value > UINT16_MAX) return 0;
  long length = static_cast<long>(std::strlen(entry));
  // The bound is compared as a 16-bit number, so an empty entry's bound wraps high.
  auto bound = static_cast<uint16_t>(10 * (length - 1));
  // The bound grows by ten with each character typed: "12" is held against 10 and gives 12, while
  // "0012" is held against 30 and gives 0. A single digit has the bound 0 and passes.
  return static_cast<uint16_t>(value) < bound ? 0 : static_cast<uint16_t>(value);
}

uint16_t choose_live_record(const ScreenPosition& at, uint16_t (*next_num)(),
                            const std::function<int(uint16_t number, bool& deleted)>& read,
                            const LiveRecordTexts& texts) {
  constexpr size_t kLongestNumber = 5;
  for (;;) {
    go_to(at);
    const char* entry = get_user_entry();
    if (cancelled(entry)) return 0;
    // Asked for again after each entry, so the check uses the count as it stands now.
    const uint16_t next = next_num();
    if (next == 0) return 0;
    const size_t length = std::strlen(entry);
    const uint16_t number = counter_number(entry);
    if (length < 1 || length > kLongestNumber || number < 1 || number >= next) {
      refuse_with_notice(at, texts.no_such_record, texts.notice_ms);
      continue;
    }
    bool deleted = false;
    // A failed read ends the question, while a refused number only repeats it.
    if (read(number, deleted) != 0) {
      display_error(texts.read_error);
      return 0;
    }
    if (deleted) {
      refuse_with_notice(at, texts.deleted_record, texts.notice_ms);
      continue;
    }
    return number;
  }
}

void print_field(const char* field, size_t size) { cprintf("%.*s", static_cast<int>(size), field); }

bool correct_text_line(const ScreenPosition& at, const ScreenPosition& notice_fallback, char* field,
                       size_t size, bool notice_when_empty) {
  static constexpr char kTooLong[] = " Exceeded maximum string length ";
  constexpr int kNoticeMs = 1000;
  go_to(at);
  clreol();
  const char* entry = get_user_entry();
  if (cancelled(entry)) return false;
  size_t length = std::strlen(entry);
  // Strictly below `size`, which leaves a byte for the terminator: a 16-byte field takes at most
  // 15 characters.
  if (length >= 1 && length < size) {
    copy_field(field, size, entry);
    return true;
  }
  refuse_at(at.x_position, at.y_position);
  if (length > 0 || notice_when_empty) {
    // A notice that would wrap onto the next line's label goes to the question row.
    int room = console.right - console.left + 1 - at.x_position + 1;
    // The notice has 32 characters. In an 80-column window it fits at column 49, where exactly 32
    // cells remain, and moves to the fallback from column 50 on.
    const ScreenPosition& where = room >= static_cast<int>(sizeof kTooLong) - 1 ? at : notice_fallback;
    show_notice(where.x_position, where.y_position, kTooLong, kNoticeMs);
  }
  // True says only that ESC was not pressed; after a refusal the field still has its old value.
  return true;
}

bool put_in_row(const std::string& text) {
  const int last_column = console.right - console.left + 1;
  for (char c : text) {
    // In an 80-column area starting from column 1, a text of 79 characters goes out through
    // `putch` alone and answers true; an 80th is placed as a cell below and answers false.
    if (wherex() < last_column) {
      putch(static_cast<unsigned char>(c));
      continue;
    }
    // putch would move the cursor past the edge, wrapping or scrolling: the cell is
    // put in place and the cursor stays.
    const uint8_t cell[2] = {static_cast<uint8_t>(c), current_attr()};
    puttext(console.cursor_x, console.cursor_y, console.cursor_x, console.cursor_y, cell);
    return false;
  }
  return true;
}
