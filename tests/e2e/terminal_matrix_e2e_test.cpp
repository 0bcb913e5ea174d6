// The store program on the terminals it meets: each terminal type in a UTF-8 and in
// the C locale, the VGA colours on a terminal that can change its own, and a
// terminal type or a setting that cannot be used, which is told before anything is
// drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;
using Look = TerminalSession::CellLook;

enum class Colors { sixteen, eight, none };

struct Terminal {
  const char* term;
  Colors colors;
  bool changes_palette;  // can change its colours and give its own back
};

const Terminal kTerminals[] = {
    {"xterm-256color", Colors::sixteen, true},
    {"tmux-256color", Colors::sixteen, false},
    {"screen", Colors::eight, false},
    {"linux", Colors::eight, false},  // can change its colours, but only eight of them
    {"vt220", Colors::none, false},
};

struct Locale {
  const char* value;  // LANG and LC_ALL
  bool utf8;
};
const Locale kLocales[] = {{"C.UTF-8", true}, {"C", false}};

void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.term; }
void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.value; }

// Where the windows stand: the title window, the main menu, the videotape library, the
// exit question and the backup reminder.
constexpr TextArea kTitleWindow{20, 5};
constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kVideoMenu{5, 5};
constexpr TextArea kExitWindow{18, 18};
constexpr TextArea kBackupWindow{18, 10};

// The VGA palette as the terminal description of xterm sets it: colours 0-15 in
// ANSI order.
const char* const kVgaColorSequences[16] = {
    "\033]4;0;rgb:00/00/00\033\\",  "\033]4;1;rgb:AA/00/00\033\\",  "\033]4;2;rgb:00/AA/00\033\\",
    "\033]4;3;rgb:AA/55/00\033\\",  "\033]4;4;rgb:00/00/AA\033\\",  "\033]4;5;rgb:AA/00/AA\033\\",
    "\033]4;6;rgb:00/AA/AA\033\\",  "\033]4;7;rgb:AA/AA/AA\033\\",  "\033]4;8;rgb:55/55/55\033\\",
    "\033]4;9;rgb:FF/55/55\033\\",  "\033]4;10;rgb:55/FF/55\033\\", "\033]4;11;rgb:FF/FF/55\033\\",
    "\033]4;12;rgb:55/55/FF\033\\", "\033]4;13;rgb:FF/55/FF\033\\", "\033]4;14;rgb:55/FF/FF\033\\",
    "\033]4;15;rgb:FF/FF/FF\033\\",
};
constexpr const char* kOriginalColors = "\033]104\007";

class StoreOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-terminals");
    ASSERT_FALSE(dir.empty());
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  TerminalSession& start(const char* program, const char* term, const Locale& locale,
                         std::vector<std::string> extra = {}) {
    std::vector<std::string> environment{"TERM=" + std::string(term),
                                         "LANG=" + std::string(locale.value),
                                         "LC_ALL=" + std::string(locale.value),
                                         "ZAM_INITIAL_PASSWORD=OWNER",
                                         "ZAM_SOUND=off",
                                         "ZAM_PRINTER=file:printer.out",
                                         "ZAM_BACKUP_DIR=backup"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    session = std::make_unique<TerminalSession>(fs::path(ZAM_BINARY_DIR) / program, dir, environment, locale.utf8);
    return *session;
  }

  // A first start in the empty folder, answering yes to both questions, up to the
  // main menu.
  static void answer_first_start(TerminalSession& s) {
    ASSERT_TRUE(s.wait_for_text_at(kTitleWindow.column(10), kTitleWindow.row(0), " REV 5.1 "));
    ASSERT_TRUE(s.wait_for_text_at(12, 20, "Is this start of all customer entries?(Y/N)"));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(22, 20, "Is this start of all entries?(Y/N)"));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));
  }

  // From the main menu: the exit question, yes, the backup reminder and the end.
  static void leave(TerminalSession& s) {
    s.send(kEsc);
    ASSERT_TRUE(s.wait_for_text_at(kExitWindow.column(1), kExitWindow.row(1),
                                   "Do You Want to EXIT from PROGRAM ? (Y/N) "));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(kBackupWindow.column(1), kBackupWindow.row(1),
                                   "Please backup the Following Files "));
    int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  fs::path dir;
  std::unique_ptr<TerminalSession> session;
};

// ---------------------------------------------------------------------------
// Every terminal type in both locales: boxes, colours or reverse video, keys, the end.

class TerminalMatrix : public StoreOnATerminal,
                       public ::testing::WithParamInterface<std::tuple<Terminal, Locale>> {};

// The look of a cell in ANSI colours `ansi_fore` (0-15) on `ansi_back` (0-7) as each
// kind of terminal shows it: sixteen colours as they are, eight with the bright ones
// in bold, none with a coloured background in reverse video.
Look look_for(Colors colors, int ansi_fore, int ansi_back) {
  switch (colors) {
    case Colors::sixteen: return {ansi_fore, ansi_back, false, false};
    case Colors::eight: return {ansi_fore & 7, ansi_back, ansi_fore > 7, false};
    case Colors::none: return {-1, -1, ansi_fore > 7, true};
  }
  return {};
}

TEST_P(TerminalMatrix, StartsDrawsBoxesAndColoursTakesKeysAndEnds) {
  const auto& [terminal, locale] = GetParam();
  TerminalSession& s = start("zam", terminal.term, locale);
  ASSERT_TRUE(s.wait_for_text_at(kTitleWindow.column(10), kTitleWindow.row(0), " REV 5.1 "));
  ASSERT_TRUE(s.wait_for_text_at(12, 20, "Is this start of all customer entries?(Y/N)"));

  // The title window's frame and shadow, and the main screen's, as box characters in
  // the emulator's cells whether they came as Unicode or the line-drawing set.
  EXPECT_EQ(s.char_at(20, 5), U'\u250C') << s.screen_text();
  EXPECT_EQ(s.char_at(50, 5), U'\u2510');
  EXPECT_EQ(s.char_at(20, 10), U'\u2514');
  EXPECT_EQ(s.char_at(35, 10), U'\u2500');
  EXPECT_EQ(s.char_at(50, 7), U'\u2502');
  EXPECT_EQ(s.char_at(51, 6), U'\u2592') << "the shadow";
  EXPECT_EQ(s.char_at(1, 1), U'\u250C');
  if (!locale.utf8) {
    for (char c : s.output()) ASSERT_EQ(c & 0x80, 0) << "an 8-bit byte sent to a terminal in the C locale";
  }

  // White on blue in the title window; blue on cyan in the main screen's frame.
  EXPECT_EQ(s.look_at(kTitleWindow.column(4), kTitleWindow.row(1)), look_for(terminal.colors, 15, 4))
      << s.text_at(kTitleWindow.column(4), kTitleWindow.row(1), 1);
  EXPECT_EQ(s.look_at(1, 1), look_for(terminal.colors, 4, 6));

  ASSERT_NO_FATAL_FAILURE(answer_first_start(s));
  EXPECT_EQ(s.char_at(26, 8), U'\u250C') << s.screen_text();
  // Red on light grey: the main menu's frame.
  EXPECT_EQ(s.look_at(26, 8), look_for(terminal.colors, 1, 7));

  s.send("v");
  ASSERT_TRUE(s.wait_for_text_at(kVideoMenu.column(6), kVideoMenu.row(0), " Videotape Library "));
  EXPECT_TRUE(s.wait_for_text_at(kVideoMenu.column(1), kVideoMenu.row(1), "(A) Add a Videotape"));
  s.settle();  // the rows below the title may still be on their way
  EXPECT_EQ(s.char_at(5, 5), U'\u250C') << s.screen_text();
  EXPECT_EQ(s.char_at(37, 14), U'\u2518');
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until_gone(kVideoMenu.column(6), kVideoMenu.row(0), " Videotape Library "));

  ASSERT_NO_FATAL_FAILURE(leave(s));
  EXPECT_TRUE(s.in_ordinary_mode());
  // Only a terminal that can give its own colours back has them changed.
  EXPECT_EQ(s.output().find("\033]") != std::string::npos, terminal.changes_palette)
      << "colour changes sent to " << terminal.term;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMatrix, ::testing::Combine(::testing::ValuesIn(kTerminals),
                                                                       ::testing::ValuesIn(kLocales)),
                         [](const ::testing::TestParamInfo<std::tuple<Terminal, Locale>>& param) {
                           std::string name = std::string(std::get<0>(param.param).term) + "_" +
                                              (std::get<1>(param.param).utf8 ? "Utf8" : "PlainC");
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------
// The VGA palette on a terminal that can change its colours, and the terminal's own
// colours given back however the program ends.

// Whether all of the VGA palette is set in `bytes`, each colour once.
::testing::AssertionResult sets_vga_palette(const std::string& bytes) {
  for (const char* sequence : kVgaColorSequences) {
    size_t at = bytes.find(sequence);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << ::testing::PrintToString(sequence) << " not sent in "
                                           << ::testing::PrintToString(bytes.substr(0, 600));
    if (bytes.find(sequence, at + 1) != std::string::npos)
      return ::testing::AssertionFailure() << ::testing::PrintToString(sequence) << " sent twice";
  }
  return ::testing::AssertionSuccess();
}

const Locale kUtf8 = kLocales[0];

TEST_F(StoreOnATerminal, TheVgaPaletteIsSetAtStartAndTheTerminalsOwnGivenBackAtTheEnd) {
  const struct {
    const char* setting;  // ZAM_PALETTE, or nullptr for none
    bool vga;
  } cases[] = {{nullptr, true}, {"ZAM_PALETTE=vga", true}, {"ZAM_PALETTE=terminal", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "no ZAM_PALETTE");
    session.reset();
    fs::remove_all(dir);
    fs::create_directory(dir);
    TerminalSession& s = start("zam", "xterm-256color", kUtf8,
                               c.setting ? std::vector<std::string>{c.setting} : std::vector<std::string>{});
    ASSERT_TRUE(s.wait_for_text_at(12, 20, "Is this start of all customer entries?(Y/N)"));
    const std::string at_start = s.output();
    if (c.vga) {
      EXPECT_TRUE(sets_vga_palette(at_start));
      // Before the first window is drawn.
      EXPECT_LT(at_start.find(kVgaColorSequences[15]), at_start.find("REV 5.1"));
      size_t reset = at_start.rfind(kOriginalColors);
      EXPECT_TRUE(reset == std::string::npos || reset < at_start.find(kVgaColorSequences[0])) << "nothing undoes them";
    } else {
      EXPECT_EQ(at_start.find("\033]"), std::string::npos) << "the terminal keeps its colours";
    }
    s.send("y");
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));
    ASSERT_NO_FATAL_FAILURE(leave(s));
    const std::string at_end = s.output().substr(at_start.size());
    if (c.vga) {
      size_t given_back = at_end.find(kOriginalColors);
      ASSERT_NE(given_back, std::string::npos) << ::testing::PrintToString(at_end.substr(at_end.size() - 200));
      EXPECT_EQ(at_end.find("\033]4;", given_back), std::string::npos) << "nothing set again after";
      // While the screen still shows, nothing gives the colours back before the end.
      EXPECT_GT(given_back, at_end.find("Please backup the Following Files"));
    } else {
      EXPECT_EQ(at_end.find("\033]"), std::string::npos);
    }
  }
}

TEST_F(StoreOnATerminal, SignalsThatEndTheProgramGiveTheTerminalItsOwnColoursBack) {
  // SIGTERM and SIGHUP end it in order, SIGABRT and SIGQUIT from the handler of a
  // fatal signal.
  for (int sig : {SIGTERM, SIGHUP, SIGABRT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    session.reset();
    fs::remove_all(dir);
    fs::create_directory(dir);
    TerminalSession& s = start("zam", "xterm-256color", kUtf8);
    ASSERT_NO_FATAL_FAILURE(answer_first_start(s));
    s.settle();
    const size_t before = s.output().size();
    s.signal(sig);
    int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::string at_end = s.output().substr(before);
    size_t given_back = at_end.find(kOriginalColors);
    EXPECT_NE(given_back, std::string::npos) << ::testing::PrintToString(at_end);
    EXPECT_LT(given_back, at_end.find("\033[?1049l")) << "given back before the normal screen returns";
  }
}

TEST_F(StoreOnATerminal, TheRepairProgramHandsTheTerminalBackWithTheVgaPaletteSetAgain) {
  TerminalSession& s = start("zam", "xterm-256color", kUtf8);
  ASSERT_NO_FATAL_FAILURE(answer_first_start(s));
  s.settle();
  const size_t before = s.output().size();
  s.send("f");
  ASSERT_TRUE(s.wait_for_text_at(34, 1, " MERIDOC "));
  s.send(kUp);  // from the first entry round to the last
  ASSERT_TRUE(s.wait_for_text_at(3, 9, "< EXIT THE PROGRAM   "));
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));
  s.settle();
  // The store program gives its colours back, the repair program sets them and gives
  // them back, and the store program sets them again.
  const std::string during = s.output().substr(before);
  size_t store_gives_back = during.find(kOriginalColors);
  ASSERT_NE(store_gives_back, std::string::npos) << ::testing::PrintToString(during.substr(0, 400));
  size_t repair_sets = during.find(kVgaColorSequences[0], store_gives_back);
  ASSERT_NE(repair_sets, std::string::npos);
  size_t repair_gives_back = during.find(kOriginalColors, repair_sets);
  ASSERT_NE(repair_gives_back, std::string::npos);
  EXPECT_TRUE(sets_vga_palette(during.substr(repair_gives_back))) << "the store program's colours again";
  ASSERT_NO_FATAL_FAILURE(leave(s));
}

// ---------------------------------------------------------------------------
// A terminal type that terminfo does not know or that cannot place the cursor, none
// at all, or a setting that cannot be used: one line on the terminal, status 1, and
// the terminal untouched: no drawing, its modes as before, no data file created.

TEST_F(StoreOnATerminal, AnUnusableTerminalTypeOrABadPaletteSettingIsToldInOneLineBeforeAnythingIsDrawn) {
  const struct {
    const char* program;
    const char* term;
    const char* palette;  // ZAM_PALETTE
    const char* told;
  } cases[] = {
      {"zam", "nosuchterm", "vga", "zam: the terminal type \"nosuchterm\" is unknown or cannot move the cursor\r\n"},
      {"zamfix", "nosuchterm", "vga",
       "zamfix: the terminal type \"nosuchterm\" is unknown or cannot move the cursor\r\n"},
      {"zam", "dumb", "vga", "zam: the terminal type \"dumb\" is unknown or cannot move the cursor\r\n"},
      {"zam", "", "vga", "zam: the terminal type is not set (TERM)\r\n"},
      {"zam", "xterm-256color", "VGA", "zam: ZAM_PALETTE must be vga or terminal, not \"VGA\"\r\n"},
      {"zamfix", "xterm-256color", "off", "zamfix: ZAM_PALETTE must be vga or terminal, not \"off\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " TERM=" + c.term + " ZAM_PALETTE=" + c.palette);
    session.reset();
    fs::remove_all(dir);
    fs::create_directory(dir);
    TerminalSession& s = start(c.program, c.term, kUtf8, {std::string("ZAM_PALETTE=") + c.palette});
    int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(s.output(), c.told);
    EXPECT_TRUE(s.in_ordinary_mode());
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename(), ".zam.lock") << "created before the program could start";
  }
}

}  // namespace
