// The one confirmation of the screens that change records: "Is ABOVE information
// correct? (Y/N)" until Y or ESC, where N has the clerk pick a line by its number and
// enter it again. The screens differ only in the details a style holds.
#pragma once

#include <functional>

#include "common/ui/entry_screen.h"

// The question most screens confirm with.
inline constexpr const char* kAboveCorrectQuestion = "Is ABOVE information CORRECT? (Y/N) ";

struct ConfirmationStyle {
  const char* question;     // printed at the question's position
  int question_color;
  int answer_color;         // set after the question, for the answer's echo
  int text_color;           // set after the line prompt
  bool echo_answer;         // the Y/N key is shown
  bool reprint_question;    // printed again before every answer, not only the first
  const char* line_prompt;  // "Type line number to be corrected: "
  int line_prompt_color;
  int line_prompt_row;      // its row; 0 puts it in place of the question
  bool echo_line_number;    // the line number key is shown
};

enum class Answer { quit, confirmed, confirmed_after_correction };

// Asks at `question_at` until Y or ESC. N asks for a line from 1 to `last_line` and
// has `correct_line` enter it again; with `last_line` 0 the screen has no corrections
// and N leaves as ESC does; `correct_line` answers false when the clerk
// pressed ESC there. `before_answer`, when given, runs before each answer is read
// (a screen whose figures change with the time shows them again there) and leaves
// the cursor where it found it.
Answer confirm_or_correct(const ConfirmationStyle& style, const ScreenPosition& question_at, int last_line,
                          const std::function<bool(int line)>& correct_line,
                          const std::function<void()>& before_answer = {});
