/*
 * Draws framed, shadowed windows and keeps for each the cells it covered, so that they can be
 * closed in reverse order. put_window saves the bottom row and the rectangle before drawing over
 * them, then pushes the level; pop_window puts both back and makes the level below current. Saved
 * areas use whole-screen coordinates, while text goes to the current console window, which must
 * therefore match the top level.
 */
#include "common/ui/window_stack.h"

#include <cstring>
#include <vector>

#include "common/program_variant.h"
#include "platform/console.h"

int refwin = 0;

namespace {

struct WindowLevel {
  int left, top, right, bottom;  // outer rectangle, shadow included
  int fore, back;
  std::vector<uint8_t> window_buff;
  std::vector<uint8_t> prompt_buff;
};

// The stack grows as deep as the program nests, so a ninth window is kept and
// restored like any other rather than overrunning a fixed table.
std::vector<WindowLevel> levels;

constexpr uint8_t kTopLeft = 218, kHorizontal = 196, kTopRight = 191, kVertical = 179, kBottomLeft = 192,
                  kBottomRight = 217;

void make_current(const WindowLevel& w) {
  textcolor(w.fore);
  textbackground(w.back);
  // Must stay the same rectangle put_window sets at its end, or text would shift once a window
  // above is closed.
  window(w.left + 2, w.top + 1, w.right - 3, w.bottom - 2);
}

void draw_border_row(int row, int width, uint8_t first, uint8_t last) {
  gotoxy(1, row);
  putch(first);
  // The last column belongs to the shadow: a width of 26 gives 23 lines and two corners, 25 cells.
  for (int i = 0; i < width - 3; ++i) putch(kHorizontal);
  putch(last);
}

}  // namespace

int put_window(int fore, int back, int left, int top, int right, int bottom, const char* title,
               const char* prompt) {
  WindowLevel w{left, top, right, bottom, fore, back, {}, {}};

  w.prompt_buff.resize(kScreenCols * 2);
  gettext(1, kScreenRows, kScreenCols, kScreenRows, w.prompt_buff.data());
  window(program->prompt_column, kScreenRows, kScreenCols, kScreenRows);
  textcolor(0);
  textbackground(7);
  cputs(prompt);

  textbackground(back);
  // Two bytes a cell, character and attribute, the layout gettext and puttext share.
  w.window_buff.resize(static_cast<size_t>((right - left + 1) * (bottom - top + 1)) * 2);
  gettext(left, top, right, bottom, w.window_buff.data());

  window(left, top, right - 1, bottom - 1);
  clrscr();

  // Widened beyond the frame, because a character put in the last cell of a window that ended at
  // the shadow would scroll it.
  window(left, top, kScreenCols, kScreenRows - 1);
  textcolor(0);
  gotoxy(2, bottom - top + 1);
  for (int i = 0; i < right - left; ++i) putch(program->shadow_char);
  for (int row = 2; row <= bottom - top; ++row) {
    gotoxy(right - left + 1, row);
    putch(program->shadow_char);
  }

  textcolor(fore);
  int width = right - left + 1;
  draw_border_row(1, width, kTopLeft, kTopRight);
  draw_border_row(bottom - top, width, kBottomLeft, kBottomRight);
  for (int row = 2; row <= bottom - top - 1; ++row) {
    gotoxy(1, row);
    putch(kVertical);
    gotoxy(right - left, row);
    putch(kVertical);
  }
  // Centres the title on the frame without its shadow: with right - left = 25 and 9 characters it
  // starts at column 1 + 16 / 2 = 9.
  gotoxy(1 + (right - left - static_cast<int>(std::strlen(title))) / 2, 1);
  cputs(title);

  window(left + 2, top + 1, right - 3, bottom - 2);
  levels.push_back(std::move(w));
  return widx();
}

int put_window1(int fore, int back, int left, int top, int right, int bottom, const char* title,
                const char* prompt) {
  if (program->put_window1_black_on_white) {
    fore = 0;
    back = 15;
  }
  return put_window(fore, back, left, top, right, bottom, title, prompt);
}

// Closing the last window leaves the console window and colours as they were; the caller sets its
// own.
int pop_window() {
  if (levels.empty()) return 0;
  WindowLevel& w = levels.back();
  puttext(w.left, w.top, w.right, w.bottom, w.window_buff.data());
  puttext(1, kScreenRows, kScreenCols, kScreenRows, w.prompt_buff.data());
  levels.pop_back();
  if (!levels.empty()) make_current(levels.back());
  return widx();
}

int widx() { return static_cast<int>(levels.size()); }

void pop_windows_to(int depth) {
  while (widx() > depth) pop_window();
}

void window_stack_reset() {
  levels.clear();
  refwin = 0;
}

// `total` pads but never cuts: a lead of 27 and 16 characters of text make 43, so a total of 76
// adds 33 blanks.
std::string prompt_line(int lead, const char* text, int total) {
  std::string s(static_cast<size_t>(lead), ' ');
  s += text;
  if (static_cast<int>(s.size()) < total) s.append(static_cast<size_t>(total) - s.size(), ' ');
  return s;
}
