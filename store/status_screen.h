// What the videotape and customer status screens share: choosing a record by number
// or by name, the confirm-or-correct loop and the corrections of a text line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/ui/form.h"


// Prints a fixed text field up to its terminator, never past the field.
void print_field(const char* field, size_t size);
template <size_t N>
void print_field(const char (&field)[N]) {
  print_field(field, N);
}

// The record number a choice entry names: at most five characters whose value is at
// least 1 and below `next_num`; 0 when the entry names none.
uint16_t typed_record_number(const char* entry, uint16_t next_num);

enum class NumberCheck { accepted, refused, failed };

// How a status screen has the clerk choose a record: a number typed at the number
// prompt, or, after Enter alone, a name looked up in the name index.
struct RecordChoice {
  const char* number_prompt;   // at (1, 1)
  const char* invalid_number;  // shown at the entry for a refused number
  const char* name_prompt;     // at (1, 2) after Enter alone
  size_t longest_name;         // a longer name counts as empty
  int lookup_file;             // find_matching's file: 0 customers, 1 tapes
  // Runs before each number prompt; may be empty.
  std::function<void()> start_pass;
  // Judges a non-empty number entry and sets `number` when it accepts it. `failed`
  // means it has shown its message and the command ends.
  std::function<NumberCheck(const char* entry, uint16_t& number)> check;
};

// Asks until a record is chosen and answers its number, the question position left
// at the number entry; 0 when the clerk pressed ESC or the check failed.
uint16_t choose_record(const RecordChoice& choice, ScreenPosition& question);

enum class Answer { quit, confirmed, confirmed_after_correction };

// Asks "Is ABOVE information CORRECT? (Y/N) " at `question` until Y or ESC. N asks,
// with `line_prompt`, for a line from 1 to `last_line` and has `correct_line` read it;
// `correct_line` answers false when the clerk pressed ESC there.
Answer confirm_or_correct(const ScreenPosition& question, int last_line, const char* line_prompt,
                          const std::function<bool(int)>& correct_line);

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


