/*
 * Repeats a yes-or-no question until the clerk accepts the record or gives up. `ask` prints the
 * question and returns where it ended, which is where the answer is read. On N, `choose_line` gets
 * a line number, the caller's `correct_line` enters that line again, and the loop goes back to the
 * question. ESC at any of these steps ends in `Answer::quit`.
 */
#include "common/ui/confirmation.h"

#include "common/ui/message.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

ScreenPosition ask(const ConfirmationStyle& style, const ScreenPosition& question_at) {
  go_to(question_at);
  clreol();
  textcolor(style.question_color);
  cputs(style.question);
  textcolor(style.answer_color);
  return cursor_position();
}

// The line prompt; false when the clerk pressed ESC, else `line` is chosen.
bool choose_line(const ConfirmationStyle& style, const ScreenPosition& question_at,
                 const ScreenPosition& answer_at, int last_line, int& line) {
  if (style.line_prompt_row == 0) {
    go_to(question_at);
  } else {
    go_to(answer_at);
    clreol();
    gotoxy(1, style.line_prompt_row);
  }
  clreol();
  textcolor(style.line_prompt_color);
  cputs(style.line_prompt);
  textcolor(style.text_color);
  clreol();
  line = read_line_number(last_line, style.echo_line_number);
  if (line < 0) return false;
  // Back to column 1 first, so that the clearing takes the prompt and an echoed digit with it.
  putch('\r');
  clreol();
  return true;
}

}  // namespace

Answer confirm_or_correct(const ConfirmationStyle& style, const ScreenPosition& question_at, int last_line,
                          const std::function<bool(int)>& correct_line, const std::function<void()>& before_answer) {
  bool corrected = false;
  ScreenPosition answer_at = ask(style, question_at);
  for (;;) {
    if (before_answer) before_answer();
    go_to(answer_at);
    int answer = style.echo_answer ? read_upper_key_echoed() : read_upper_key();
    if (answer == key::kEsc) return Answer::quit;
    if (answer == 'Y') return corrected ? Answer::confirmed_after_correction : Answer::confirmed;
    if (answer == 'N' && last_line == 0) return Answer::quit;
    if (answer == 'N') {
      int line = 0;
      if (!choose_line(style, question_at, answer_at, last_line, line)) return Answer::quit;
      if (!correct_line(line)) return Answer::quit;
      // Stays set for the rest of the loop, so a later Y tells the caller that the record was
      // changed.
      corrected = true;
      if (style.line_prompt_row != 0) {
        gotoxy(1, style.line_prompt_row);
        clreol();
      }
    } else {
      beep();
      go_to(answer_at);
      clreol();
    }
    // A line prompt in row 0 mode has overwritten the question, so it is printed again and the
    // answer position taken anew.
    if (style.reprint_question || style.line_prompt_row == 0) answer_at = ask(style, question_at);
  }
}
