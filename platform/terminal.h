// The real terminal backend (ncursesw): shows the grid, decodes keys, rings the bell.
// The curses headers stay inside terminal.cpp: their getch and beep clash with ours.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/backend.h"

// Takes over the terminal on standard input and output. Answers nullptr, after a
// message on standard error, when there is no usable terminal.
std::unique_ptr<ConsoleBackend> make_terminal_backend();

// The same on a terminal of the caller's choosing: keys read from `in_fd`, drawing
// written to `out_fd` (normally the same terminal), terminal type `term`. One
// terminal backend exists at a time: it owns the process's signal handlers.
std::unique_ptr<ConsoleBackend> make_terminal_backend_on(int in_fd, int out_fd, const char* term);

// Called once on hang-up or SIGTERM, before the terminal is restored and the program
// ends: it saves and closes the data files.
void set_shutdown_handler(void (*handler)());

// What a code page 437 cell shows on a UTF-8 terminal.
char32_t cp437_to_unicode(uint8_t ch);
// The code page 437 byte (128-255) of a character typed on a UTF-8 terminal, or 0
// when it has none.
uint8_t unicode_to_cp437(char32_t ch);

// What a cell shows on a terminal without UTF-8: a character of the terminal's
// line-drawing set, named by its VT100 letter ('l' the upper left corner, 'q' the
// horizontal line, 'a' the shade ...), or a plain printable ASCII character.
struct NarrowGlyph {
  char ch;
  bool line_drawing;

  bool operator==(const NarrowGlyph&) const = default;
};
NarrowGlyph cp437_to_narrow(uint8_t ch);

// DOS colour numbers (0-15) as ANSI ones: blue and red trade places.
int ansi_color(int dos_color);

// The terminal colours of a cell attribute. Bright foregrounds are ANSI colours 8-15
// where the terminal has 16 colours, else the dark colour in bold.
struct CellColors {
  int fore, back;  // ANSI colour numbers
  bool bold;

  bool operator==(const CellColors&) const = default;
};
CellColors cell_colors(uint8_t attr, bool sixteen_colors);
