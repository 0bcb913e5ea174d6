// The pieces every entry screen is made of: positions of its fields, refused entries
// and notices, single keys, typed numbers and amounts, and labelled text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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
// A refused entry with its notice: the beep, then the notice at the entry for `ms`.
void refuse_with_notice(const ScreenPosition& at, const char* notice, int ms);
// One key without echo, letters upper-cased; an extended key reads as 0, whole.
int read_upper_key();
// The same with echo: the key is shown, an extended key is not (it is no character).
int read_upper_key_echoed();
// Keys until one of "1" to `last_line`: its number; -1 for ESC. Any other key beeps.
// With `echo` each key is shown and a refused one cleared again.
int read_line_number(int last_line, bool echo = false);
// The decimal value of an entry's leading digits, as the entry screens read numbers
// (an optional sign, then digits; anything else counts as 0).
long entry_value(const char* entry);
// The amount a fee entry gives: its leading decimal number (sign, digits, a point,
// an exponent), 0 when it has none or when it is no finite single-precision amount.
// Only decimal: "0X10", "INF" and "NAN" count as 0, as a counter's keypad would mean.
float entry_amount(const char* entry);

// The record number a choice entry names: at most five characters whose value is at
// least 1 and below `next_num`; 0 when the entry names none.
uint16_t typed_record_number(const char* entry, uint16_t next_num);

// The number-entry check of the counter's record numbers (renting, returning,
// deleting a customer, membership): the entry's value, or 0 (no record) when it is
// smaller than 10 x (length - 1), so that "05" and "12A" name nothing while "25A"
// names 25. A value that is negative or does not fit 16 bits also names nothing,
// rather than wrapping onto another record.
uint16_t counter_number(const char* entry);

// What a deletion's number question shows: the notices of a number that names no
// record and of a deleted record (each for `notice_ms`), and the message of a record
// that cannot be read.
struct LiveRecordTexts {
  const char* no_such_record;
  const char* deleted_record;
  const char* read_error;
  int notice_ms;
};
// Asks at `at` until an entry of one to five characters names, by the counter's
// check, a record below `next_num()` that `read` reads (0) and finds not deleted.
// Answers its number; 0 after ESC, a count that failed (next_num() 0, its message
// shown) or a failed read (`read_error` shown).
uint16_t choose_live_record(const ScreenPosition& at, uint16_t (*next_num)(),
                            const std::function<int(uint16_t number, bool& deleted)>& read,
                            const LiveRecordTexts& texts);

// Prints a fixed text field up to its terminator, never past the field.
void print_field(const char* field, size_t size);
template <size_t N>
void print_field(const char (&field)[N]) {
  print_field(field, N);
}

// One entry for a text line at `at`: 1 to size - 1 characters replace `field`. A longer
// entry, and an empty one when `notice_when_empty`, beeps, shows " Exceeded maximum
// string length " for a second and clears the line; an empty one otherwise only beeps
// and clears it. The field keeps its value then. False when the clerk pressed ESC.
// The notice goes to `notice_fallback` when it does not fit on the line's row.
bool correct_text_line(const ScreenPosition& at, const ScreenPosition& notice_fallback, char* field,
                       size_t size, bool notice_when_empty);
template <size_t N>
bool correct_text_line(const ScreenPosition& at, const ScreenPosition& notice_fallback, char (&field)[N],
                       bool notice_when_empty) {
  return correct_text_line(at, notice_fallback, field, N, notice_when_empty);
}

// Writes `text` at the cursor as far as the text area's right edge. The last cell of
// the row is filled where it stands, so a row that fits exactly shows whole and a
// longer one is cut there, never wrapping onto the next row or, on the area's last
// row, scrolling the area. False once that last cell is written: the row is full and
// nothing more may follow on it.
bool put_in_row(const std::string& text);
