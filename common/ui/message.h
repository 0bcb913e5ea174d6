// The message window every failure is reported in, and the speaker's short chirp.
#pragma once

// Shows one line in a message window and waits for ESC.
void display_error(const char* mess);
void beep();
void textcolor1(int colors);
