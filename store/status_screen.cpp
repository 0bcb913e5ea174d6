#include "store/status_screen.h"

#include <cstdlib>
#include <cstring>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/name_lookup.h"

namespace {

constexpr int kNoticeMs = 1000;

enum class NameLookup { browsed, cancelled };

// The name search of a choice: asks for names until the clerk has browsed the list
// of one (and now knows the number) or presses ESC.
NameLookup look_up_name(const RecordChoice& choice, ScreenPosition& question) {
  gotoxy(1, 2);
  clreol();
  cputs(choice.name_prompt);
  question = cursor_position();
  for (;;) {
    const char* entry = get_user_entry();
    if (cancelled(entry)) return NameLookup::cancelled;
    // The lookup may show a message, which reads entries of its own.
    char name[kMaxEntry + 1];
    copy_field(name, entry);
    size_t length = std::strlen(name);
    if (length > 0 && length <= choice.longest_name && find_matching(name, choice.lookup_file) == 0)
      return NameLookup::browsed;
    refuse_with_notice(question, " Invalid Name ", kNoticeMs);
  }
}

// Keys without echo until a line number from 1 to `last_line`; -1 for ESC.
}  // namespace

uint16_t choose_record(const RecordChoice& choice, ScreenPosition& question) {
  for (;;) {
    if (choice.start_pass) choice.start_pass();
    gotoxy(1, 1);
    cputs(choice.number_prompt);
    question = cursor_position();
    textcolor(15);
    gotoxy(5, 2);
    cputs("( Enter a valid number or just <ENTER>..)");
    textcolor(7);
    go_to(question);
    bool browsed = false;
    while (!browsed) {
      const char* entry = get_user_entry();
      if (cancelled(entry)) return 0;
      if (entry[0] == '\0') {
        if (look_up_name(choice, question) == NameLookup::cancelled) return 0;
        browsed = true;
        continue;
      }
      uint16_t number = 0;
      switch (choice.check(entry, number)) {
        case NumberCheck::accepted: return number;
        case NumberCheck::failed: return 0;
        case NumberCheck::refused: refuse_with_notice(question, choice.invalid_number, kNoticeMs); break;
      }
    }
    clrscr();
  }
}

ConfirmationStyle status_confirmation(const char* line_prompt) {
  return {
      .question = kAboveCorrectQuestion,
      .question_color = 6,
      .answer_color = 7,
      .text_color = 7,
      .echo_answer = false,
      .reprint_question = true,
      .line_prompt = line_prompt,
      .line_prompt_color = 15,
      .line_prompt_row = 0,
      .echo_line_number = false,
  };
}
