// The terminal backend: the code page 437 and colour mappings, and the backend itself
// on a pseudo-terminal (keys as terminals send them, what it writes to the terminal).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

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
  // The corner is drawn between switching to the line-drawing set and back.
  size_t to_lines = narrow.find("\033(0");
  ASSERT_NE(to_lines, std::string::npos) << ::testing::PrintToString(narrow);
  size_t back = narrow.find("\033(B", to_lines);
  ASSERT_NE(back, std::string::npos);
  EXPECT_EQ(visible_text(narrow.substr(to_lines + 3, back - to_lines - 3)), "l");
  EXPECT_EQ(visible_text(narrow.substr(back + 3, narrow.find('\r', back) - back - 3)), "e");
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
  EXPECT_NE(eight.find("\033[33m"), std::string::npos) << ::testing::PrintToString(eight);
  EXPECT_NE(eight.find(";1m"), std::string::npos) << "bold " << ::testing::PrintToString(eight);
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
