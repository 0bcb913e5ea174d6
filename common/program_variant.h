// The two programs share the window stack, the message window, the line editor and
// the record access; the repair program differs in a few details, held here.
#pragma once

#include <cstdint>

struct ProgramVariant {
  int prompt_column;              // where row 25's prompt starts
  uint8_t shadow_char;            // code page 437 shade of window shadows
  bool put_window1_black_on_white;
  bool warning_message_window;    // " WARNING " window that closes all files
  int beep_low_hz, beep_high_hz, beep_hold_ms;
  bool backspace_by_cursor_sequence;  // ESC [ D on standard output
  const char* fatal_message;
  bool numbers_by_file_name;      // next_video_num/next_cust_num open the file by name
};

extern const ProgramVariant store_variant;
extern const ProgramVariant repair_variant;
// The running program's variant; the store program's unless the repair program sets it.
extern const ProgramVariant* program;
