// The owner's password, read with an X for every key and compared with the setup
// record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/prompted_entry.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"

namespace {

// The entry stands at (18, 1) of a window whose text area starts at column 7, row 11:
// screen column 24.
constexpr int kEntryX = 18, kEntryY = 1;
// Both origins count from 1, so column 7 + 18 - 1 = 24 and row 11 + 1 - 1 = 11.
constexpr int kScreenX = 24, kScreenY = 11;

// Each test sets up the record behind setup_fp, writes the prompt, queues its keys and then calls
// password(), which starts its echo at the cursor prompt() left.
class PasswordCheck : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    put_window(4, 15, 5, 10, 60, 15, " PASSWORD ", "");
  }
  // The setup record holding the bytes of `password` as they lie in the file.
  template <size_t N>
  void store_password(const char (&password)[N]) {
    // N counts a literal's closing 0, so "ABC" copies four bytes; the case table passes whole
    // eight-byte arrays.
    static_assert(N <= sizeof SETUP_STRUCT{}.password);
    file_close(setup_fp);
    // Zeroed first, so the field's bytes past a short password are 0.
    SETUP_STRUCT setup{};
    // Copied by length, not as a string, so bytes after an embedded 0 also reach the file.
    std::memcpy(setup.password, password, N);
    setup.max_rentals = 5;
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    setup_fp = file_open("setup", "r+b");
    ASSERT_NE(setup_fp, nullptr);
  }
  static void prompt() {
    gotoxy(1, kEntryY);
    cputs("Enter Password : ");
    gotoxy(kEntryX, kEntryY);
  }
  // Ten columns, two more than the longest echo expected, so a ninth X would show up; blanks are
  // kept.
  static std::string echo() { return text_at(kScreenX, kScreenY, 10); }
};

// The result is 0 for a match, 1 for a refusal and 27 for ESC or an eighth character followed by
// one more key. An array rather than a pointer holds the stored bytes, so a case can put bytes
// after the 0 or have no 0 at all.
struct PasswordCase {
  const char* what;
  char stored[8];
  std::function<void(HeadlessBackend&)> type;
  int result;
  std::string echo;
};

TEST_F(PasswordCheck, TheTypedPasswordIsComparedWithTheSetupRecord) {
  const PasswordCase cases[] = {
      {"the same letters in lower case", "ABC", [](auto& k) { k.type("abc").key(13); }, 0, "XXX"},
      {"the same letters in upper case", "ABC", [](auto& k) { k.type("ABC").key(13); }, 0, "XXX"},
      {"one letter changed", "ABC", [](auto& k) { k.type("abd").key(13); }, 1, "XXX"},
      {"a beginning of it", "ABC", [](auto& k) { k.type("ab").key(13); }, 1, "XX"},
      {"more than it", "ABC", [](auto& k) { k.type("abcd").key(13); }, 1, "XXXX"},
      {"nothing", "ABC", [](auto& k) { k.key(13); }, 1, ""},
      {"ESC at once", "ABC", [](auto& k) { k.key(27); }, 27, ""},
      {"ESC after letters", "ABC", [](auto& k) { k.type("ab").key(27); }, 27, "XX"},
      {"eight characters and then a letter", "ABC", [](auto& k) { k.type("abcdefgh").type("i"); }, 27, "XXXXXXXX"},
      {"eight characters and then Enter", "ABC", [](auto& k) { k.type("abcdefgh").key(13); }, 27, "XXXXXXXX"},
      {"seven characters, the longest", "ABCDEFG", [](auto& k) { k.type("abcdefg").key(13); }, 0, "XXXXXXX"},
      {"backspace erases a character", "ABC", [](auto& k) { k.type("abx").key(8).type("c").key(13); }, 0, "XXX"},
      {"backspace on nothing does nothing", "ABC", [](auto& k) { k.key(8).key(8).type("abc").key(13); }, 0, "XXX"},
      {"a control key is part of the password", "AB", [](auto& k) { k.type("a").key(4).type("b").key(13); }, 1,
       "XXX"},
      // The 0 of an extended key is stored, and must not end the typed text early.
      {"an extended key does not match a shorter password", "A",
       [](auto& k) { k.type("a").extended(key::kUp).key(13); }, 1, "XXX"},
      {"an extended key does not match its scan code alone", "AH",
       [](auto& k) { k.type("a").extended(key::kUp).key(13); }, 1, "XXX"},
      {"bytes after the stored password's end are not part of it", {'A', 'B', 'C', 0, 'X', 'Y', 'Z', 'W'},
       [](auto& k) { k.type("abc").key(13); }, 0, "XXX"},
      {"a stored password filling the field matches nothing typed", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
       [](auto& k) { k.type("abcdefg").key(13); }, 1, "XXXXXXX"},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.what);
    store_password(c.stored);
    prompt();
    c.type(keys);
    EXPECT_EQ(password(), c.result);
    // Pads the expected echo to the ten columns read, "XXX" gaining seven blanks; an echo longer
    // than ten would wrap the unsigned subtraction.
    EXPECT_EQ(echo(), c.echo + std::string(10 - c.echo.size(), ' '));
    // Columns 22 and 23 hold the end of the prompt, which a backspace on an empty entry must not
    // reach.
    EXPECT_EQ(text_at(kScreenX - 2, kScreenY, 2), ": ") << "the prompt is left alone";
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1);
    // The X's stay on the screen after password() returns and prompt() rewrites just columns 1 to
    // 17. Without this, the eighth X of one case would still stand beside the seven of the next.
    gotoxy(kEntryX, kEntryY);
    clreol();
  }
}

TEST_F(PasswordCheck, TheEchoIsInTheCurrentColours) {
  store_password("ABC");
  textcolor(1);
  prompt();
  keys.type("abc").key(13);
  // The result doesn't matter here; the first echoed cell is what gets checked.
  password();
  EXPECT_EQ(fore_at(kScreenX, kScreenY), 1);
  EXPECT_EQ(back_at(kScreenX, kScreenY), 7);
}

TEST_F(PasswordCheck, AnUnreadableSetupRefusesAccessAfterAMessage) {
  const char* const message = " Setup file read error, <ESC> to continue ";
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a setup file shorter than a record",
       [] {
         write_file("setup", "ABC", 3);
         setup_fp = file_open("setup", "r+b");
       }},
      {"an empty setup file",
       [] {
         write_file("setup", "", 0);
         setup_fp = file_open("setup", "r+b");
       }},
      {"no setup file open", [] {}},
      {"a read that fails",
       [this] {
         store_password("ABC");
         // Armed after the file is written and reopened, so the first read counted is the one
         // password() makes.
         fail_file_op(FileOp::read, 1);
       }},
  };
  for (const auto& [what, make_setup] : cases) {
    SCOPED_TRACE(what);
    file_close(setup_fp);
    make_setup();
    // Frames from an earlier case would otherwise satisfy the check for the message.
    keys.frames.clear();
    // The message takes ESC; the keys after it are not read as a password.
    keys.type("x").key(27).type("abc").key(13);
    prompt();
    EXPECT_EQ(password(), 1);
    clear_file_faults();
    EXPECT_TRUE(message_window_was_shown(keys, message));
    // Six keys were queued: the message passes over the x and takes ESC, leaving a, b, c and
    // Enter.
    EXPECT_EQ(keys.keys_left(), 4u);
    EXPECT_EQ(widx(), 1);
    EXPECT_EQ(echo(), std::string(10, ' '));
    while (keys.keys_left() > 0) getch();
  }
}

TEST_F(PasswordCheck, AFailedPositioningInTheSetupFileIsTheFatalErrorFirst) {
  store_password("ABC");
  // The fatal message takes two of these and the read error message the third.
  keys.key(27).key(27).key(27);
  prompt();
  fail_file_op(FileOp::seek, 1);
  EXPECT_EQ(password(), 1);
  EXPECT_TRUE(message_window_was_shown(keys, "Fetal error detected, <ESC> and Run (Fix Database)"));
  EXPECT_TRUE(message_window_was_shown(keys, " Setup file read error, <ESC> to continue "));
  EXPECT_EQ(keys.keys_left(), 0u);
}

}  // namespace
