#include "platform/palette.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/settings.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace {

// The VGA colours in curses' units (0-1000), in ANSI order: colour 1 is red, 4 blue.
// A third of the way is 334, not 333: terminal descriptions scale by 255 / 1000 and
// drop the fraction, and 333 would come out as 0x54 instead of the VGA's 0x55.
struct Rgb {
  short red, green, blue;
};
constexpr short kOff = 0, kThird = 334, kTwoThirds = 667, kFull = 1000;
constexpr Rgb kVgaPalette[16] = {
    {kOff, kOff, kOff},                    // black
    {kTwoThirds, kOff, kOff},              // red
    {kOff, kTwoThirds, kOff},              // green
    {kTwoThirds, kThird, kOff},            // brown
    {kOff, kOff, kTwoThirds},              // blue
    {kTwoThirds, kOff, kTwoThirds},        // magenta
    {kOff, kTwoThirds, kTwoThirds},        // cyan
    {kTwoThirds, kTwoThirds, kTwoThirds},  // light grey
    {kThird, kThird, kThird},              // dark grey
    {kFull, kThird, kThird},               // light red
    {kThird, kFull, kThird},               // light green
    {kFull, kFull, kThird},                // yellow
    {kThird, kThird, kFull},               // light blue
    {kFull, kThird, kFull},                // light magenta
    {kThird, kFull, kFull},                // light cyan
    {kFull, kFull, kFull},                 // white
};

// The terminal's "original colours" string, kept for the signal handler, which may
// not ask curses; empty while the terminal has its own colours.
char give_back[128];
std::size_t give_back_length = 0;

const char* capability(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

}  // namespace

void take_vga_palette() {
  give_back_length = 0;
  if (!settings().vga_palette || !can_change_color() || COLORS < 16) return;
  const char* original_colors = capability("oc");
  // Without a way to give the terminal's own colours back, it would keep the VGA ones
  // after the program.
  if (original_colors == nullptr || capability("initc") == nullptr) return;
  std::size_t length = std::strlen(original_colors);
  if (length > sizeof give_back) return;
  std::memcpy(give_back, original_colors, length);
  give_back_length = length;
  for (short color = 0; color < 16; ++color) {
    const Rgb& c = kVgaPalette[color];
    init_color(color, c.red, c.green, c.blue);
  }
}

void give_back_palette_in_handler(int fd) {
  if (give_back_length == 0) return;
  ssize_t ignored = write(fd, give_back, give_back_length);
  (void)ignored;
}
