/*
 * Reports a failure in a framed window pushed on the window stack, sounds a rising chirp, holds
 * the program until ESC and then uncovers the screen beneath.
 */
#include "common/ui/message.h"

#include <cstring>

#include "common/data_files.h"
#include "common/program_variant.h"
#include "common/ui/line_editor.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/speaker.h"

void beep() {
  for (int hz = program->beep_low_hz; hz <= program->beep_high_hz; ++hz) sound(hz);
  delay(program->beep_hold_ms);
  nosound();
}

void textcolor1(int colors) { textcolor(colors); }

namespace {

// Goes through the line editor, so Enter alone does not end the wait, and an entry the caller
// still holds in user_entry is overwritten.
void wait_for_esc() {
  while (get_user_entry()[0] != 27) {
  }
}

}  // namespace

void display_error(const char* mess) {
  // A 20-character message gives right = 30 and text columns 7 to 27: room for it and one spare
  // cell, so the line does not wrap.
  int right = static_cast<int>(std::strlen(mess)) + 10;
  if (program->warning_message_window) {
    // The repair program's warning closes every file first, so that whatever step
    // reported it leaves nothing open.
    put_window(15, 4, 5, 10, right, 13, " WARNING ", prompt_line(27, "<ESC> to go Back", 76).c_str());
    textcolor(14);
    gotoxy(1, 1);
    cputs(mess);
    close_all_files();
    beep();
    wait_for_esc();
    pop_window();
    return;
  }
  put_window(15, 4, 5, 10, right, 14, " Message ", prompt_line(28, "<ESC> to go Back", 77).c_str());
  textcolor(14);
  gotoxy(1, 1);
  cputs(mess);
  gotoxy(1, 2);
  textcolor(1);
  beep();
  wait_for_esc();
  textcolor(7);
  pop_window();
}
