// The terminal backend: the code page 437 and colour mappings, and the backend itself
// on a pseudo-terminal (keys as terminals send them, what it writes to the terminal).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "bench/terminal/write_recorder.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/terminal.h"

namespace {

TEST(Cp437, DrawingCharactersAndLettersBecomeTheirUnicodeCharacters) {
  const struct {
    uint8_t byte;
    char32_t unicode;
  } cases[] = {
      {176, U'\u2591'}, {177, U'\u2592'}, {178, U'\u2593'}, {179, U'\u2502'}, {191, U'\u2510'},
      {192, U'\u2514'}, {196, U'\u2500'}, {217, U'\u2518'}, {218, U'\u250C'}, {219, U'\u2588'},
      {186, U'\u2551'}, {201, U'\u2554'}, {205, U'\u2550'}, {188, U'\u255D'}, {197, U'\u253C'},
      {128, U'\u00C7'}, {130, U'\u00E9'}, {156, U'\u00A3'}, {225, U'\u00DF'}, {227, U'\u03C0'},
      {241, U'\u00B1'}, {248, U'\u00B0'}, {254, U'\u25A0'}, {255, U'\u00A0'}, {127, U'\u2302'},
      {1, U'\u263A'},   {24, U'\u2191'},  {0, U' '},        {'A', U'A'},      {'~', U'~'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp437_to_unicode(c.byte), c.unicode) << "byte " << int{c.byte};
}

TEST(Cp437, EveryByteShowsItsOwnCharacterAndTypedOnesComeBack) {
  // A slip in the table shows as two bytes drawn alike.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(cp437_to_unicode(static_cast<uint8_t>(b))).second) << b;
  for (int b = 128; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), 0) << "the euro sign has no place in code page 437";
  EXPECT_EQ(unicode_to_cp437(U'A'), 0) << "plain ASCII is typed as itself, not looked up";
}

TEST(Cp437, WithoutUtf8BoxesAndShadesUseTheLineDrawingSet) {
  const struct {
    uint8_t byte;
    NarrowGlyph glyph;
  } cases[] = {
      {218, {'l', true}}, {191, {'k', true}}, {192, {'m', true}}, {217, {'j', true}}, {196, {'q', true}},
      {179, {'x', true}}, {197, {'n', true}}, {195, {'t', true}}, {180, {'u', true}}, {193, {'v', true}},
      {194, {'w', true}}, {201, {'l', true}}, {205, {'q', true}}, {186, {'x', true}}, {176, {'h', true}},
      {177, {'a', true}}, {178, {'a', true}}, {219, {'0', true}}, {248, {'f', true}}, {241, {'g', true}},
      {130, {'e', false}}, {142, {'A', false}}, {'Z', {'Z', false}}, {' ', {' ', false}}, {0, {' ', false}},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_narrow(c.byte), c.glyph) << "byte " << int{c.byte};
  // Whatever the byte, the terminal gets one printable ASCII character.
  for (int b = 0; b < 256; ++b) {
    NarrowGlyph g = cp437_to_narrow(static_cast<uint8_t>(b));
    EXPECT_TRUE(g.ch >= 0x20 && g.ch <= 0x7E) << "byte " << b;
  }
}

TEST(Colors, BlueAndRedTradePlacesAndBrightOnesNeedSixteenColoursOrBold) {
  const int dos_to_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ansi_color(c), dos_to_ansi[c]) << "DOS colour " << c;

  const struct {
    uint8_t attr;
    bool sixteen;
    CellColors colors;
  } cases[] = {
      {0x1E, true, {11, 4, false}},  // yellow on blue
      {0x1E, false, {3, 4, true}},
      {0x4F, true, {15, 1, false}},  // white on red
      {0x4F, false, {7, 1, true}},
      {0x70, false, {0, 7, false}},  // black on light grey
      {0x08, false, {0, 0, true}},   // dark grey: bold black
      {0x31, true, {4, 6, false}},   // blue on cyan
  };
  for (const auto& c : cases)
    EXPECT_EQ(cell_colors(c.attr, c.sixteen), c.colors) << "attribute " << int{c.attr} << " sixteen " << c.sixteen;
}

// The characters of terminal output without its escape sequences and controls.
std::string visible_text(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B && i + 1 < bytes.size()) {
      if (bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
      } else if (bytes[i + 1] == '(' || bytes[i + 1] == ')') {
        i += 2;
      } else {
        ++i;
      }
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A terminal emulator (libvterm) fed what the backend sends: what a terminal of
// the xterm family shows.
class Emulator {
 public:
  Emulator(int rows, int cols, bool utf8) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
  }
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  char32_t char_at(int row, int col) const {
    VTermScreenCell c = cell(row, col);
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};

// A colour as the emulator holds it: its number, or -1 for the terminal's own.
int colour_number(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// The backend on a pseudo-terminal: the test types into the master side and reads
// there what the backend draws.
class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override { console_reset(); }

  void TearDown() override {
    backend.reset();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    unsetenv("ZAM_SOUND");
    load_settings();
    std::setlocale(LC_ALL, "C");
  }

  void open_terminal(const char* locale, const char* term = "xterm", unsigned short rows = 25,
                     unsigned short cols = 80) {
    setenv("LC_ALL", locale, 1);
    unsetenv("ESCDELAY");
    load_settings();
    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    backend = make_terminal_backend_on(slave, slave, term);
    ASSERT_NE(backend, nullptr);
  }

  void type(std::string_view bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the backend wrote so far (it has written all of it when the call
  // that drew returned; the pty hands it over within moments).
  std::string drain() const {
    std::string out;
    char buffer[4096];
    pollfd fd{master, POLLIN, 0};
    while (poll(&fd, 1, 200) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  static void fill_screen() {
    for (int y = 0; y < kScreenRows; ++y)
      for (int x = 0; x < kScreenCols; ++x)
        console.cells[y][x] = Cell{static_cast<uint8_t>('A' + (x + y) % 26), static_cast<uint8_t>(x < 40 ? 0x1F : 0x70)};
  }

  int master = -1;
  int slave = -1;
  std::unique_ptr<ConsoleBackend> backend;
};

TEST_F(TerminalOnPty, KeysTypedFastArriveInOrderAsTheDosKeyboardGivesThem) {
  open_terminal("C.UTF-8");
  const struct {
    const char* bytes;
    int key;
  } cases[] = {
      {"\033[A", kExtendedKey | key::kUp},     {"\033OA", kExtendedKey | key::kUp},
      {"\033[B", kExtendedKey | key::kDown},   {"\033[D", kExtendedKey | key::kLeft},
      {"\033OC", kExtendedKey | key::kRight},  {"\033[5~", kExtendedKey | key::kPgUp},
      {"\033[6~", kExtendedKey | key::kPgDn},  {"\033[H", kExtendedKey | key::kHome},
      {"\033OF", kExtendedKey | key::kEnd},    {"\033[1~", kExtendedKey | key::kHome},
      {"\033[4~", kExtendedKey | key::kEnd},   {"\033[2~", kExtendedKey | key::kIns},
      {"\033[3~", kExtendedKey | key::kDel},   {"\033OP", kExtendedKey | key::kF1},
      {"\033OS", kExtendedKey | 62},           {"\033[15~", kExtendedKey | 63},
      {"\033[21~", kExtendedKey | key::kF10},  {"\r", key::kEnter},
      {"\x7f", key::kBackspace},               {"\b", key::kBackspace},
      {"\x04", key::kCtrlD},                   {"\x05", key::kCtrlE},
      {"\x0e", key::kCtrlN},                   {"\x1a", key::kCtrlZ},
      {"\x03", 3},                             {"\x13", 19},
      {"\xc3\xa9", 130},                       {"a", 'a'},
      {"Z", 'Z'},                              {"7", '7'},
  };
  std::string all;
  for (const auto& c : cases) all += c.bytes;
  type(all + "\033");  // a lone ESC last: nothing follows it
  for (const auto& c : cases) EXPECT_EQ(backend->read_key(), c.key) << "sent " << ::testing::PrintToString(c.bytes);
  EXPECT_EQ(backend->read_key(), key::kEsc);
  EXPECT_FALSE(backend->key_waiting());
}

TEST_F(TerminalOnPty, KeysTypedDuringAWaitAreKept) {
  open_terminal("C.UTF-8");
  type("12");
  backend->wait_ms(50);
  EXPECT_TRUE(backend->key_waiting());
  EXPECT_EQ(backend->read_key(), '1');
  EXPECT_EQ(backend->read_key(), '2');
  EXPECT_FALSE(backend->key_waiting());
}

TEST_F(TerminalOnPty, AChangeOfAFewCellsSendsOnlyThoseCells) {
  open_terminal("C.UTF-8", "xterm-256color");
  fill_screen();
  backend->wait_ms(0);
  size_t full = drain().size();
  EXPECT_GT(full, 2000u) << "a full screen of letters";

  for (int x = 30; x < 35; ++x) console.cells[11][x] = Cell{'5', 0x1F};
  backend->wait_ms(0);
  std::string change = drain();
  EXPECT_LT(change.size(), 60u) << ::testing::PrintToString(change);
  EXPECT_NE(change.find("55555"), std::string::npos) << ::testing::PrintToString(change);

  backend->wait_ms(0);
  EXPECT_LT(drain().size(), 10u) << "nothing changed, nothing to send";

  // Another program may have drawn meanwhile: taking the terminal back repaints it all.
  backend->suspend();
  drain();
  backend->resume();
  backend->wait_ms(0);
  EXPECT_GT(drain().size(), 2000u);
}

// A screen shown while the program works on reaches the terminal at once, and the
// keys typed meanwhile are left for the next read.
TEST_F(TerminalOnPty, AScreenShownAtOnceLeavesTheTypedKeys) {
  open_terminal("C.UTF-8", "xterm-256color");
  backend->wait_ms(0);
  drain();
  type("x");
  for (int x = 10; x < 16; ++x) console.cells[3][x] = Cell{'T', 0x1F};
  backend->show();
  EXPECT_NE(drain().find("TTTTTT"), std::string::npos);
  EXPECT_TRUE(backend->key_waiting());
  EXPECT_EQ(backend->read_key(), 'x');
}

TEST_F(TerminalOnPty, BoxCornersAreUnicodeInUtf8AndTheLineDrawingSetOtherwise) {
  console.cells[0][0] = Cell{218, 0x07};
  console.cells[0][1] = Cell{130, 0x07};  // é
  open_terminal("C.UTF-8", "xterm-256color");
  backend->wait_ms(0);
  std::string utf8 = drain();
  EXPECT_NE(utf8.find("\xe2\x94\x8c\xc3\xa9"), std::string::npos) << ::testing::PrintToString(utf8);
  backend.reset();
  close(master);
  close(slave);

  open_terminal("C", "xterm-256color");
  backend->wait_ms(0);
  std::string narrow = drain();
  // The corner is drawn between switching to the line-drawing set and back, and the
  // rest of the row in plain characters after it: the e for é, then blanks.
  size_t to_lines = narrow.find("\033(0");
  ASSERT_NE(to_lines, std::string::npos) << ::testing::PrintToString(narrow);
  size_t back = narrow.find("\033(B", to_lines);
  ASSERT_NE(back, std::string::npos);
  EXPECT_EQ(visible_text(narrow.substr(to_lines + 3, back - to_lines - 3)), "l");
  EXPECT_EQ(visible_text(narrow.substr(back + 3)).substr(0, kScreenCols - 1), "e" + std::string(kScreenCols - 2, ' '));
  for (char c : narrow) ASSERT_EQ(c & 0x80, 0) << "an 8-bit byte for a 7-bit terminal";
}

TEST_F(TerminalOnPty, BrightColoursAreColours8To15OrBold) {
  console.cells[0][0] = Cell{'X', 0x1E};  // yellow on blue
  open_terminal("C.UTF-8", "xterm-256color");
  backend->wait_ms(0);
  std::string sixteen = drain();
  EXPECT_NE(sixteen.find("\033[93m"), std::string::npos) << ::testing::PrintToString(sixteen);
  EXPECT_NE(sixteen.find("\033[44m"), std::string::npos) << ::testing::PrintToString(sixteen);
  backend.reset();
  close(master);
  close(slave);

  open_terminal("C.UTF-8", "xterm");  // eight colours
  backend->wait_ms(0);
  std::string eight = drain();
  EXPECT_NE(eight.find("\033[1m\033[33m\033[44mX"), std::string::npos) << "bold " << ::testing::PrintToString(eight);
  EXPECT_EQ(eight.find("\033[93m"), std::string::npos);
}

TEST_F(TerminalOnPty, ABeepRingsTheBellOnceAndNotAtAllWhenSoundIsOff) {
  auto beep_once = [this] {
    for (int hz = 350; hz < 450; ++hz) backend->tone(hz);
    backend->wait_ms(0);
    backend->silence();
  };
  open_terminal("C.UTF-8");
  backend->wait_ms(0);
  drain();
  beep_once();
  beep_once();
  std::string rung = drain();
  EXPECT_EQ(std::count(rung.begin(), rung.end(), '\a'), 2) << ::testing::PrintToString(rung);

  setenv("ZAM_SOUND", "off", 1);
  load_settings();
  beep_once();
  std::string quiet = drain();
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\a'), 0);
}

TEST_F(TerminalOnPty, ATooSmallTerminalShowsANoticeAndKeepsTheKeysUntilItGrows) {
  console.cells[0][0] = Cell{'Q', 0x07};
  open_terminal("C.UTF-8", "xterm", 24, 80);
  type("x");
  backend->wait_ms(0);
  std::string notice = drain();
  EXPECT_NE(notice.find("Please make the terminal at least 80 columns by 25 rows"), std::string::npos)
      << ::testing::PrintToString(notice);
  EXPECT_EQ(notice.find('Q'), std::string::npos) << "no part of the grid on a terminal that cannot hold it";

  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  raise(SIGWINCH);  // the pty is not this process's terminal: tell it as the kernel would
  EXPECT_EQ(backend->read_key(), 'x');
  std::string grid = drain();
  EXPECT_NE(grid.find('Q'), std::string::npos) << ::testing::PrintToString(grid);
}

// A resize noticed while only looking for a key (kbhit) shows the new state at once:
// the notice when too small, the whole grid again when large enough.
TEST_F(TerminalOnPty, AResizeNoticedWhileLookingForAKeyRedrawsAtOnce) {
  open_terminal("C.UTF-8", "xterm");
  fill_screen();
  backend->wait_ms(0);
  drain();
  std::string row_text;
  for (int x = 0; x < kScreenCols; ++x) row_text += static_cast<char>(console.cells[kScreenRows - 1][x].ch);

  const struct {
    unsigned short rows, cols;
    bool notice;
  } sizes[] = {{30, 100, false}, {24, 80, true}, {25, 80, false}, {25, 79, true}, {25, 80, false}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    raise(SIGWINCH);
    EXPECT_FALSE(backend->key_waiting());
    std::string shown = visible_text(drain());
    if (size.notice) {
      EXPECT_EQ(shown, "Please make the terminal at least 80 columns by 25 rows");
    } else {
      EXPECT_NE(shown.find(row_text), std::string::npos) << "the last row is drawn again: " << shown;
    }
  }
}

TEST_F(TerminalOnPty, EndingSignalsSaveTheFilesOrNotThenLeaveTheTerminalAsItWas) {
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  const tcflag_t cooked = ICANON | ECHO | ISIG;
  ASSERT_EQ(before.c_lflag & cooked, cooked);

  const struct {
    int sig;
    const char* output;  // what the program's own handler says, if it runs
  } cases[] = {{SIGTERM, "files saved"}, {SIGHUP, "files saved"}, {SIGABRT, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    const int on = slave;
    const int sig = c.sig;
    EXPECT_EXIT(
        {
          auto terminal = make_terminal_backend_on(on, on, "xterm");
          if (!terminal) std::_Exit(1);
          set_shutdown_handler([] { std::fputs("files saved\n", stderr); });
          raise(sig);
          terminal->read_key();  // an orderly end happens here, at the next wait
          std::_Exit(2);
        },
        ::testing::KilledBySignal(c.sig), c.output);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & cooked, cooked) << "the terminal is back in its ordinary mode";
    drain();
  }
}

// How a kind of terminal shows the grid: with sixteen colours, with eight and bold
// for the bright ones, or with none and reverse video for light backgrounds; its
// line-drawing set switched to by ESC ( or by shifting (screen). `lacks` pairs each
// letter of the line-drawing set its description has not with the plain character
// curses shows for it (the board of squares h and the block 0 as #, the arrow up as ^).
struct TerminalKind {
  const char* locale;
  const char* term;
  bool colours, sixteen;
  const char* lacks;
};

// The plain character for a line-drawing letter the terminal lacks, or 0.
char plain_for(const TerminalKind& kind, char letter) {
  for (const char* p = kind.lacks; p[0] != '\0'; p += 2)
    if (p[0] == letter) return p[1];
  return 0;
}

std::string described(char32_t ch, int fore, int back, bool bold, bool reverse) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X in %d on %d%s%s", static_cast<unsigned>(ch), fore, back,
                bold ? " bold" : "", reverse ? " reverse" : "");
  return text;
}

// What the emulator shows for a letter of the DEC line-drawing set.
char32_t line_drawing_shown(char letter) {
  Emulator scratch(1, 2, false);
  scratch.feed(std::string("\033(0") + letter);
  return scratch.char_at(0, 0);
}

// The first cell (or the cursor) where the emulator differs from what the grid
// should look like on a terminal of `kind`; empty when none does.
std::string first_difference(const Emulator& shown, const TerminalKind& kind, bool utf8) {
  for (int row = 0; row < shown.rows(); ++row)
    for (int col = 0; col < shown.cols(); ++col) {
      char32_t ch = U' ';
      int fore = -1, back = -1;
      bool bold = false, reverse = false;
      if (row < kScreenRows && col < kScreenCols) {
        Cell cell = console.cells[row][col];
        NarrowGlyph narrow = cp437_to_narrow(cell.ch);
        char plain = narrow.line_drawing ? plain_for(kind, narrow.ch) : 0;
        ch = utf8                  ? cp437_to_unicode(cell.ch)
             : plain != 0          ? static_cast<char32_t>(plain)
             : narrow.line_drawing ? line_drawing_shown(narrow.ch)
                                   : static_cast<char32_t>(narrow.ch);
        CellColors c = cell_colors(cell.attr, kind.sixteen);
        bold = c.bold;
        if (kind.colours) {
          fore = c.fore;
          back = c.back;
        } else {
          reverse = (cell.attr >> 4) != 0;
        }
      }
      VTermScreenCell got = shown.cell(row, col);
      char32_t got_ch = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
      if (got_ch != ch || colour_number(got.fg, true) != fore || colour_number(got.bg, false) != back ||
          (got.attrs.bold != 0) != bold || (got.attrs.reverse != 0) != reverse)
        return "row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) + " shows " +
               described(got_ch, colour_number(got.fg, true), colour_number(got.bg, false), got.attrs.bold != 0,
                         got.attrs.reverse != 0) +
               ", not " + described(ch, fore, back, bold, reverse);
    }
  VTermPos cursor = shown.cursor();
  if (cursor.row != console.cursor_y - 1 || cursor.col != console.cursor_x - 1)
    return "the cursor stands at column " + std::to_string(cursor.col + 1) + ", row " + std::to_string(cursor.row + 1);
  return {};
}

// Random screens as the programs make them, drawn one after another: windows of any
// colours with boxes, shadows and text, single cells of every sort, the cursor
// anywhere, now and then another program on the terminal meanwhile, or a larger
// terminal. After every drawing the terminal shows exactly the grid and the cursor
// stands at the text cursor.
TEST_F(TerminalOnPty, WhatTheTerminalShowsIsAlwaysTheGrid) {
  const TerminalKind kinds[] = {
      {"C.UTF-8", "xterm-256color", true, true, ""},
      {"C", "xterm", true, false, "h#0#-^"},
      {"C", "screen", true, false, ""},
      {"C", "vt220", false, false, "h#0#-^"},
  };
  const uint8_t characters[] = {' ', 'A', 'z', '0', '~', 130, 156, 227, 254, 255, 1,   24,  176, 177, 178, 219,
                                196, 179, 218, 191, 192, 217, 195, 180, 193, 194, 197, 205, 186, 201, 187, 200};
  constexpr int kSteps = 120;
  for (const TerminalKind& kind : kinds) {
    SCOPED_TRACE(std::string(kind.term) + " in " + kind.locale);
    console_reset();
    open_terminal(kind.locale, kind.term);
    const bool utf8 = std::string(kind.locale) == "C.UTF-8";
    Emulator shown(kScreenRows, kScreenCols, utf8);
    auto shows_the_grid = [&]() -> ::testing::AssertionResult {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      char buffer[8192];
      for (;;) {
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 0) > 0) {
          ssize_t n = read(master, buffer, sizeof buffer);
          if (n <= 0) break;
          shown.feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
        std::string difference = first_difference(shown, kind, utf8);
        if (difference.empty()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << difference;
        poll(&fd, 1, 5);
      }
    };

    std::mt19937 random(7);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto any_attr = [&pick] { return static_cast<uint8_t>(pick(0, 0x7F)); };
    for (int step = 0; step < kSteps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (step == kSteps / 2 && kind.sixteen) {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        shown.resize(size.ws_row, size.ws_col);
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
        raise(SIGWINCH);  // the pty is not this process's terminal: tell it as the kernel would
      }
      int what = pick(0, 9);
      if (what < 5) {
        int left = pick(0, 70), top = pick(0, 20);
        int right = pick(left + 2, kScreenCols - 1), bottom = pick(top + 2, kScreenRows - 1);
        uint8_t attr = any_attr();
        bool doubled = pick(0, 1) == 1;
        for (int y = top; y <= bottom; ++y)
          for (int x = left; x <= right; ++x) {
            bool edge_row = y == top || y == bottom, edge_col = x == left || x == right;
            uint8_t ch = edge_row && edge_col ? (y == top ? (x == left ? 218 : 191) : (x == left ? 192 : 217))
                         : edge_row           ? (doubled ? 205 : 196)
                         : edge_col           ? (doubled ? 186 : 179)
                                              : ' ';
            console.cells[y][x] = Cell{ch, attr};
          }
        for (int x = left + 1; x < right && x < left + 12; ++x)
          console.cells[top + 1][x] = Cell{static_cast<uint8_t>('A' + pick(0, 25)), attr};
        if (bottom + 1 < kScreenRows)
          for (int x = left + 1; x <= right; ++x) console.cells[bottom + 1][x] = Cell{177, 0x08};
      } else if (what < 8) {
        for (int n = pick(1, 6); n > 0; --n)
          console.cells[pick(0, kScreenRows - 1)][pick(0, kScreenCols - 1)] =
              Cell{characters[pick(0, sizeof characters - 1)], any_attr()};
      }
      console.cursor_x = pick(1, kScreenCols);
      console.cursor_y = pick(1, kScreenRows);
      if (step % 40 == 39) {
        backend->suspend();
        const char other[] = "\033[2J\033[1;1Hanother program";
        ASSERT_EQ(write(slave, other, sizeof other - 1), static_cast<ssize_t>(sizeof other - 1));
        backend->resume();
      }
      backend->wait_ms(0);
      ASSERT_TRUE(shows_the_grid());
    }
    backend.reset();
    close(master);
    close(slave);
    master = slave = -1;
  }
}

// A character typed into a field, or taken back, reaches the terminal as itself:
// the attributes stay as the last update left them and the cursor has moved with
// the character. Elsewhere the shortest movement the terminal has.
TEST_F(TerminalOnPty, AnUpdateSendsTheChangedCellsAndNoMore) {
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenCols; ++x) console.cells[y][x] = Cell{' ', 0x70};
  gotoxy(11, 5);
  open_terminal("C.UTF-8", "xterm-256color");
  backend->wait_ms(0);
  drain();
  const struct {
    const char* what;
    int x, y;  // the cell that changes, 1-based; 0: none
    Cell now;
    int cursor_x, cursor_y;
    const char* sent;
  } steps[] = {
      {"a letter typed", 11, 5, {'H', 0x70}, 12, 5, "H"},
      {"the next letter", 12, 5, {'E', 0x70}, 13, 5, "E"},
      {"Backspace", 12, 5, {' ', 0x70}, 12, 5, "\b \b"},
      {"nothing", 0, 0, {}, 12, 5, ""},
      {"the cursor alone, over cells that look as the pen draws", 0, 0, {}, 15, 5, "   "},
      {"a letter in other colours", 15, 5, {'X', 0x1E}, 16, 5, "\033[93m\033[44mX"},
      {"a cell far away, and back", 40, 20, {'Q', 0x1E}, 16, 5, "\033[20;40HQ\033[5;16H"},
      {"the cursor further along, over cells of other colours", 0, 0, {}, 26, 5, "\033[26G"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.x > 0) console.cells[step.y - 1][step.x - 1] = step.now;
    console.cursor_x = step.cursor_x;
    console.cursor_y = step.cursor_y;
    backend->wait_ms(0);
    EXPECT_EQ(drain(), step.sent);
  }
}

// A terminal without a line-drawing set shows boxes in plain characters, and one
// whose last column scrolls it (no wait before the wrap) still gets the bottom right
// cell: written one cell to the left and pushed into the corner.
TEST_F(TerminalOnPty, PlainTerminalsGetPlainBoxesAndTheLastCellToo) {
  console.cells[0][0] = Cell{218, 0x07};
  console.cells[0][1] = Cell{196, 0x07};
  console.cells[0][2] = Cell{191, 0x07};
  console.cells[1][0] = Cell{179, 0x07};
  console.cells[kScreenRows - 1][kScreenCols - 2] = Cell{'Y', 0x07};
  console.cells[kScreenRows - 1][kScreenCols - 1] = Cell{'Z', 0x07};
  open_terminal("C", "sun");
  backend->wait_ms(0);
  std::string sent = drain();
  // Blanks are what the cleared terminal shows already.
  EXPECT_EQ(visible_text(sent), "+-+|YZY") << ::testing::PrintToString(sent);
  EXPECT_EQ(sent.find("\016"), std::string::npos) << "no line-drawing set";
  EXPECT_NE(sent.find("Y\bZ\b\033[@Y"), std::string::npos) << ::testing::PrintToString(sent);
}

// How many write(2) calls a process makes to its terminal when it takes the terminal
// over and then draws `updates` times: the first paint, a window, a letter typed,
// the cursor alone, the whole screen in other colours. Counted by following the
// process's system calls; nothing when it could not be followed or did not end.
std::optional<size_t> writes_to_draw(int updates) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenCols;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return std::nullopt;
  WriteRecorder recorder([&](std::string& terminal) {
    terminal = ptsname(master);
    pid_t pid = fork();
    if (pid != 0) return pid;
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    setenv("LC_ALL", "C.UTF-8", 1);
    load_settings();
    console_reset();
    auto backend = make_terminal_backend_on(slave, slave, "xterm-256color");
    if (!backend) _exit(1);
    for (int n = 0; n < updates; ++n) {
      if (n == 1)
        for (int y = 4; y < 15; ++y)
          for (int x = 4; x < 38; ++x) console.cells[y][x] = Cell{static_cast<uint8_t>(y == 4 ? 205 : 'A' + x % 26), 0x1F};
      if (n == 2) console.cells[6][6] = Cell{'H', 0x70};
      console.cursor_x = 10 + n;
      if (n == 4)
        for (auto& row : console.cells)
          for (Cell& cell : row) cell = Cell{176, 0x4E};
      backend->wait_ms(0);
    }
    _exit(0);
  });
  close(slave);
  // Read what the process draws, so that no write of it waits, until it has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buffer[8192];
  bool ended = false;
  while (!ended && recorder.pid() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(recorder.pid(), SIGKILL);
      break;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) ended = read(master, buffer, sizeof buffer) <= 0;
  }
  close(master);
  if (!ended) return std::nullopt;
  return recorder.writes().size();
}

// Every drawing reaches the terminal in one write, the whole update at once, so the
// terminal never shows a screen in pieces.
TEST(TerminalWrites, EveryUpdateReachesTheTerminalInOneWrite) {
  std::optional<size_t> taking_over = writes_to_draw(0);
  std::optional<size_t> drawing = writes_to_draw(5);
  ASSERT_TRUE(taking_over && drawing) << "the process could not be followed";
  EXPECT_EQ(*drawing - *taking_over, 5u) << *taking_over << " writes to take the terminal over";
}

TEST(TerminalBackend, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(make_terminal_backend_on(fds[0], fds[1], "xterm"), nullptr);
  close(fds[0]);
  close(fds[1]);

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(make_terminal_backend_on(slave, slave, "no-such-terminal"), nullptr);
  EXPECT_EQ(make_terminal_backend_on(slave, slave, "dumb"), nullptr) << "cannot place the cursor";
  close(master);
  close(slave);
}

}  // namespace
