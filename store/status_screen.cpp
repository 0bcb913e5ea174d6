#include "store/status_screen.h"

#include <cstdlib>
#include <cstring>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/form.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/name_lookup.h"

void print_field(const char* field, size_t size) { cprintf("%.*s", static_cast<int>(size), field); }

uint16_t typed_record_number(const char* entry, uint16_t next_num) {
  if (std::strlen(entry) > 5) return 0;
  long value = entry_value(entry);
  return value >= 1 && value < next_num ? static_cast<uint16_t>(value) : 0;
}

namespace {

constexpr int kNoticeMs = 1000;

void refuse_with_notice(const ScreenPosition& at, const char* notice) {
  refuse_at(at.x_position, at.y_position);
  show_notice(at.x_position, at.y_position, notice, kNoticeMs);
}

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
    refuse_with_notice(question, " Invalid Name ");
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
        case NumberCheck::refused: refuse_with_notice(question, choice.invalid_number); break;
      }
    }
    clrscr();
  }
}

Answer confirm_or_correct(const ScreenPosition& question, int last_line, const char* line_prompt,
                          const std::function<bool(int)>& correct_line) {
  bool corrected = false;
  for (;;) {
    go_to(question);
    clreol();
    textcolor(6);
    cputs("Is ABOVE information CORRECT? (Y/N) ");
    textcolor(7);
    int answer = read_upper_key();
    if (answer == key::kEsc) return Answer::quit;
    if (answer == 'Y') return corrected ? Answer::confirmed_after_correction : Answer::confirmed;
    if (answer != 'N') {
      beep();
      continue;
    }
    corrected = true;
    go_to(question);
    clreol();
    textcolor(15);
    cputs(line_prompt);
    textcolor(7);
    int k = read_line_number(last_line);
    if (k < 0) return Answer::quit;
    putch('\r');
    clreol();
    if (!correct_line(k)) return Answer::quit;
  }
}

bool correct_text_line(const ScreenPosition& at, const ScreenPosition& notice_fallback, char* field,
                       size_t size, bool notice_when_empty) {
  static constexpr char kTooLong[] = " Exceeded maximum string length ";
  go_to(at);
  clreol();
  const char* entry = get_user_entry();
  if (cancelled(entry)) return false;
  size_t length = std::strlen(entry);
  if (length >= 1 && length < size) {
    copy_field(field, size, entry);
    return true;
  }
  refuse_at(at.x_position, at.y_position);
  if (length > 0 || notice_when_empty) {
    // A notice that would wrap onto the next line's label goes to the question row.
    int room = console.right - console.left + 1 - at.x_position + 1;
    const ScreenPosition& where = room >= static_cast<int>(sizeof kTooLong) - 1 ? at : notice_fallback;
    show_notice(where.x_position, where.y_position, kTooLong, kNoticeMs);
  }
  return true;
}


