// The text-console rules that decide where every text of the system lands, and the
// keyboard's two-step extended keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"

namespace {

constexpr uint8_t kFiller = '.';
constexpr uint8_t kFillerAttr = 0x17;  // light grey on blue

class ConsoleRules : public HeadlessTest {
 protected:
  // Covers the whole screen with a filler, so that a stray write or scroll shows.
  static void fill_screen() {
    for (auto& row : console.cells)
      for (auto& c : row) c = Cell{kFiller, kFillerAttr};
  }
  static bool untouched(int x, int y) { return cell_at(x, y) == Cell{kFiller, kFillerAttr}; }
  // Whether every cell outside the rectangle still holds the filler.
  static bool untouched_outside(int left, int top, int right, int bottom) {
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenCols; ++x) {
        bool inside = x >= left && x <= right && y >= top && y <= bottom;
        if (!inside && !untouched(x, y)) return false;
      }
    return true;
  }
};

struct WriteCase {
  const char* what;
  int left, top, right, bottom;  // text area
  int x, y;                      // start, within the area
  const char* text;
  std::vector<std::string> rows;  // the area afterwards, row by row
  int end_x, end_y;               // the cursor afterwards, within the area
};

TEST_F(ConsoleRules, WritesLandWhereTheAreaRulesPutThem) {
  const WriteCase cases[] = {
      {"wraps past the last column", 10, 5, 14, 8, 4, 1, "xyz", {"...xy", "z....", ".....", "....."}, 2, 2},
      {"writing the last cell scrolls the area",
       10, 5, 14, 7, 1, 1, "ABCDEFGHIJKLMNO", {"FGHIJ", "KLMNO", "     "}, 1, 3},
      {"the last cell of a one-row area scrolls it", 3, 25, 80, 25, 77, 1, "ab", {std::string(78, ' ')}, 1, 1},
      {"\\r goes to column 1 of the row", 10, 5, 14, 8, 3, 2, "ab\rc", {".....", "c.ab.", ".....", "....."}, 2, 2},
      {"\\n goes down one row in the same column",
       10, 5, 14, 8, 3, 1, "a\nb", {"..a..", "...b.", ".....", "....."}, 5, 2},
      {"\\n on the last row scrolls", 10, 5, 14, 7, 2, 3, "a\nb", {".....", ".a...", "  b  "}, 4, 3},
      {"\\b moves one column left", 10, 5, 14, 8, 1, 1, "ab\bc", {"ac...", ".....", ".....", "....."}, 3, 1},
      {"\\b stops at column 1", 10, 5, 14, 8, 2, 2, "\b\b\bx", {".....", "x....", ".....", "....."}, 2, 2},
      {"\\b does not go back to the row above", 10, 5, 14, 8, 1, 2, "\bq", {".....", "q....", ".....", "....."},
       2, 2},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    fill_screen();
    textcolor(14);
    textbackground(2);
    window(c.left, c.top, c.right, c.bottom);
    gotoxy(c.x, c.y);
    cputs(c.text);
    int width = c.right - c.left + 1;
    for (size_t row = 0; row < c.rows.size(); ++row)
      EXPECT_EQ(text_at(c.left, c.top + static_cast<int>(row), width), c.rows[row]) << "row " << row + 1;
    EXPECT_EQ(wherex(), c.end_x);
    EXPECT_EQ(wherey(), c.end_y);
    EXPECT_TRUE(untouched_outside(c.left, c.top, c.right, c.bottom));
  }
}

TEST_F(ConsoleRules, AScrollMovesColoursWithTheTextAndBlanksInTheCurrentBackground) {
  fill_screen();
  window(10, 5, 14, 6);
  textcolor(14);
  textbackground(1);
  cputs("ABCDE");  // row 1 in yellow on blue
  textcolor(15);
  textbackground(4);
  cputs("FGHIJ");  // row 2 in white on red, scrolling as J fills the last cell
  EXPECT_EQ(text_at(10, 5, 5), "FGHIJ");
  EXPECT_EQ(fore_at(10, 5), 15);
  EXPECT_EQ(back_at(10, 5), 4);
  EXPECT_EQ(text_at(10, 6, 5), "     ");
  for (int x = 10; x <= 14; ++x) EXPECT_EQ(back_at(x, 6), 4) << x;
}

TEST_F(ConsoleRules, CprintfFormatsAsPrintfAtAnyLength) {
  gotoxy(1, 1);
  EXPECT_EQ(cprintf("%3.2f|%5d|%-3s|", 2.5, 42, "ab"), 15);
  EXPECT_EQ(text_at(1, 1, 16), "2.50|   42|ab | ");
  // Longer than any line: the text continues on the following rows.
  std::string long_text(300, 'q');
  long_text[299] = 'E';
  gotoxy(1, 2);
  EXPECT_EQ(cprintf("%s", long_text.c_str()), 300);
  EXPECT_EQ(text_at(1, 5, 60), std::string(59, 'q') + "E");
  EXPECT_EQ(wherex(), 61);
  EXPECT_EQ(wherey(), 5);
}

TEST_F(ConsoleRules, WindowIgnoresEmptyOrOffScreenRectangles) {
  struct Rect {
    int left, top, right, bottom;
  };
  const Rect bad[] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 81, 10}, {1, 1, 10, 26},
                      {10, 5, 9, 5},  {5, 10, 5, 9},  {-5, -5, -1, -1}, {81, 26, 90, 30}};
  for (const Rect& r : bad) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    window(20, 5, 30, 10);
    gotoxy(3, 2);
    window(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
    cputs("w");
    EXPECT_EQ(text_at(22, 6, 1), "w");
  }
  // A single cell and the whole screen are proper areas; the cursor goes to the top-left.
  window(20, 5, 30, 10);
  gotoxy(3, 2);
  window(7, 9, 7, 9);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  window(1, 1, 80, 25);
  gotoxy(80, 25);
  EXPECT_EQ(wherex(), 80);
  EXPECT_EQ(wherey(), 25);
}

TEST_F(ConsoleRules, GotoxyOutsideTheAreaIsIgnored) {
  window(10, 5, 19, 9);  // 10 columns, 5 rows
  gotoxy(3, 2);
  const int outside[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 6}, {-1, -1}, {11, 6}, {71, 1}};
  for (const auto& p : outside) {
    gotoxy(p[0], p[1]);
    EXPECT_EQ(wherex(), 3) << p[0] << "," << p[1];
    EXPECT_EQ(wherey(), 2) << p[0] << "," << p[1];
  }
  gotoxy(10, 5);
  EXPECT_EQ(wherex(), 10);
  EXPECT_EQ(wherey(), 5);
  cputs("z");
  EXPECT_EQ(text_at(19, 9, 1), " ");  // the last cell was written, and the area scrolled
  EXPECT_EQ(text_at(19, 8, 1), "z");
}

TEST_F(ConsoleRules, ClearingUsesTheCurrentBackgroundAndStaysInTheArea) {
  fill_screen();
  window(10, 5, 19, 9);
  textcolor(14);
  textbackground(5);
  gotoxy(4, 2);
  clreol();
  EXPECT_EQ(text_at(12, 6, 1), ".");
  EXPECT_EQ(text_at(13, 6, 7), std::string(7, ' '));
  for (int x = 13; x <= 19; ++x) EXPECT_EQ(back_at(x, 6), 5) << x;
  EXPECT_TRUE(untouched_outside(13, 6, 19, 6));
  EXPECT_EQ(wherex(), 4);  // clreol leaves the cursor where it was
  EXPECT_EQ(wherey(), 2);

  fill_screen();
  textbackground(3);
  gotoxy(5, 4);
  clrscr();
  for (int y = 5; y <= 9; ++y)
    for (int x = 10; x <= 19; ++x) {
      EXPECT_EQ(cell_at(x, y).ch, ' ');
      EXPECT_EQ(back_at(x, y), 3);
    }
  EXPECT_TRUE(untouched_outside(10, 5, 19, 9));
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
}

TEST_F(ConsoleRules, ABackgroundUsesTheLowThreeBitsOfItsNumber) {
  const int cases[][2] = {{0, 0}, {4, 4}, {7, 7}, {8, 0}, {13, 5}, {15, 7}};
  for (const auto& c : cases) {
    textbackground(c[0]);
    textcolor(15);
    gotoxy(1, 1);
    putch('b');
    EXPECT_EQ(back_at(1, 1), c[1]) << "background " << c[0];
    EXPECT_EQ(fore_at(1, 1), 15) << "background " << c[0];
  }
  for (int fore = 0; fore <= 15; ++fore) {
    textcolor(fore);
    textbackground(1);
    gotoxy(1, 1);
    putch('f');
    EXPECT_EQ(cell_at(1, 1).attr, fore | 1 << 4);
  }
}

TEST_F(ConsoleRules, GettextAndPuttextCopyTwoBytesPerCellRowByRow) {
  fill_screen();
  window(3, 2, 6, 4);
  textbackground(1);
  for (int i = 0; i < 11; ++i) {
    textcolor(i);
    putch('a' + i);  // twelve cells; the twelfth stays unwritten so nothing scrolls
  }
  window(1, 1, 80, 25);

  std::vector<uint8_t> saved(4 * 3 * 2);
  gettext(3, 2, 6, 4, saved.data());
  EXPECT_EQ(saved[0], 'a');
  EXPECT_EQ(saved[1], 0x10);
  EXPECT_EQ(saved[8], 'e');  // first cell of the second row
  EXPECT_EQ(saved[9], 0x14);
  EXPECT_EQ(saved[22], kFiller);
  EXPECT_EQ(saved[23], kFillerAttr);

  // Put elsewhere, the block reproduces the cells exactly and nothing around them.
  fill_screen();
  puttext(40, 10, 43, 12, saved.data());
  EXPECT_EQ(text_at(40, 10, 4), "abcd");
  EXPECT_EQ(text_at(40, 11, 4), "efgh");
  EXPECT_EQ(text_at(40, 12, 4), "ijk.");
  EXPECT_EQ(cell_at(42, 11).attr, 0x16);
  EXPECT_TRUE(untouched_outside(40, 10, 43, 12));

  std::vector<uint8_t> again(saved.size());
  gettext(40, 10, 43, 12, again.data());
  EXPECT_EQ(again, saved);
}

TEST_F(ConsoleRules, StandardOutputMovesLeftOnEscBracketD) {
  gotoxy(5, 1);
  stdout_write("ab\x1b[D\x1b[Dc");
  EXPECT_EQ(text_at(5, 1, 2), "cb");
  EXPECT_EQ(wherex(), 6);
  // The repair program's backspace: left, blank, left.
  stdout_write("\x1b[D \x1b[D");
  EXPECT_EQ(text_at(5, 1, 2), " b");
  EXPECT_EQ(wherex(), 5);
  // Never left of column 1.
  gotoxy(1, 2);
  stdout_write("\x1b[D\x1b[Dz");
  EXPECT_EQ(text_at(1, 2, 1), "z");
  // An ESC that starts no cursor-left sequence is an ordinary byte.
  gotoxy(1, 3);
  stdout_write("\x1b[A");
  EXPECT_EQ(text_at(1, 3, 3), "\x1b[A");
}

class KeyboardReads : public HeadlessTest {};

TEST_F(KeyboardReads, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  keys.type("a").extended(key::kUp).key(key::kEnter).extended(key::kF10).key(key::kEsc);
  const int expected[] = {'a', 0, 72, 13, 0, 68, 27};
  for (int k : expected) EXPECT_EQ(getch(), k);
  EXPECT_THROW(getch(), KeyScriptExhausted);
}

TEST_F(KeyboardReads, KbhitTellsWhetherAKeyWaitsWithoutTakingIt) {
  EXPECT_EQ(kbhit(), 0);
  keys.extended(key::kPgDn);
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(kbhit(), 1);  // the scan code still waits, though the script is empty
  EXPECT_EQ(getch(), key::kPgDn);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(KeyboardReads, GetcheEchoesAtTheCursorAndGetchDoesNot) {
  keys.type("pq");
  gotoxy(10, 3);
  EXPECT_EQ(getch(), 'p');
  EXPECT_EQ(text_at(10, 3, 1), " ");
  EXPECT_EQ(getche(), 'q');
  EXPECT_EQ(text_at(10, 3, 1), "q");
  EXPECT_EQ(wherex(), 11);
}

TEST_F(KeyboardReads, AResetForgetsAPendingScanCode) {
  keys.extended(key::kDown).type("k");
  EXPECT_EQ(getch(), 0);
  keyboard_reset();
  EXPECT_EQ(getch(), 'k');
}

}  // namespace
