// Small pieces the entry screens share.
#pragma once

#include <cstddef>

// A position in the current window; the entry screens keep a table `line` of them:
// entry 0 the current question, entry k the field of correctable line k.
struct ScreenPosition {
  int x_position;
  int y_position;
};
ScreenPosition cursor_position();
void go_to(const ScreenPosition& at);

// A refused entry: beep, back to the entry position, clear the rest of the row.
void refuse_at(int x, int y);
// Shows `notice` at (x, y) for `ms` milliseconds, then clears it again.
void show_notice(int x, int y, const char* notice, int ms);
// One key without echo, letters upper-cased; an extended key reads as 0, whole.
int read_upper_key();
// Keys without echo until one of "1" to `last_line`: its number; -1 for ESC. Any
// other key beeps.
int read_line_number(int last_line);
// Copies text into a fixed field of `size` bytes, cut to fit and NUL-terminated.
void copy_field(char* field, size_t size, const char* text);
template <size_t N>
void copy_field(char (&field)[N], const char* text) {
  copy_field(field, N, text);
}
// The decimal value of an entry's leading digits, as the entry screens read numbers
// (an optional sign, then digits; anything else counts as 0).
long entry_value(const char* entry);
// The amount a fee entry gives: its leading decimal number (sign, digits, a point,
// an exponent), 0 when it has none or when it is no finite single-precision amount.
// Only decimal: "0X10", "INF" and "NAN" count as 0, as a counter's keypad would mean.
float entry_amount(const char* entry);
