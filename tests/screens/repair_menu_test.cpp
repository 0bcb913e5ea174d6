// The repair program's frame, its menu selector and the menu loop.
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/repair_menu.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"

namespace {

const char* const kMenu[] = {
    " FIX CUSTOMER FILE  ", " FIX VIDEOTAPE FILE ", " CHANGE RENTAL FEES ", " FIX RENTAL FILE    ",
    " FIX EVERYTHING     ", "* LOAD BACKUP FILES *", " EXIT THE PROGRAM   ",
};

constexpr int kUp = kExtendedKey | key::kUp;
constexpr int kDown = kExtendedKey | key::kDown;
constexpr int kLeft = kExtendedKey | key::kLeft;
constexpr int kRight = kExtendedKey | key::kRight;

class RepairMenuTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
  }

  void press(const std::vector<int>& script) {
    for (int k : script) keys.key(k);
  }

  // The entry marked with "<" in a recorded frame, -1 when none. Entries stand at
  // column 3 of rows 3 to 9 (the menu's text area).
  static int marked_entry(const Frame& f) {
    for (int i = 0; i < 7; ++i)
      if (f.cells[2 + i][2].ch == '<') return i;
    return -1;
  }
  std::vector<int> marks() const {
    std::vector<int> out;
    for (const Frame& f : keys.frames) out.push_back(marked_entry(f));
    return out;
  }
  static std::string blank_screen() {
    std::string s;
    for (int y = 0; y < kScreenRows; ++y) s += std::string(kScreenCols, ' ') + "\n";
    return s;
  }
  static std::vector<uint8_t> file_bytes_of(const RENTED_STRUCT& link) {
    const auto* p = reinterpret_cast<const uint8_t*>(&link);
    return std::vector<uint8_t>(p, p + sizeof link);
  }
  static std::string frame_text(const Frame& f, int x, int y, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(f.cells[y - 1][x - 1 + i].ch);
    return s;
  }
};

TEST_F(RepairMenuTest, FrameAndMenuAsFirstShown) {
  EXPECT_THROW(repair_main(), KeyScriptExhausted);  // stop at the first key to look

  // The frame: 1,1 to 77,24 with its shadow of 178, light grey inside.
  EXPECT_EQ(text_at(34, 1, 9), " MERIDOC ");
  EXPECT_EQ(cell_at(76, 1).ch, 191);
  EXPECT_EQ(cell_at(1, 23).ch, 192);
  EXPECT_EQ(cell_at(76, 23).ch, 217);
  EXPECT_EQ(cell_at(77, 2).ch, 178);
  EXPECT_EQ(cell_at(2, 24).ch, 178);
  EXPECT_EQ(cell_at(77, 24).ch, 178);
  EXPECT_EQ(back_at(40, 12), 7);
  EXPECT_EQ(fore_at(1, 23), 0);

  // The prompt from column 1; the menu's three blanks cover the first columns only.
  EXPECT_EQ(text_at(1, 25, 80), std::string(27, ' ') + "<ESC> to exit the Program" + std::string(28, ' '));
  EXPECT_EQ(fore_at(28, 25), 0);
  EXPECT_EQ(back_at(1, 25), 7);
  EXPECT_EQ(back_at(76, 25), 7);
  EXPECT_EQ(back_at(77, 25), 0);  // beyond the prompt: as it was

  // The menu: 1,2 to 27,11.
  EXPECT_EQ(cell_at(1, 2).ch, 218);
  EXPECT_EQ(text_at(8, 2, 11), "Fixing Menu");
  EXPECT_EQ(cell_at(26, 2).ch, 191);
  EXPECT_EQ(cell_at(26, 10).ch, 217);
  EXPECT_EQ(cell_at(27, 3).ch, 178);
  EXPECT_EQ(cell_at(2, 11).ch, 178);
  EXPECT_EQ(cell_at(27, 11).ch, 178);

  EXPECT_EQ(text_at(3, 3, 22), std::string("<") + kMenu[0] + " ");
  for (int i = 1; i < 7; ++i) {
    std::string row = kMenu[i];
    EXPECT_EQ(text_at(3, 3 + i, 22), row.append(22 - row.size(), ' ')) << i;
  }
  // The marked entry white on black, the others black on light grey.
  for (int x : {3, 4, 23}) {
    EXPECT_EQ(fore_at(x, 3), 15) << x;
    EXPECT_EQ(back_at(x, 3), 0) << x;
  }
  EXPECT_EQ(back_at(24, 3), 7);
  EXPECT_EQ(fore_at(4, 4), 0);
  EXPECT_EQ(back_at(4, 4), 7);
  EXPECT_EQ(fore_at(4, 9), 0);
}

TEST_F(RepairMenuTest, SelectorMovesWrapsAndPicks) {
  struct Case {
    const char* what;
    std::vector<int> script;
    std::vector<int> marked;  // before each key read
    int chosen;
  };
  const Case cases[] = {
      {"Enter picks the first", {key::kEnter}, {0}, 0},
      {"any ordinary key picks", {'x'}, {0}, 0},
      {"a blank picks too", {kDown, ' '}, {0, 1}, 1},
      {"Down moves on", {kDown, kDown, key::kEnter}, {0, 1, 2}, 2},
      {"Up on the first goes to the last", {kUp, key::kEnter}, {0, 6}, 6},
      {"Down on the last goes to the first", {kUp, kDown, key::kEnter}, {0, 6, 0}, 0},
      {"Left acts as Up", {kLeft, kLeft, key::kEnter}, {0, 6, 5}, 5},
      {"Right acts as Down", {kRight, key::kEnter}, {0, 1}, 1},
      {"other extended keys do nothing", {kExtendedKey | key::kPgDn, kExtendedKey | key::kF1, key::kEnter},
       {0, 0, 0}, 0},
      {"ESC", {kDown, key::kEsc}, {0, 1}, 27},
      {"an extended ESC", {kDown, kExtendedKey | 27}, {0, 1}, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console_reset();
    keys.frames.clear();
    press(c.script);

    EXPECT_EQ(wind_select(kMenu, 7, 0, 15, 1, 2, "Fixing Menu"), c.chosen);

    EXPECT_EQ(marks(), c.marked);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
    EXPECT_EQ(screen_text(), blank_screen());  // the selector's window is closed
  }
}

TEST_F(RepairMenuTest, AnEntryLeftKeepsNoTraceOfItsMark) {
  const char* texts[] = {kMenu[0], kMenu[5], kMenu[6]};
  press({kDown, kDown, key::kEnter});

  EXPECT_EQ(wind_select(texts, 3, 0, 15, 1, 2, "Fixing Menu"), 2);

  // Window 1,2 to 27,6; "<* LOAD BACKUP FILES *" fills the whole text row.
  const Frame& marked = keys.frames[1];
  EXPECT_EQ(frame_text(marked, 3, 4, 22), "<* LOAD BACKUP FILES *");
  const Frame& left = keys.frames[2];
  EXPECT_EQ(frame_text(left, 3, 4, 22), "* LOAD BACKUP FILES * ");
  EXPECT_EQ(left.cells[3][23].attr >> 4, 7);
  EXPECT_EQ(frame_text(left, 3, 5, 22), std::string("<") + kMenu[6] + " ");
}

TEST_F(RepairMenuTest, MenuReturnsAfterEscAndEachEntryWithTheFirstMarked) {
  // ESC, then FIX CUSTOMER FILE and ESC at its first question, then EXIT.
  press({kDown, kDown, key::kEsc, key::kEnter, key::kEsc, kUp, key::kEnter});

  repair_main();

  // -1: the frame of the customer window's question, which hides the menu.
  EXPECT_EQ(marks(), (std::vector<int>{0, 1, 2, 0, -1, 0, 6}));
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(RepairMenuTest, ExitClosesEveryFileAndWindow) {
  video_fp = file_open("tapes", "w+b");
  cust_fp = file_open("cust", "w+b");
  gotoxy(10, 10);
  cputs("before the repair program");
  press({kUp, key::kEnter});

  repair_main();

  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(video_fp, nullptr);
  EXPECT_EQ(cust_fp, nullptr);
  // The frame covered the cleared screen, and that is what comes back.
  EXPECT_EQ(screen_text(), blank_screen());
  EXPECT_EQ(cell_at(40, 25).attr, 7);
}

TEST_F(RepairMenuTest, EscAtTheFirstQuestionOfAnEntryLeavesOnlyWhatItsCountCreates) {
  // The entries that ask first, and FIX RENTAL FILE, which asks nothing and finds no
  // rental file to compact. Each counts records by name, which creates that file empty.
  struct Case {
    int entry;
    std::vector<int> answers;
    const char* created;
  };
  const Case cases[] = {{0, {key::kEsc}, "cust"}, {1, {key::kEsc}, "tapes"}, {2, {key::kEsc}, "tapes"}, {3, {}, "cust"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kMenu[c.entry]);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    keys.frames.clear();
    std::vector<int> script(static_cast<size_t>(c.entry), kDown);
    script.push_back(key::kEnter);
    press(script);
    press(c.answers);
    press({kUp, key::kEnter});
    // CHANGE RENTAL FEES opens "tapes" before it counts: the file must be there.
    if (c.entry == 2) write_records<VIDEO_STRUCT>("tapes", {});

    repair_main();

    EXPECT_EQ(keys.keys_left(), 0u);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{c.created});
    EXPECT_TRUE(file_bytes(c.created).empty());
  }
}

TEST_F(RepairMenuTest, FixEverythingCreatesAMissingRentalFileBeforeTheRebuild) {
  // Customer 1 has tape 1 out, and there is no rental file: the rebuild files the
  // tape in the file created for it, and the compaction keeps that one link.
  VIDEO_STRUCT tape{};
  tape.status = kRented;
  tape.number = 1;
  tape.cust_number = 1;
  CUST_STRUCT cust{};
  cust.number = 1;
  cust.status = kCustActive;
  write_records<VIDEO_STRUCT>("tapes", {tape});
  write_records<VIDEO2_STRUCT>("star", {VIDEO2_STRUCT{}});
  write_records<CUST_STRUCT>("cust", {cust});
  // ESC at both rewrites, Enter at the rebuild's three questions.
  press({kDown, kDown, kDown, kDown, key::kEnter, key::kEsc, key::kEsc, key::kEnter, key::kEnter, key::kEnter, kUp,
         key::kEnter});

  repair_main();

  RENTED_STRUCT link{};
  link.cust_number = 1;
  link.tape_out[0] = 1;
  EXPECT_EQ(file_bytes("rental"), file_bytes_of(link));
  EXPECT_EQ(keys.keys_left(), 0u);
}

// The entries count the tapes or customers by opening the file by name. A count that
// fails is told as the file's open error at once: its -3, taken for a number, would
// be offered as the last record and read past the end of the file.
TEST_F(RepairMenuTest, ACountThatFailsIsToldAndChangesNoFile) {
  std::vector<VIDEO_STRUCT> tapes(3);
  for (uint16_t i = 0; i < 3; ++i) {
    tapes[i].number = static_cast<uint16_t>(i + 1);
    tapes[i].status = kInStore;
  }
  std::vector<CUST_STRUCT> customers(2);
  for (uint16_t i = 0; i < 2; ++i) {
    customers[i].number = static_cast<uint16_t>(i + 1);
    customers[i].status = kCustActive;
  }
  struct Case {
    const char* what;
    int entry;
    const char* answers;  // before the failing count
    FileOp op;
    int nth;
    const char* message;
  };
  const char* const kCustOpen = " Cannot open customer file ";
  const char* const kTapesOpen = " Cannot open videotapes file ";
  const Case cases[] = {
      {"the customers, opened", 0, "", FileOp::open, 1, kCustOpen},
      {"the customers, measured", 0, "", FileOp::size, 1, kCustOpen},
      {"the tapes, opened", 1, "", FileOp::open, 1, kTapesOpen},
      {"the tapes, measured", 1, "", FileOp::size, 1, kTapesOpen},
      // After the tapes, the star file and both scratch files are open.
      {"the renters of the tape rewrite", 1, "\r\rY\r", FileOp::open, 6, kCustOpen},
      {"the renters of the tape rewrite, measured", 1, "\r\rY\r", FileOp::size, 2, kCustOpen},
      // The fee change opens the tapes before it counts them.
      {"the tapes of the fee change", 2, "", FileOp::open, 2, kTapesOpen},
      {"the tapes of the fee change, measured", 2, "", FileOp::size, 1, kTapesOpen},
      // The rental compaction counts the customers before it opens them.
      {"the customers of the compaction", 3, "", FileOp::open, 1, " CUST file read ERROR"},
      {"the customers of the compaction, measured", 3, "", FileOp::size, 1, " CUST file read ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_records<VIDEO_STRUCT>("tapes", tapes);
    write_records<VIDEO2_STRUCT>("star", std::vector<VIDEO2_STRUCT>(3));
    write_records<CUST_STRUCT>("cust", customers);
    write_records<RENTED_STRUCT>("rental", std::vector<RENTED_STRUCT>(2));
    const std::vector<uint8_t> tapes_before = file_bytes("tapes"), cust_before = file_bytes("cust"),
                               rental_before = file_bytes("rental");
    keys = HeadlessBackend();
    std::vector<int> script(static_cast<size_t>(c.entry), kDown);
    script.push_back(key::kEnter);
    press(script);
    keys.type(c.answers).key(key::kEsc);
    press({kUp, key::kEnter});
    fail_file_op(c.op, c.nth);

    repair_main();
    clear_file_faults();

    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(file_bytes("tapes"), tapes_before);
    EXPECT_EQ(file_bytes("cust"), cust_before);
    EXPECT_EQ(file_bytes("rental"), rental_before);
    for (const Frame& f : keys.frames)
      for (int y = 1; y <= kScreenRows; ++y) EXPECT_EQ(frame_text(f, 1, y, kScreenCols).find("65532"), std::string::npos);
  }
}

}  // namespace
