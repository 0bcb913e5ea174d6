// The virtual 80x25 text console: a grid of code page 437 cells with colour
// attributes, a movable text area, a cursor and the text-console operations the
// programs are written against. Pure memory; a backend shows it on a terminal.
#pragma once

#include <cstdint>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch;
  uint8_t attr;  // foreground | (background & 7) << 4

  bool operator==(const Cell&) const = default;
};

// The whole console state, program-wide. Coordinates stored 1-based, in screen
// terms; the cursor is kept in screen coordinates too.
struct ConsoleState {
  Cell cells[kScreenRows][kScreenCols];
  int left, top, right, bottom;  // text area
  int cursor_x, cursor_y;        // screen column and row
  uint8_t fore, back;
};

extern ConsoleState console;

// Blanks the screen in light grey on black, full-screen text area, cursor home.
void console_reset();

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* text);
void putch(int c);
void clreol();
void clrscr();
void textcolor(int color);
void textbackground(int color);
uint8_t current_attr();
// Copies cells (character, attribute; two bytes each) to and from a buffer.
void gettext(int left, int top, int right, int bottom, void* buffer);
void puttext(int left, int top, int right, int bottom, const void* buffer);
// Writes bytes as standard output would through an ANSI console: the
// cursor-left sequence ESC [ D moves left, every other byte is put at the cursor.
void stdout_write(const char* bytes);

// Reading the grid back, for backends and tests (1-based screen coordinates).
inline const Cell& cell_at(int x, int y) { return console.cells[y - 1][x - 1]; }
