/*
 * Text goes into an in-memory grid through putch, which cputs, cprintf and stdout_write all feed;
 * it writes at the cursor, wraps at the right edge of the text area and scrolls at the bottom.
 * window sets that area, and clreol and clrscr stay inside it too, while gettext and puttext
 * address the whole screen and ignore it. The global state starts zeroed, so console_reset has to
 * run before anything is put: screen coordinates start at 1 and are used minus one as indexes.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

ConsoleState console;

namespace {

constexpr uint8_t kBlank = ' ';

bool area_contains(int x, int y) {
  return x >= console.left && x <= console.right && y >= console.top && y <= console.bottom;
}

// With y counted from 1, cells[y] is the row below cells[y - 1], so going downward reads each row
// before it is overwritten. An area one row high skips the copy and is only blanked.
void scroll_area_up() {
  for (int y = console.top; y < console.bottom; ++y)
    for (int x = console.left; x <= console.right; ++x)
      console.cells[y - 1][x - 1] = console.cells[y][x - 1];
  for (int x = console.left; x <= console.right; ++x)
    console.cells[console.bottom - 1][x - 1] = Cell{kBlank, current_attr()};
}

// Moves the cursor down one row, scrolling when it is on the last row.
void line_feed() {
  if (console.cursor_y < console.bottom)
    ++console.cursor_y;
  else
    scroll_area_up();
}

}  // namespace

void console_reset() {
  console.fore = 7;
  console.back = 0;
  for (auto& row : console.cells)
    for (auto& c : row) c = Cell{kBlank, 7};
  console.left = 1;
  console.top = 1;
  console.right = kScreenCols;
  console.bottom = kScreenRows;
  console.cursor_x = 1;
  console.cursor_y = 1;
}

// Foreground 14 on background 1 gives 14 | 16 = 30. The background keeps three bits, so bit 7
// stays clear.
uint8_t current_attr() { return static_cast<uint8_t>((console.fore & 15) | ((console.back & 7) << 4)); }

void window(int left, int top, int right, int bottom) {
  // An impossible rectangle leaves both the area and the cursor as they were.
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right || top > bottom)
    return;
  console.left = left;
  console.top = top;
  console.right = right;
  console.bottom = bottom;
  console.cursor_x = left;
  console.cursor_y = top;
}

void gotoxy(int x, int y) {
  int sx = console.left + x - 1;
  int sy = console.top + y - 1;
  // Positions count from the area's corner: with left at 10, x = 3 is screen column 12. A target
  // outside the area leaves the cursor alone.
  if (x < 1 || y < 1 || !area_contains(sx, sy)) return;
  console.cursor_x = sx;
  console.cursor_y = sy;
}

int wherex() { return console.cursor_x - console.left + 1; }
int wherey() { return console.cursor_y - console.top + 1; }

void putch(int c) {
  switch (c) {
    case '\r':
      console.cursor_x = console.left;
      return;
    case '\n':
      // Only the row changes; going back to the left edge takes a '\r' as well.
      line_feed();
      return;
    case '\b':
      if (console.cursor_x > console.left) --console.cursor_x;
      return;
    case '\a':
      return;
    default:
      break;
  }
  console.cells[console.cursor_y - 1][console.cursor_x - 1] = Cell{static_cast<uint8_t>(c), current_attr()};
  // The wrap comes as soon as the last column is filled, so a character put in the bottom right
  // corner scrolls the area at once.
  if (console.cursor_x < console.right) {
    ++console.cursor_x;
  } else {
    console.cursor_x = console.left;
    line_feed();
  }
}

int cputs(const char* text) {
  int n = 0;
  for (; text[n] != '\0'; ++n) putch(static_cast<unsigned char>(text[n]));
  return n;
}

int cprintf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so formatting a long text again needs its own copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return n;
  }
  // n leaves out the terminator: 255 characters still fit in small, 256 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    return cputs(small);
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  return cputs(big.data());
}

void clreol() {
  for (int x = console.cursor_x; x <= console.right; ++x)
    console.cells[console.cursor_y - 1][x - 1] = Cell{kBlank, current_attr()};
}

void clrscr() {
  for (int y = console.top; y <= console.bottom; ++y)
    for (int x = console.left; x <= console.right; ++x) console.cells[y - 1][x - 1] = Cell{kBlank, current_attr()};
  console.cursor_x = console.left;
  console.cursor_y = console.top;
}

void textcolor(int color) { console.fore = static_cast<uint8_t>(color & 15); }
void textbackground(int color) { console.back = static_cast<uint8_t>(color & 7); }

void gettext(int left, int top, int right, int bottom, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      // Cells off the screen still fill their two bytes, so the buffer keeps the layout of the
      // full rectangle.
      if (x < 1 || y < 1 || x > kScreenCols || y > kScreenRows) {
        *out++ = kBlank;
        *out++ = 7;
        continue;
      }
      const Cell& c = console.cells[y - 1][x - 1];
      *out++ = c.ch;
      *out++ = c.attr;
    }
}

void puttext(int left, int top, int right, int bottom, const void* buffer) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, in += 2) {
      // The loop still steps `in` past a clipped cell, which keeps the later cells lined up with
      // the buffer.
      if (x < 1 || y < 1 || x > kScreenCols || y > kScreenRows) continue;
      console.cells[y - 1][x - 1] = Cell{in[0], in[1]};
    }
}

void stdout_write(const char* bytes) {
  for (const char* p = bytes; *p != '\0'; ++p) {
    if (p[0] == 27 && p[1] == '[' && p[2] == 'D') {
      if (console.cursor_x > console.left) --console.cursor_x;
      // Two bytes here and one from the loop's own step pass the whole sequence.
      p += 2;
      continue;
    }
    putch(static_cast<unsigned char>(*p));
  }
}
