/*
 * Reckons the length of the cheapest update from terminfo strings, without sending any of them.
 * load_terminal_description has to run first: it fills the file-wide description that the helpers
 * below read. fewest_update_bytes then walks the new screen, carrying the cursor and the pen from
 * one changed cell to the next, and adds up what move_length and pen_length answer. A string the
 * terminal lacks counts as a huge length, so taking the minimum drops it.
 */
#include "bench/terminal/fewest_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

// The terminfo calls; term.h names every capability as a macro, so no name here
// is one of theirs.
#include <curses.h>
#include <term.h>

namespace {

// An eighth of the range, so that adding a few missing strings together stays huge instead of
// wrapping round to a length std::min would choose.
constexpr size_t kNone = SIZE_MAX / 8;  // no such string: never the shortest

// The movements along a row, or along a column: to a place, forward and back by a
// number, forward and back one.
struct Direction {
  // These three are formats still to be given a number, null when missing; the two below are
  // finished lengths.
  const char *to_place = nullptr, *forward = nullptr, *back = nullptr;
  size_t forward1 = kNone, back1 = kNone;
};

struct Description {
  size_t reset = kNone, bold = kNone, reverse = kNone, default_colours = kNone;
  size_t fore[256], back[256];
  size_t to_column0 = kNone, to_home = kNone;
  const char* goto_cell = nullptr;
  Direction across, down;
};
Description description;

// tputs takes a bare function with no argument of the caller's, so the target string travels
// through this pointer, set only while sent_length runs.
std::string* expansion = nullptr;
int append_to_expansion(int ch) {
  expansion->push_back(static_cast<char>(ch));
  return ch;
}

// tigetstr answers null for an absent capability and -1 for a name that is no string; both become
// null here.
const char* string_of(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// The bytes a string sends, padding included.
size_t sent_length(const char* s) {
  if (s == nullptr) return kNone;
  std::string out;
  expansion = &out;
  tputs(s, 1, append_to_expansion);
  expansion = nullptr;
  return out.size();
}

size_t length_of(const char* name) { return sent_length(string_of(name)); }

size_t with_argument(const char* format, int a) { return format ? sent_length(tiparm(format, a)) : kNone; }

// kNone is passed on as it is, since multiplying it could overflow.
size_t repeated(size_t one, int times) { return one == kNone ? kNone : one * static_cast<size_t>(times); }

// to_place takes the destination, forward and back the distance. From column 10 to 8, with a
// one-byte cub1, repeating it costs 2 bytes.
size_t along(const Direction& d, int from, int to) {
  if (from == to) return 0;
  int n = to > from ? to - from : from - to;
  size_t best = with_argument(d.to_place, to);
  if (to > from) return std::min({best, with_argument(d.forward, n), repeated(d.forward1, n)});
  return std::min({best, with_argument(d.back, n), repeated(d.back1, n)});
}

// From (row, col), or from nowhere known, to (to_row, to_col).
size_t move_length(int row, int col, bool known, int to_row, int to_col) {
  if (known && row == to_row && col == to_col) return 0;
  const Description& d = description;
  size_t best = d.goto_cell ? sent_length(tiparm(d.goto_cell, to_row, to_col)) : kNone;
  if (!known) return best;
  if (to_row == 0 && to_col == 0) best = std::min(best, d.to_home);
  size_t down_or_up = along(d.down, row, to_row);
  best = std::min(best, down_or_up + along(d.across, col, to_col));
  // A carriage return first, then across from column 0; this can win when the target lies far left
  // of the cursor.
  best = std::min(best, d.to_column0 + down_or_up + along(d.across, 0, to_col));
  return best;
}

size_t colour_length(bool foreground, int from, int to) {
  if (from == to) return 0;
  // Colour -1, the default, has no setaf or setab string, so only the routes through op or sgr0 in
  // pen_length can reach it.
  if (to < 0 || to > 255) return kNone;
  return foreground ? description.fore[to] : description.back[to];
}

// The attributes of `to` from those of `from` (their characters aside).
size_t pen_length(const ShownCell& from, const ShownCell& to) {
  const Description& d = description;
  size_t turn_on = (to.bold && !from.bold ? d.bold : 0) + (to.reverse && !from.reverse ? d.reverse : 0);
  size_t best = kNone;
  // No string that ends bold or reverse alone is loaded, so dropping either leaves only the full
  // reset below. Going from bold to plain in the same colour 1 costs reset plus fore[1].
  if (!(from.bold && !to.bold) && !(from.reverse && !to.reverse)) {
    best = turn_on + colour_length(true, from.fore, to.fore) + colour_length(false, from.back, to.back);
    best = std::min(best, turn_on + d.default_colours + colour_length(true, -1, to.fore) +
                              colour_length(false, -1, to.back));
  }
  size_t after_reset = d.reset + (to.bold ? d.bold : 0) + (to.reverse ? d.reverse : 0) +
                       colour_length(true, -1, to.fore) + colour_length(false, -1, to.back);
  return std::min(best, after_reset);
}

size_t utf8_length(uint32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

}  // namespace

bool load_terminal_description(const std::string& term) {
  int error = 0;
  // Given an error pointer, setupterm returns on failure instead of ending the process.
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) return false;
  Description& d = description;
  d.reset = length_of("sgr0");
  d.bold = length_of("bold");
  d.reverse = length_of("rev");
  d.default_colours = length_of("op");
  const char* setaf = string_of("setaf");
  const char* setab = string_of("setab");
  for (int c = 0; c < 256; ++c) {
    d.fore[c] = with_argument(setaf, c);
    d.back[c] = with_argument(setab, c);
  }
  d.to_column0 = length_of("cr");
  d.to_home = length_of("home");
  d.goto_cell = string_of("cup");
  d.across = {string_of("hpa"), string_of("cuf"), string_of("cub"), length_of("cuf1"), length_of("cub1")};
  d.down = {string_of("vpa"), string_of("cud"), string_of("cuu"), length_of("cud1"), length_of("cuu1")};
  return true;
}

size_t fewest_update_bytes(const ShownScreen& before, const ShownScreen& after) {
  size_t total = 0;
  int row = before.cursor_row, col = before.cursor_col;
  bool known = true;
  ShownCell pen = before.pen;
  for (int r = 0; r < after.rows; ++r)
    for (int c = 0; c < after.cols; ++c) {
      const ShownCell& want = after.at(r, c);
      if (want == before.at(r, c)) continue;
      size_t jump = move_length(row, col, known, r, c) + pen_length(pen, want);
      size_t over = kNone;
      // Writing over the gap is possible only rightwards in the same row. With the cursor at
      // column 10, the next change at 12 and plain ASCII in one pen, it costs 2 bytes.
      if (known && row == r && col < c) {
        // Writing the unchanged cells between again instead.
        over = 0;
        ShownCell p = pen;
        for (int g = col; g < c; ++g) {
          const ShownCell& again = after.at(r, g);
          over += pen_length(p, again) + utf8_length(again.ch);
          p = again;
        }
        over += pen_length(p, want);
      }
      total += std::min(jump, over) + utf8_length(want.ch);
      pen = want;
      row = r;
      col = c + 1;
      // False after the last column, which makes move_length use the absolute cup string for the
      // next move.
      known = col < after.cols;
    }
  return total + move_length(row, col, known, after.cursor_row, after.cursor_col);
}
