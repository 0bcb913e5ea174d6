// The window stack, the message window and the chirp every refusal makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/program_variant.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "tests/support/harness.h"

namespace {

// Drives put_window, pop_window, display_error and beep on the in-memory console and compares the
// resulting cells, cursor, text area and tones with worked-out values. The usual path is to paint
// a pattern, copy the screen, open and close windows, then compare cell by cell with the copy. The
// message tests queue their keys before calling display_error, because it returns once Esc has
// been read. By then its window is gone from the grid, so they look for it in the recorded frames
// instead.
constexpr uint8_t kShade = 177;
constexpr uint8_t kTopLeft = 218, kHorizontal = 196, kTopRight = 191, kVertical = 179, kBottomLeft = 192,
                  kBottomRight = 217;

using Screen = std::vector<Cell>;

class WindowStack : public HeadlessTest {
 protected:
  // A screen where every cell differs from its neighbours in character and colour,
  // so that any cell put back in the wrong place or left changed shows.
  static void paint_pattern() {
    // One step right moves the letter by 1 and the attribute by 7; one step down moves both by 3.
    // Cell (1,1) gets 'A' + 4 = 'E' with attribute 10. The modulus 128 keeps the top attribute bit
    // clear, so backgrounds stay within 0 to 7.
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenCols; ++x)
        console.cells[y - 1][x - 1] =
            Cell{static_cast<uint8_t>('A' + (x + 3 * y) % 26), static_cast<uint8_t>((x * 7 + y * 3) % 128)};
  }
  // Copies row by row, so cell (x, y) lands at index (y - 1) * kScreenCols + x - 1. The tests
  // index their copies by this rule: column 5 of row 14 is 13 * kScreenCols + 4.
  static Screen screen() {
    Screen s;
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenCols; ++x) s.push_back(cell_at(x, y));
    return s;
  }
  // The first cell that differs, as "x,y", or "" when the screens are equal.
  static std::string first_difference(const Screen& a, const Screen& b) {
    // The loop runs over the size of `a`, so `b` must hold at least as many cells. An index is
    // turned back into one-based coordinates: 13 * kScreenCols + 4 gives "5,14".
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return std::to_string(i % kScreenCols + 1) + "," + std::to_string(i / kScreenCols + 1);
    return "";
  }
  static uint8_t ch(int x, int y) { return cell_at(x, y).ch; }
  // Frames are indexed from zero while callers pass one-based coordinates, hence the subtractions.
  // The low four bits of the attribute are the foreground and the bits above them the background,
  // as in fore_at and back_at.
  static uint8_t frame_ch(const Frame& f, int x, int y) { return f.cells[y - 1][x - 1].ch; }
  static int frame_fore(const Frame& f, int x, int y) { return f.cells[y - 1][x - 1].attr & 15; }
  static int frame_back(const Frame& f, int x, int y) { return f.cells[y - 1][x - 1].attr >> 4; }
};

// The stack is empty again after each rectangle, so opening must return depth 1 and closing depth
// 0 in each round.
TEST_F(WindowStack, ClosingAWindowPutsBackExactlyWhatItCovered) {
  struct Rect {
    int left, top, right, bottom;
  };
  // The message window, the main screen (its shadow writes the area's last cell),
  // the title window, a window at the right edge, and a small one whose text scrolls.
  const Rect cases[] = {{5, 10, 40, 14}, {1, 1, 80, 24}, {20, 5, 51, 11}, {50, 2, 80, 20}, {30, 12, 36, 16}};
  // The text area starts two columns in from the left and ends three short of the right, and runs
  // from top + 1 to bottom - 2. The last case therefore leaves columns 32-33 of rows 13-14, four
  // cells for an 18-character text, which forces the scrolling.
  for (const Rect& r : cases) {
    // Names the rectangle in a failure message, since the same expectations run for all five.
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    paint_pattern();
    const Screen before = screen();
    EXPECT_EQ(put_window(14, 1, r.left, r.top, r.right, r.bottom, " T ", prompt_line(20, "prompt", 76).c_str()), 1);
    cputs("text in the window");
    EXPECT_EQ(pop_window(), 0);
    // The comparison covers the whole screen, so it also proves that row 25, which the prompt
    // overwrote outside the rectangle, is put back.
    EXPECT_EQ(first_difference(screen(), before), "");
  }
}

TEST_F(WindowStack, TheGeometryOfAWindow) {
  paint_pattern();
  const Screen before = screen();
  // The rectangle passed in includes the shadow. Its right column and bottom row belong to the
  // shadow, so the frame ends at column 39 and row 13 although 40 and 14 are given.
  put_window(14, 1, 5, 10, 40, 14, " RENT TAPES ", prompt_line(25, "<ESC> to go Back", 76).c_str());

  // Frame in columns 5-39, rows 10-13, in yellow on blue.
  EXPECT_EQ(ch(5, 10), kTopLeft);
  EXPECT_EQ(ch(39, 10), kTopRight);
  EXPECT_EQ(ch(5, 13), kBottomLeft);
  EXPECT_EQ(ch(39, 13), kBottomRight);
  for (int x = 6; x <= 38; ++x) {
    EXPECT_EQ(ch(x, 13), kHorizontal) << x;
    // The 12-character title replaces the line in columns 16 to 27 of the top edge, so those
    // columns are skipped here and checked as text below.
    if (x < 16 || x > 27) {
      EXPECT_EQ(ch(x, 10), kHorizontal) << x;
    }
  }
  for (int y = 11; y <= 12; ++y) {
    EXPECT_EQ(ch(5, y), kVertical);
    EXPECT_EQ(ch(39, y), kVertical);
  }
  // The title centred, rounding down: column 5 + (35 - 12) / 2.
  EXPECT_EQ(text_at(16, 10, 12), " RENT TAPES ");
  // Left corner, first title character and right corner: the title shares the colours of the
  // frame.
  for (int x : {5, 16, 39}) {
    EXPECT_EQ(fore_at(x, 10), 14);
    EXPECT_EQ(back_at(x, 10), 1);
  }
  // Shadow along row 14 (columns 6-40) and column 40 (rows 11-13), black on blue.
  for (int x = 6; x <= 40; ++x) {
    EXPECT_EQ(ch(x, 14), kShade) << x;
    EXPECT_EQ(fore_at(x, 14), 0);
    EXPECT_EQ(back_at(x, 14), 1);
  }
  for (int y = 11; y <= 13; ++y) EXPECT_EQ(ch(40, y), kShade) << y;
  // The corners the shadow leaves out keep what was there.
  EXPECT_EQ(cell_at(5, 14), before[13 * kScreenCols + 4]);
  EXPECT_EQ(cell_at(40, 10), before[9 * kScreenCols + 39]);
  // Inside, cleared in the background.
  for (int y = 11; y <= 12; ++y)
    for (int x = 6; x <= 38; ++x) {
      EXPECT_EQ(ch(x, y), ' ');
      EXPECT_EQ(back_at(x, y), 1);
    }
  // The text area is columns 7-37 of rows 11-12, the cursor at its top left.
  EXPECT_EQ(console.left, 7);
  // One blank column stays between frame and text on each side: the frame encloses columns 6-38,
  // the text area 7-37. The cursor position is relative to this area, so wherex() is 1 while the
  // cursor stands in screen column 7.
  EXPECT_EQ(console.right, 37);
  EXPECT_EQ(console.top, 11);
  EXPECT_EQ(console.bottom, 12);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  // Written without setting a colour first, so this also shows that put_window leaves the window's
  // own colours current.
  cputs("hello");
  EXPECT_EQ(text_at(7, 11, 5), "hello");
  EXPECT_EQ(fore_at(7, 11), 14);
  EXPECT_EQ(back_at(7, 11), 1);
  // The prompt from column 3 of row 25, black on light grey; columns 1-2 and what
  // lies beyond it stay.
  EXPECT_EQ(text_at(3, 25, 76), prompt_line(25, "<ESC> to go Back", 76));
  EXPECT_EQ(fore_at(3, 25), 0);
  EXPECT_EQ(back_at(3, 25), 7);
  // A prompt of 76 characters from column 3 ends in column 78, which leaves columns 1, 2, 79 and
  // 80 with the pattern.
  EXPECT_EQ(cell_at(1, 25), before[24 * kScreenCols]);
  EXPECT_EQ(cell_at(2, 25), before[24 * kScreenCols + 1]);
  EXPECT_EQ(cell_at(79, 25), before[24 * kScreenCols + 78]);
  EXPECT_EQ(cell_at(80, 25), before[24 * kScreenCols + 79]);
  // Nothing else moved.
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= kScreenCols; ++x)
      if (x < 5 || x > 40 || y < 10 || y > 14) {
        // Row 25 is outside this loop because the prompt changed it; the cells within the
        // rectangle were checked one by one above.
        EXPECT_EQ(cell_at(x, y), before[(y - 1) * kScreenCols + x - 1]) << x << "," << y;
      }
}

// Values above 7 wrap instead of spilling into the next attribute bit: 15 & 7 is 7, 13 & 7 is 5
// and 8 & 7 is 0.
TEST_F(WindowStack, ABackgroundUsesItsLowThreeBits) {
  const int cases[][2] = {{15, 7}, {13, 5}, {8, 0}};
  for (const auto& c : cases) {
    put_window(0, c[0], 10, 5, 30, 9, "", "");
    EXPECT_EQ(back_at(12, 6), c[1]) << "background " << c[0];  // inside
    EXPECT_EQ(back_at(10, 5), c[1]) << "background " << c[0];  // frame
    EXPECT_EQ(back_at(30, 9), c[1]) << "background " << c[0];  // shadow
    pop_window();
  }
}

TEST_F(WindowStack, ClosingTheUpperWindowMakesTheLowerOneCurrent) {
  paint_pattern();
  put_window(14, 1, 2, 2, 40, 12, " LOWER ", prompt_line(10, "lower prompt", 76).c_str());
  // Taken with the lower window and its prompt showing, so the later comparison demands both back,
  // not just the cells under the upper rectangle.
  const Screen lower_only = screen();
  EXPECT_EQ(put_window(15, 4, 10, 5, 60, 15, " UPPER ", prompt_line(10, "upper", 76).c_str()), 2);
  EXPECT_EQ(text_at(3, 25, 76), prompt_line(10, "upper", 76)) << "the prompt belongs to the top window";

  // The result is the number of windows still open, which must agree with widx().
  EXPECT_EQ(pop_window(), 1);
  EXPECT_EQ(widx(), 1);
  EXPECT_EQ(first_difference(screen(), lower_only), "");
  EXPECT_EQ(text_at(3, 25, 76), prompt_line(10, "lower prompt", 76));

  // Coordinates count from the lower window's text area, which begins at column 4, row 3. Position
  // (2, 3) is therefore screen cell (5, 5).
  gotoxy(2, 3);
  cputs("back");
  EXPECT_EQ(text_at(5, 5, 4), "back");
  // Yellow on blue belongs to the lower window; the upper one used 15 on 4. Closing must restore
  // colours and text area as well as cells, or later output would appear in the wrong place or
  // colour.
  EXPECT_EQ(fore_at(5, 5), 14);
  EXPECT_EQ(back_at(5, 5), 1);
  EXPECT_EQ(console.left, 4);
  EXPECT_EQ(console.right, 37);
  EXPECT_EQ(console.top, 3);
  EXPECT_EQ(console.bottom, 10);
}

TEST_F(WindowStack, NineDeepAndClosingWithNoneOpenAreHarmless) {
  paint_pattern();
  const Screen before = screen();
  // Entry n is the screen with n windows open, entry 0 being the bare pattern. Each pop is
  // compared with the entry for the depth it returns to, so an error shows at the level that
  // caused it.
  std::vector<Screen> at_depth{before};
  for (int level = 1; level <= 9; ++level) {
    // Each window is shifted two columns right and one row down from the last, so they overlap and
    // each saved area contains parts of earlier windows.
    EXPECT_EQ(put_window(level % 16, level % 8, level * 2, level, level * 2 + 30, level + 8, " W ", "p"), level);
    at_depth.push_back(screen());
  }
  for (int level = 8; level >= 0; --level) {
    EXPECT_EQ(pop_window(), level);
    EXPECT_EQ(first_difference(screen(), at_depth[static_cast<size_t>(level)]), "") << "depth " << level;
  }
  // Closing with nothing open returns 0, the same value as closing the last window, and must not
  // push the depth below zero.
  EXPECT_EQ(pop_window(), 0);
  EXPECT_EQ(pop_window(), 0);
  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(first_difference(screen(), before), "");
  // The stack still works afterwards.
  EXPECT_EQ(put_window(15, 4, 5, 10, 40, 14, " X ", ""), 1);
  EXPECT_EQ(pop_window(), 0);
  EXPECT_EQ(first_difference(screen(), before), "");
}

// Opens the same rectangle as the geometry test and samples frame colour, shadow corner, text area
// and depth.
TEST_F(WindowStack, PutWindow1OfTheStoreProgramIsPutWindow) {
  put_window1(14, 1, 5, 10, 40, 14, " TITLE ", "");
  EXPECT_EQ(fore_at(5, 10), 14);
  EXPECT_EQ(back_at(5, 10), 1);
  EXPECT_EQ(ch(40, 14), kShade);
  EXPECT_EQ(console.left, 7);
  EXPECT_EQ(widx(), 1);
}

TEST_F(WindowStack, PromptLinesArePaddedToTheirLength) {
  // 28 blanks, 16 characters of text and 33 blanks make up the 77 asked for.
  EXPECT_EQ(prompt_line(28, "<ESC> to go Back", 77), std::string(28, ' ') + "<ESC> to go Back" + std::string(33, ' '));
  EXPECT_EQ(prompt_line(0, "", 3), "   ");
  // The length is a minimum and nothing is cut: two blanks and six letters give eight characters
  // although four were asked for.
  EXPECT_EQ(prompt_line(2, "longer", 4), "  longer");
}

// Adds nothing to the base fixture; it groups the message tests under their own name while keeping
// the pattern and frame helpers.
class MessageWindow : public WindowStack {};

TEST_F(MessageWindow, ShowsTheLineInARedWindowUntilEsc) {
  paint_pattern();
  const Screen before = screen();
  const char* message = "ABCDEFGHIJKLMNOPQRST";  // 20 characters: columns 5 to 30
  // Six keys, of which the last, 27, is Esc. If Enter or a letter closed the window, the keys
  // after it would remain unread and the keys_left() check would fail.
  keys.type("abc").key(13).type("x").key(27);
  display_error(message);

  EXPECT_EQ(keys.keys_left(), 0u) << "Enter and letters do not close it";
  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(first_difference(screen(), before), "");

  // Seen while the clerk typed: the frame before the last key.
  ASSERT_GE(keys.frames.size(), 6u);
  // The size assertion above ends the test when too few frames were recorded, since front() and
  // back() may not be called on an empty vector.
  const Frame& first = keys.frames.front();
  const Frame& last = keys.frames.back();
  // Checking the first and the last frame shows that the echo of typed keys does not disturb
  // frame, shadow or surroundings. The right edge follows the message length: 20 + 9 puts the
  // corner in column 29 and the shadow in column 30.
  for (const Frame* f : {&first, &last}) {
    EXPECT_EQ(frame_ch(*f, 5, 10), kTopLeft);
    EXPECT_EQ(frame_ch(*f, 29, 10), kTopRight);
    EXPECT_EQ(frame_ch(*f, 5, 13), kBottomLeft);
    EXPECT_EQ(frame_ch(*f, 29, 13), kBottomRight);
    EXPECT_EQ(frame_ch(*f, 30, 14), kShade);
    EXPECT_EQ(frame_ch(*f, 6, 14), kShade);
    EXPECT_EQ(frame_ch(*f, 31, 12), before[11 * kScreenCols + 30].ch) << "nothing right of column 30";
    EXPECT_EQ(frame_ch(*f, 5, 15), before[14 * kScreenCols + 4].ch) << "nothing below row 14";
    EXPECT_EQ(frame_fore(*f, 5, 10), 15);
    EXPECT_EQ(frame_back(*f, 5, 10), 4);
  }
  EXPECT_TRUE(was_shown_at(13, 10, " Message "));  // 5 + (25 - 9) / 2
  EXPECT_TRUE(was_shown_at(7, 11, message));
  EXPECT_EQ(frame_fore(first, 7, 11), 14);
  EXPECT_EQ(frame_back(first, 7, 11), 4);
  EXPECT_TRUE(was_shown_at(3, 25, prompt_line(28, "<ESC> to go Back", 77)));
  EXPECT_EQ(frame_fore(first, 3, 25), 0);
  EXPECT_EQ(frame_back(first, 3, 25), 7);
  // What was typed is echoed on the second line, in blue, and ignored.
  EXPECT_TRUE(was_shown_at(7, 12, "ABCX"));
  // Read from the last frame, by which time the letters have been echoed. They appear in upper
  // case, and the Enter between "c" and "x" leaves no gap.
  EXPECT_EQ(frame_fore(last, 7, 12), 1);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(MessageWindow, ESCAloneClosesIt) {
  keys.key(27);
  display_error(" Setup file read error, <ESC> to continue ");
  // The blanks at both ends are part of the message and must be shown, so the text starts with a
  // blank in column 7.
  EXPECT_TRUE(was_shown_at(7, 11, " Setup file read error, <ESC> to continue "));
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(console.fore, 7) << "with no window left, text goes on in light grey";
}

// The message window opens as the second one on the stack; Esc must take it off and hand text
// area, colours and screen back to the first.
TEST_F(MessageWindow, OverAnotherWindowItLeavesThatWindowCurrent) {
  put_window(14, 1, 2, 2, 60, 20, " UNDER ", "");
  const Screen under = screen();
  keys.key(27);
  display_error("Tally file problem,<ESC> to go back");
  EXPECT_EQ(widx(), 1);
  EXPECT_EQ(first_difference(screen(), under), "");
  EXPECT_EQ(console.left, 4);
  EXPECT_EQ(console.top, 3);
  gotoxy(1, 1);
  cputs("z");
  EXPECT_EQ(fore_at(4, 3), 14);
  EXPECT_EQ(back_at(4, 3), 1);
}

TEST_F(MessageWindow, TheBeepIsARisingChirpHeldFiftyMilliseconds) {
  beep();
  ASSERT_EQ(keys.tones.size(), 100u);
  for (size_t i = 0; i < keys.tones.size(); ++i) {
    EXPECT_EQ(keys.tones[i].hz, 350 + static_cast<int>(i));
    // One hundred tones rise from 350 to 449 Hz. The first 99 have length 0 and the last is held
    // for 50.
    EXPECT_EQ(keys.tones[i].ms, i + 1 < keys.tones.size() ? 0 : 50) << i;
  }
  EXPECT_EQ(beeps(), 1);
  beep();
  EXPECT_EQ(beeps(), 2);
  // The backend keeps adding to its list of tones, so a second beep brings the total to 200 while
  // beeps() counts whole chirps.
  EXPECT_EQ(keys.tones.size(), 200u);
}

TEST_F(MessageWindow, Textcolor1SetsTheTextColour) {
  textcolor1(13);
  putch('c');
  EXPECT_EQ(fore_at(1, 1), 13);
}

}  // namespace
