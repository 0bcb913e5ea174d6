// The stack of overlapping framed windows: opening one saves what it covers and the
// bottom row; closing it puts both back and makes the window below current again.
#pragma once

#include <string>

int put_window(int fore, int back, int left, int top, int right, int bottom, const char* title,
               const char* prompt);
// The name most of the program opens windows by; the repair program's opens every
// window black on white.
int put_window1(int fore, int back, int left, int top, int right, int bottom, const char* title,
                const char* prompt);
// Closes the top window; with none open it does nothing and answers 0.
int pop_window();
// The number of open windows.
int widx();
// Closes windows until `depth` remain.
void pop_windows_to(int depth);
// Forgets every window without restoring the screen (a fresh start for tests).
void window_stack_reset();

// The depth noted before a command that may leave several windows open.
extern int refwin;

// A prompt line: `lead` blanks, the text, and trailing blanks to `total` characters.
std::string prompt_line(int lead, const char* text, int total);
