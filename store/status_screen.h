// How the videotape and customer status screens have the clerk choose a record: by
// number or by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/ui/confirmation.h"
#include "common/ui/entry_screen.h"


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

// The status screens' confirmation: "Is ABOVE information CORRECT? (Y/N) " printed
// again before every answer, the line question in its place.
ConfirmationStyle status_confirmation(const char* line_prompt);
