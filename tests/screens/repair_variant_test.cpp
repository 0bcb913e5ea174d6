// Where the repair program's windows, messages, line editor, beep and record access
// differ from the store program's.
#include <cstring>
#include <filesystem>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"

namespace {

class RepairVariantTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
  }
};

TEST_F(RepairVariantTest, WindowPromptFromColumnOneAndShadowOf178) {
  // The corners 10,5 and 40,9 include the shadow, so the frame itself ends at 39,8. The shadow is
  // shifted one cell right and down: row 9 holds it from column 11, column 40 from row 6, and the
  // cells 10,9 and 40,5 stay blank.
  put_window(1, 3, 10, 5, 40, 9, " T ", "PROMPT");

  EXPECT_EQ(text_at(1, 25, 7), "PROMPT ");
  EXPECT_EQ(fore_at(1, 25), 0);
  EXPECT_EQ(back_at(1, 25), 7);
  for (int x = 11; x <= 40; ++x) EXPECT_EQ(cell_at(x, 9).ch, 178) << x;
  for (int y = 6; y <= 8; ++y) EXPECT_EQ(cell_at(40, y).ch, 178) << y;
  EXPECT_EQ(cell_at(10, 9).ch, ' ');
  EXPECT_EQ(cell_at(40, 5).ch, ' ');

  pop_window();
  EXPECT_EQ(text_at(1, 25), std::string(80, ' '));
}

TEST_F(RepairVariantTest, PutWindow1IsAlwaysBlackOnWhite) {
  // The colours 14 and 4 passed here must have no effect. The text area starts two columns and one
  // row inside the corner, so the "x" lands at 12,6.
  put_window1(14, 4, 10, 5, 40, 9, " T ", "");
  cputs("x");

  EXPECT_EQ(fore_at(12, 6), 0);
  EXPECT_EQ(back_at(12, 6), 7);
  EXPECT_EQ(fore_at(10, 5), 0);  // the frame too
  EXPECT_EQ(back_at(20, 8), 7);
}

TEST_F(RepairVariantTest, WarningWindowGeometryAndItClosesTheFiles) {
  video_fp = file_open("tapes", "w+b");
  rent_fp = file_open("rental", "w+b");
  const char* mess = "Cust file is broken!";  // 20 characters
  ASSERT_EQ(std::strlen(mess), 20u);
  // Enter and "Q" must be read and ignored. If either closed the window, keys would be left over
  // and the count below would not be 0.
  keys.key(key::kEnter).type("Q").key(key::kEsc);  // only ESC closes it

  display_error(mess);

  EXPECT_EQ(keys.keys_left(), 0u);
  // The frame recorded before the first key shows the window while it is still open; by the time
  // display_error returns it is gone from the screen.
  const Frame& f = keys.frames.front();
  auto ch = [&f](int x, int y) { return f.cells[y - 1][x - 1].ch; };
  auto attr = [&f](int x, int y) { return f.cells[y - 1][x - 1].attr; };
  auto text = [&f](int x, int y, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(f.cells[y - 1][x - 1 + i].ch);
    return s;
  };
  // 5,10 to 30,13: frame in columns 5 to 29, rows 10 to 12, one text row.
  EXPECT_EQ(ch(5, 10), 218);
  // The right edge follows the message: text starts at column 7, 20 characters end at 26, the
  // frame closes at 29 and the shadow stands at 30.
  EXPECT_EQ(ch(29, 10), 191);
  EXPECT_EQ(ch(5, 12), 192);
  EXPECT_EQ(ch(29, 12), 217);
  EXPECT_EQ(text(13, 10, 9), " WARNING ");
  for (int x = 6; x <= 30; ++x) EXPECT_EQ(ch(x, 13), 178) << x;
  for (int y = 11; y <= 12; ++y) EXPECT_EQ(ch(30, y), 178) << y;
  EXPECT_EQ(text(7, 11, 20), mess);
  EXPECT_EQ(attr(7, 11), 14 | 4 << 4);  // yellow on red
  EXPECT_EQ(attr(6, 11) >> 4, 4);
  EXPECT_EQ(text(1, 25, 80), std::string(27, ' ') + "<ESC> to go Back" + std::string(37, ' '));
  EXPECT_EQ(attr(76, 25), 7 << 4);
  EXPECT_EQ(attr(77, 25), 7);  // beyond the prompt: as it was

  EXPECT_EQ(video_fp, nullptr);
  EXPECT_EQ(rent_fp, nullptr);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(text_at(5, 11, 26), std::string(26, ' '));
}

TEST_F(RepairVariantTest, BeepRisesFrom50To149HzAndHolds100Ms) {
  beep();

  ASSERT_EQ(keys.tones.size(), 100u);
  // Tone 0 is 50 Hz and tone 99 is 149 Hz. The first 99 carry no duration of their own, and the
  // whole run still counts as one beep.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(keys.tones[static_cast<size_t>(i)].hz, 50 + i);
    EXPECT_EQ(keys.tones[static_cast<size_t>(i)].ms, i == 99 ? 100 : 0) << i;
  }
  EXPECT_EQ(beeps(), 1);
}

TEST_F(RepairVariantTest, BackspaceErasesThroughTheCursorLeftSequence) {
  window(11, 6, 40, 8);
  gotoxy(1, 1);
  // The third Backspace meets an empty entry and must not move left of the start. Then "cd" loses
  // its "d" and gains "e", which comes back in capitals as "CE".
  keys.type("ab").key(key::kBackspace).key(key::kBackspace).key(key::kBackspace).type("cd");
  keys.key(key::kBackspace).type("e").key(key::kEnter);

  EXPECT_STREQ(get_user_entry(), "CE");

  EXPECT_EQ(text_at(11, 6, 4), "CE  ");
  EXPECT_EQ(wherex(), 3);
  EXPECT_EQ(wherey(), 1);
}

TEST_F(RepairVariantTest, FatalErrorMessageWaitsForOneMoreEsc) {
  // The first ESC closes the message, "x" does not end the second wait, and the second ESC does.
  // With a single ESC, as below, the keys run out.
  keys.key(key::kEsc).type("x").key(key::kEsc);

  fetal_err();

  EXPECT_TRUE(was_shown_at(7, 11, "Fetal error detected, Consult MERIDOC,<ESC> to go back"));
  EXPECT_EQ(keys.keys_left(), 0u);

  keys.key(key::kEsc);
  EXPECT_THROW(fetal_err(), KeyScriptExhausted);
}

TEST_F(RepairVariantTest, NextNumbersCountTheFilesByName) {
  struct Case {
    const char* name;
    size_t record_size;
    uint16_t (*next)();
  };
  for (const Case& c : {Case{"tapes", sizeof(VIDEO_STRUCT), next_video_num},
                        Case{"cust", sizeof(CUST_STRUCT), next_cust_num}}) {
    SCOPED_TRACE(c.name);
    // Missing: created empty.
    EXPECT_EQ(c.next(), 1);
    EXPECT_TRUE(std::filesystem::exists(c.name));
    EXPECT_EQ(std::filesystem::file_size(c.name), 0u);
    // Three records and a torn one.
    std::vector<uint8_t> bytes(3 * c.record_size + 5, 'x');
    write_file(c.name, bytes.data(), bytes.size());
    EXPECT_EQ(c.next(), 4);
    // Neither opened nor created: -3, seen as unsigned.
    std::filesystem::remove(c.name);
    std::filesystem::create_directory(c.name);
    // A directory of that name can be neither opened nor created as a file. The result -3 in 16
    // unsigned bits is 65536 - 3 = 65533.
    EXPECT_EQ(c.next(), 65533);
    std::filesystem::remove(c.name);
  }
  // The counting uses a handle of its own and leaves the shared ones unset.
  EXPECT_EQ(video_fp, nullptr);
  EXPECT_EQ(cust_fp, nullptr);
}

}  // namespace
