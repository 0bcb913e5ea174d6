// The store program and the repair program as a user meets them: real binaries on
// a pseudo-terminal, a terminal emulator reading the screen, keys as a terminal
// sends them. Every run once in a UTF-8 locale and once in the plain C locale.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

struct Locale {
  const char* name;
  const char* value;  // LANG and LC_ALL
  bool utf8;
};

void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.value; }

const Locale kUtf8{"Utf8", "C.UTF-8", true};
const Locale kPlainC{"PlainC", "C", false};

// The files a first start creates.
const char* const kDataFiles[] = {"cust",  "rental",     "hist",        "tapes",     "star",      "setup",
                                  "tally", "cust.index", "video.index", "alpha.ind", "star.index"};

// Where the texts stand: the windows' places on the screen.
constexpr int kTitleRow = 5;             // the " REV 5.1 " window, columns 20 to 51
constexpr int kCustWarningX = 12;        // text areas of the start-up warnings
constexpr int kTapeWarningX = 22;
constexpr int kWarningY = 19;
constexpr int kMainMenuTitleX = 35;      // " MAIN MENU ", window columns 26 to 56, row 8
constexpr int kMainMenuTitleY = 8;
constexpr int kMainMenuTextX = 28;       // its text area starts at column 28, row 9
constexpr int kMainMenuTextY = 9;
constexpr int kSubmenuTitleX = 12;       // the library windows, columns 5 to 38, row 5
constexpr int kSubmenuTextX = 7;
constexpr int kSubmenuTextY = 6;
constexpr int kRepairTitleX = 34;        // " MERIDOC ", columns 1 to 77
constexpr int kRepairMenuX = 3;          // the fixing menu's text area
constexpr int kRepairMenuY = 3;

class StoreProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-e2e");
    ASSERT_FALSE(dir.empty());
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  TerminalSession& start_store(int rows = 25, int cols = 80) {
    std::string locale = locale_.value;
    session = std::make_unique<TerminalSession>(
        fs::path(ZAM_BINARY_DIR) / "zam", dir,
        std::vector<std::string>{"LANG=" + locale, "LC_ALL=" + locale, "ZAM_INITIAL_PASSWORD=OWNER",
                                 "ZAM_SOUND=off", "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        locale_.utf8, rows, cols);
    return *session;
  }

  // A first start in the empty folder, answering yes to both questions, up to the
  // main menu.
  void start_to_main_menu() {
    TerminalSession& s = start_store();
    ASSERT_TRUE(s.wait_for_text_at(31, kTitleRow, " REV 5.1 "));
    ASSERT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY, "WARNING:No customer database found.."));
    EXPECT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY + 1, "Is this start of all customer entries?(Y/N)"));
    s.send("y");
    // The window holds 36 of its 37 characters: the last dot wraps and the question covers it.
    ASSERT_TRUE(s.wait_for_text_at(kTapeWarningX, kWarningY, "WARNING:No Videotape database found."));
    EXPECT_TRUE(s.wait_for_text_at(kTapeWarningX, kWarningY + 1, "Is this start of all entries?(Y/N)"));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text_at(kMainMenuTitleX, kMainMenuTitleY, " MAIN MENU "));
    ASSERT_TRUE(s.wait_for_text_at(kMainMenuTextX, kMainMenuTextY + 7, "Select Desired Function"));
  }

  std::string file_text(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  Locale locale_ = kUtf8;
  fs::path dir;
  std::unique_ptr<TerminalSession> session;
};

class StoreProgramIn : public StoreProgram, public ::testing::WithParamInterface<Locale> {
 protected:
  void SetUp() override {
    locale_ = GetParam();
    StoreProgram::SetUp();
  }
};

TEST_P(StoreProgramIn, FirstStartCreatesTheDatabasesAndShowsTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession& s = *session;
  // The hardware cursor waits where the menu reads its key: (25, 8) of the text area.
  EXPECT_TRUE(s.wait_for_cursor(kMainMenuTextX + 24, kMainMenuTextY + 7));

  for (const char* name : kDataFiles) {
    struct stat st {};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name << " was not created";
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name << " holds the store's data: its owner's alone";
  }
  std::string setup = file_text("setup");
  ASSERT_EQ(setup.size(), 64u);
  EXPECT_EQ(setup.substr(0, 6), std::string("OWNER\0", 6));
}

TEST_P(StoreProgramIn, BoxCornersAreDrawnInTheTerminalsOwnWay) {
  TerminalSession& s = start_store();
  ASSERT_TRUE(s.wait_for_text_at(31, kTitleRow, " REV 5.1 "));
  // Drawn in the same pass as the title window, below it: the whole window is there.
  ASSERT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY, "WARNING:No customer database found.."));
  EXPECT_EQ(s.char_at(20, kTitleRow), U'\u250C') << s.screen_text();
  EXPECT_EQ(s.char_at(50, kTitleRow), U'\u2510');
  EXPECT_EQ(s.char_at(51, kTitleRow + 1), U'\u2592') << "the shadow";
  const std::string& bytes = s.output();
  if (GetParam().utf8) {
    EXPECT_NE(bytes.find("\xe2\x94\x8c"), std::string::npos) << "U+250C in UTF-8";
  } else {
    EXPECT_NE(bytes.find("\033(0"), std::string::npos) << "the line-drawing set is switched in";
    for (char c : bytes) ASSERT_EQ(c & 0x80, 0) << "an 8-bit byte sent to a terminal in the C locale";
  }
}

TEST_P(StoreProgramIn, TheMenusOpenAndCloseWithTheirKeys) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession& s = *session;

  s.send("v");
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTitleX, 5, " Videotape Library "));
  EXPECT_TRUE(s.wait_for_text_at(kSubmenuTextX, kSubmenuTextY, "(A) Add a Videotape"));
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until_gone(kSubmenuTitleX, 5, " Videotape Library "));

  s.send("c");
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTitleX, 5, " Customer Library "));
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until_gone(kSubmenuTitleX, 5, " Customer Library "));

  s.send("b");
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTextX, kSubmenuTextY, "Enter Password : "));
  s.send("owner");
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTextX, kSubmenuTextY, "(S) Setup Information"));
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until_gone(kSubmenuTextX, kSubmenuTextY, "(S) Setup Information"));
  EXPECT_TRUE(s.wait_for_text_at(kMainMenuTitleX, kMainMenuTitleY, " MAIN MENU "));
}

TEST_P(StoreProgramIn, TheRepairProgramRunsInTheTerminalAndHandsItBack) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession& s = *session;

  s.send("f");
  ASSERT_TRUE(s.wait_for_text_at(kRepairTitleX, 1, " MERIDOC "));
  ASSERT_TRUE(s.wait_for_text(" FIX CUSTOMER FILE  "));
  s.send(kUp);  // from the first entry round to the last
  ASSERT_TRUE(s.wait_for_text_at(kRepairMenuX, kRepairMenuY + 6, "< EXIT THE PROGRAM   "));
  s.send(kEnter);
  ASSERT_TRUE(s.wait_until_gone(kRepairTitleX, 1, " MERIDOC "));
  ASSERT_TRUE(s.wait_for_text_at(kMainMenuTitleX, kMainMenuTitleY, " MAIN MENU "));

  // The store program reads its keys again.
  s.send("v");
  EXPECT_TRUE(s.wait_for_text_at(kSubmenuTitleX, 5, " Videotape Library "));
}

TEST_P(StoreProgramIn, LeavingShowsTheBackupReminderAndEndsWell) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession& s = *session;

  s.send(kEsc);
  ASSERT_TRUE(s.wait_for_text_at(20, 19, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  s.send("y");
  ASSERT_TRUE(s.wait_for_text_at(20, 11, "Please backup the Following Files "));
  EXPECT_TRUE(s.wait_for_text_at(20, 13, "Tapes, Star, Cust, Rental, Setup, hist"));
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, StoreProgramIn, ::testing::Values(kUtf8, kPlainC),
                         [](const ::testing::TestParamInfo<Locale>& locale) { return std::string(locale.param.name); });

// Signals that end the program leave the terminal as it was before.
TEST_F(StoreProgram, EndingSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    session.reset();
    fs::remove_all(dir);
    fs::create_directory(dir);
    ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
    TerminalSession& s = *session;
    size_t before = s.output().size();
    s.signal(sig);
    int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(s.output().find("\033[?1049l", before), std::string::npos) << "the normal screen is back";
    EXPECT_NE(s.text_at(kMainMenuTitleX, kMainMenuTitleY, 11), " MAIN MENU ");
  }
}

TEST_F(StoreProgram, AClosedTerminalEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  session->hang_up();
  int status = session->wait_exit();
  ASSERT_NE(status, -1) << "still running after the terminal went away";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
}

// A terminal that changes size is redrawn at once, whatever the program waits for:
// the notice while it is too small, the whole screen again once it is large enough.
constexpr const char* kTooSmallNotice = "Please make the terminal at least 80 columns by 25 rows";

// What the emulator shows when only the notice is on a terminal of `rows` by `cols`.
std::string notice_screen(int rows, int cols) {
  std::string out = std::string(kTooSmallNotice).substr(0, static_cast<size_t>(cols));
  out.resize(static_cast<size_t>(cols), ' ');
  out += "\n";
  for (int y = 2; y <= rows; ++y) out += std::string(static_cast<size_t>(cols), ' ') + "\n";
  return out;
}

struct Size {
  int rows, cols;
};
constexpr Size kTooShort{24, 80};
constexpr Size kTooNarrow{25, 79};

// Shrinks the terminal to each of `sizes` in turn and grows it back, pressing no
// key: each time the notice shows, then the screen as it was. The program's drawing
// is read to its end first, which takes a fraction of the shortest delay.
void shrink_and_grow_back(TerminalSession& s, std::initializer_list<Size> sizes) {
  s.settle();
  const std::string whole = s.screen_text();
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    s.resize(size.rows, size.cols);
    ASSERT_TRUE(s.wait_for_screen(notice_screen(size.rows, size.cols)));
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for_screen(whole));
  }
}

// The same while the program waits for a key: the screen stays once drawn.
void shrink_and_grow_back_at_a_key_wait(TerminalSession& s) {
  s.settle();
  const std::string whole = s.screen_text();
  ASSERT_NO_FATAL_FAILURE(shrink_and_grow_back(s, {kTooShort, kTooNarrow}));
  s.settle();
  EXPECT_EQ(s.screen_text(), whole) << "the screen was wiped after it came back";
}

TEST_F(StoreProgram, AResizeRightAfterStartShowsTheFirstQuestionWithoutAKey) {
  TerminalSession& s = start_store(kTooShort.rows, kTooShort.cols);
  usleep(10000);
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text_at(31, kTitleRow, " REV 5.1 "));
  ASSERT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY + 1, "Is this start of all customer entries?(Y/N)"));
  s.settle();
  EXPECT_EQ(s.text_at(kCustWarningX, kWarningY + 1, 43), "Is this start of all customer entries?(Y/N)")
      << "the screen was wiped after it showed:\n"
      << s.screen_text();
}

TEST_F(StoreProgram, AResizeDuringAKeyWaitRedrawsAtOnce) {
  TerminalSession& s = start_store();
  ASSERT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY + 1, "Is this start of all customer entries?(Y/N)"));
  ASSERT_NO_FATAL_FAILURE(shrink_and_grow_back_at_a_key_wait(s));
  // The question still takes its answer.
  s.send("y");
  ASSERT_TRUE(s.wait_for_text_at(kTapeWarningX, kWarningY + 1, "Is this start of all entries?(Y/N)"));

  // Larger than needed: the grid at the top left, the rest blank.
  s.resize(30, 100);
  s.settle();
  EXPECT_EQ(s.text_at(kTapeWarningX, kWarningY + 1, 34), "Is this start of all entries?(Y/N)") << s.screen_text();
  EXPECT_EQ(s.text_at(31, kTitleRow, 9), " REV 5.1 ");
  EXPECT_EQ(s.text_at(81, 1, 20), std::string(20, ' '));
  EXPECT_EQ(s.text_at(1, 30, 100), std::string(100, ' '));
}

TEST_F(StoreProgram, AResizeDuringADelayRedrawsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession& s = *session;
  s.settle();
  const std::string main_menu = s.screen_text();
  // A wrong password is told for a second.
  s.send("b");
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTextX, kSubmenuTextY, "Enter Password : "));
  s.send("wrong");
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for_text_at(kSubmenuTextX + 1, kSubmenuTextY + 1, "Incorrect Password"));
  ASSERT_NO_FATAL_FAILURE(shrink_and_grow_back(s, {kTooShort}));
  // The main menu that follows reads its key on a whole screen.
  ASSERT_TRUE(s.wait_for_screen(main_menu));
  s.settle();
  EXPECT_EQ(s.screen_text(), main_menu) << "the screen was wiped after it came back";

  // So is the backup reminder, on the way out.
  s.send(kEsc);
  ASSERT_TRUE(s.wait_for_text_at(20, 19, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  s.send("y");
  ASSERT_TRUE(s.wait_for_text_at(20, 13, "Tapes, Star, Cust, Rental, Setup, hist"));
  ASSERT_NO_FATAL_FAILURE(shrink_and_grow_back(s, {kTooShort}));
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(StoreProgram, AResizeWhileAMessageWaitsForEscRedrawsAtOnce) {
  // An index file that cannot be opened is told in the message window at start.
  fs::create_directory(dir / "star.index");
  TerminalSession& s = start_store();
  ASSERT_TRUE(s.wait_for_text_at(kCustWarningX, kWarningY + 1, "Is this start of all customer entries?(Y/N)"));
  s.send("y");
  ASSERT_TRUE(s.wait_for_text_at(kTapeWarningX, kWarningY + 1, "Is this start of all entries?(Y/N)"));
  s.send("y");
  ASSERT_TRUE(s.wait_for_text_at(7, 11, "Star Index file error, <ESC> to continue"));
  ASSERT_NO_FATAL_FAILURE(shrink_and_grow_back_at_a_key_wait(s));
  s.send(kEsc);
  EXPECT_TRUE(s.wait_until_gone(7, 11, "Star Index file error, <ESC> to continue"));
  EXPECT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
}

}  // namespace

namespace {

// One store program per data folder: a second one is told so and ends at once.
TEST_F(StoreProgram, ASecondCopyInTheSameFolderIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start_to_main_menu());
  TerminalSession second(fs::path(ZAM_BINARY_DIR) / "zam", dir, {"LANG=C.UTF-8", "ZAM_SOUND=off"}, true);
  EXPECT_TRUE(second.wait_for_text("zam: the data files in this folder are in use by another copy of zam or zamfix"));
  int status = second.wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The first copy goes on undisturbed.
  session->send("v");
  EXPECT_TRUE(session->wait_for_text_at(kSubmenuTitleX, 5, " Videotape Library "));
}

}  // namespace
