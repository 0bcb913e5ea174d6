// Sort Database on screen: its two rows, its colours and every failure it reports.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "store/sort_index.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace {

// The window's text area starts at column 12, row 6: its rows 1 and 2 are screen rows 6 and 7.
constexpr int kTextLeft = 12, kRow1 = 6, kRow2 = 7;
// Where the message window shows its line.
constexpr int kMessageX = 7, kMessageY = 11;

class SortScreen : public HeadlessTest {
 protected:
  // SMITH, ADAMS and BAKER (numbers 1 to 3) as customers and as tapes.
  void open_store() {
    write_customers({make_customer(1, "SMITH"), make_customer(2, "ADAMS"), make_customer(3, "BAKER")});
    write_tapes({make_tape(1, "SMITH"), make_tape(2, "ADAMS"), make_tape(3, "BAKER")}, {});
    write_file("cust.index", "", 0);
    write_file("video.index", "", 0);
    write_letter_table("alpha.ind", {}, {});
    open_library_files();
    put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", prompt_line(20, "", 76).c_str());
  }

  // The first recorded frame whose row 2 begins with `text`, or null.
  const Frame* frame_showing_row2(const std::string& text) const {
    for (const Frame& f : keys.frames) {
      std::string row;
      for (size_t i = 0; i < text.size(); ++i) row += static_cast<char>(f.cells[kRow2 - 1][kTextLeft - 1 + i].ch);
      if (row == text) return &f;
    }
    return nullptr;
  }
};

TEST_F(SortScreen, EachBuildNamesItselfOnRowOneAndEndsInBlue) {
  open_store();
  ASSERT_EQ(make_index(0), 0);
  EXPECT_EQ(text_at(kTextLeft, kRow1, 33), "Sorting Customers, Please Wait.. ");
  EXPECT_EQ(text_at(kTextLeft, kRow2, 20), std::string(20, ' '));
  EXPECT_EQ(console.fore, 1);

  ASSERT_EQ(make_index(1), 0);
  EXPECT_EQ(text_at(kTextLeft, kRow1, 35), "Sorting Videotapes, Please wait .. ");
  EXPECT_EQ(text_at(kTextLeft, kRow2, 20), std::string(20, ' '));
  EXPECT_EQ(console.fore, 1);
  EXPECT_EQ(widx(), 1);
  EXPECT_TRUE(keys.frames.empty());  // a build that succeeds never waits
}

TEST_F(SortScreen, EntriesShowOnRowTwoInMagenta) {
  open_store();
  // The letter table cannot be written once the entries were built; the message waits
  // for ESC with the last of them on row 2.
  fail_file_op(FileOp::write, 1);
  keys.key(27);
  ASSERT_EQ(make_index(0), 1);
  const Frame* f = frame_showing_row2("Name=SMITH Number=1 ");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cells[kRow2 - 1][kTextLeft - 1].attr & 15, 5);
}

constexpr const char* kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
constexpr const char* kBlankRow = "                    ";

struct Failure {
  const char* what;
  int file;
  FileOp op;
  int nth;
  const char* message;
  const char* row2;  // what row 2 showed when the failure was reported
  bool positioning;  // a failed positioning is damage to the data files: that message first
  bool letters_new;  // whether "alpha.ind" then holds the new letter table
};

// SMITH, ADAMS, BAKER. Each build learns the record count (one size), reads the
// records in one block (a positioning and a read), builds everything in memory, then
// writes the letter table (the tape build reads it first: a positioning and a read)
// and flushes it, and writes and flushes the index, each in one positioning and one
// write.
const Failure kFailures[] = {
    {"customer count", 0, FileOp::size, 1, " Cust file read error, <ESC> to continue ", kBlankRow, false, false},
    {"customer read positioning", 0, FileOp::seek, 1, " Cust file read error, <ESC> to continue ", kBlankRow, true,
     false},
    {"customer read", 0, FileOp::read, 1, " Cust file read error, <ESC> to continue ", kBlankRow, false, false},
    {"customer letters positioning", 0, FileOp::seek, 2, " Alpha index file open error, <ESC> and sort the database",
     "Name=SMITH Number=1 ", true, false},
    {"customer letters write", 0, FileOp::write, 1, " Alpha index file open error, <ESC> and sort the database",
     "Name=SMITH Number=1 ", false, false},
    {"customer letters flush", 0, FileOp::flush, 1, " Alpha index file write error, <ESC> to continue ",
     "Name=SMITH Number=1 ", false, false},
    {"customer index positioning", 0, FileOp::seek, 3, " Cust index file write error, <ESC> to continue ",
     "Name=SMITH Number=1 ", true, true},
    {"customer index write", 0, FileOp::write, 2, " Cust index file write error, <ESC> to continue ",
     "Name=SMITH Number=1 ", false, true},
    {"customer index flush", 0, FileOp::flush, 2, " Cust index file write error, <ESC> to continue ",
     "Name=SMITH Number=1 ", false, true},
    {"tape count", 1, FileOp::size, 1, " Video file read error, <ESC> to continue ", kBlankRow, false, false},
    {"tape read positioning", 1, FileOp::seek, 1, " Video file read error, <ESC> to continue ", kBlankRow, true, false},
    {"tape read", 1, FileOp::read, 1, " Video file read error, <ESC> to continue ", kBlankRow, false, false},
    {"tape letters read positioning", 1, FileOp::seek, 2, " Alpha index file read error, <ESC> and sort the database",
     "SMITH=1 ", true, false},
    {"tape letters read", 1, FileOp::read, 2, " Alpha index file read error, <ESC> and sort the database", "SMITH=1 ",
     false, false},
    {"tape letters positioning", 1, FileOp::seek, 3, " Alpha index file write error, <ESC> to continue ", "SMITH=1 ",
     true, false},
    {"tape letters write", 1, FileOp::write, 1, " Alpha index file write error, <ESC> to continue ", "SMITH=1 ", false,
     false},
    {"tape letters flush", 1, FileOp::flush, 1, " Alpha index file write error, <ESC> to continue ", "SMITH=1 ", false,
     false},
    {"tape index positioning", 1, FileOp::seek, 4, " Video index file write error, <ESC> to continue ", "SMITH=1 ",
     true, true},
    {"tape index write", 1, FileOp::write, 2, " Video index file write error, <ESC> to continue ", "SMITH=1 ", false,
     true},
    {"tape index flush", 1, FileOp::flush, 2, " Video index file write error, <ESC> to continue ", "SMITH=1 ", false,
     true},
};

void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.what; }

class SortFailure : public SortScreen, public ::testing::WithParamInterface<Failure> {};

TEST_P(SortFailure, IsReportedAndEndsTheBuild) {
  const Failure& failure = GetParam();
  open_store();
  // An earlier build's index and letter table, both columns holding old positions.
  const std::vector<uint8_t> old_index(2 * 38, 0xAB);
  const char* index_name = failure.file == 0 ? "cust.index" : "video.index";
  write_file(index_name, old_index.data(), old_index.size());
  LetterPositions old_cust{}, old_tapes{};
  old_cust[0] = 5, old_cust[10] = 6;    // A, K
  old_tapes[0] = 7, old_tapes[12] = 8;  // A, M
  write_letter_table("alpha.ind", old_cust, old_tapes);
  const std::vector<uint8_t> old_letters = file_bytes("alpha.ind");
  // The table this build writes: ADAMS, BAKER and SMITH at positions 2 to 4 in its
  // column; the customer build clears the tape column, the tape build keeps the rest.
  LetterPositions sorted_tapes = old_tapes;
  sorted_tapes[0] = 2, sorted_tapes[1] = 3, sorted_tapes[18] = 4;
  LetterPositions sorted_cust{};
  sorted_cust[0] = 2, sorted_cust[1] = 3, sorted_cust[18] = 4;
  write_letter_table("alpha.ind", failure.file == 0 ? sorted_cust : old_cust,
                     failure.file == 0 ? LetterPositions{} : sorted_tapes);
  const std::vector<uint8_t> new_letters = file_bytes("alpha.ind");
  write_file("alpha.ind", old_letters.data(), old_letters.size());
  close_all_files();
  open_library_files();

  fail_file_op(failure.op, failure.nth);
  keys.key(27);
  if (failure.positioning) keys.key(27).key(27);

  EXPECT_EQ(make_index(failure.file), 1);

  EXPECT_EQ(was_shown_at(kMessageX, kMessageY, kFatal), failure.positioning);
  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, failure.message));
  EXPECT_NE(frame_showing_row2(failure.row2), nullptr);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(cbuff, nullptr);
  EXPECT_EQ(widx(), 1);
  // Nothing reached the index; the letter table is new only when it was written whole.
  EXPECT_EQ(file_bytes(index_name), old_index);
  EXPECT_EQ(file_bytes("alpha.ind"), failure.letters_new ? new_letters : old_letters);
}

std::string failure_name(const ::testing::TestParamInfo<Failure>& step) {
  std::string name;
  for (const char* c = step.param.what; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Steps, SortFailure, ::testing::ValuesIn(kFailures), failure_name);

// A damaged record's number may name a record the build did not read: that record is
// read by itself, and one that is not there is a read error, reported with the screen
// as it stood, the entry before it on row 2, and nothing written.
struct UnreadNumber {
  const char* what;
  uint16_t number;  // ADAMS's, the first name in order
  bool positioning;
};

const UnreadNumber kUnreadNumbers[] = {
    {"past the file", 9, false},
    {"record 0", 0, true},
};

TEST_F(SortScreen, ARecordNumberedPastWhatWasReadIsReadByItself) {
  for (const UnreadNumber& unread : kUnreadNumbers) {
    SCOPED_TRACE(unread.what);
    std::vector<std::vector<Frame>> frames;
    for (int (*build)(int) : {reference_make_index, make_index}) {
      close_all_files();
      window_stack_reset();
      console_reset();
      keys.frames.clear();
      write_customers({make_customer(1, "SMITH"), make_customer(unread.number, "ADAMS"), make_customer(3, "BAKER")});
      write_file("cust.index", "", 0);
      LetterPositions old_positions{};
      old_positions[0] = 7;
      write_letter_table("alpha.ind", old_positions, old_positions);
      const std::vector<uint8_t> letters = file_bytes("alpha.ind");
      open_library_files();
      put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", prompt_line(20, "", 76).c_str());
      keys.key(27);
      if (unread.positioning) keys.key(27).key(27);

      EXPECT_EQ(build(0), 1);

      EXPECT_EQ(was_shown_at(kMessageX, kMessageY, kFatal), unread.positioning);
      EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, " Cust file read error, <ESC> to continue "));
      EXPECT_NE(frame_showing_row2("Name=  Number=0 "), nullptr);
      EXPECT_EQ(keys.keys_left(), 0u);
      if (build == make_index) {
        EXPECT_TRUE(file_bytes("cust.index").empty());
        EXPECT_EQ(file_bytes("alpha.ind"), letters);
      }
      frames.push_back(keys.frames);
    }
    // Every screen the user saw, as the direct build showed it.
    ASSERT_EQ(frames[1].size(), frames[0].size());
    for (size_t i = 0; i < frames[0].size(); ++i)
      for (int y = 0; y < kScreenRows; ++y)
        for (int x = 0; x < kScreenCols; ++x)
          ASSERT_EQ(frames[1][i].cells[y][x], frames[0][i].cells[y][x])
              << "frame " << i << " at " << x + 1 << ", " << y + 1;
  }
}

// A record the tape build needs from the letter table must be there; those it does not
// need may be missing, and the table keeps its length.
TEST_F(SortScreen, AShortLetterTableServesOnlyTheLettersItHolds) {
  open_store();
  std::vector<uint8_t> three_letters = file_bytes("alpha.ind");
  three_letters.resize(3 * 7);
  write_file("alpha.ind", three_letters.data(), three_letters.size());
  keys.key(27);

  EXPECT_EQ(make_index(1), 1);  // SMITH needs the record of S

  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, " Alpha index file read error, <ESC> and sort the database"));
  EXPECT_TRUE(file_bytes("video.index").empty());
  EXPECT_EQ(file_bytes("alpha.ind"), three_letters);

  close_all_files();
  write_tapes({make_tape(1, "BAKER"), make_tape(2, "ADAMS"), make_tape(3, "123")}, {});
  open_library_files();

  EXPECT_EQ(make_index(1), 0);

  std::vector<uint8_t> expected = three_letters;
  expected[0 * 7 + 3] = 3;  // A: ADAMS, after the head and 123
  expected[1 * 7 + 3] = 4;  // B: BAKER
  EXPECT_EQ(file_bytes("alpha.ind"), expected);
}

// An entry that fills its row to the last column wraps, and in a text area of two rows
// scrolls it: the screen after the build shows that, as it always did.
TEST_F(SortScreen, AnEntryFillingItsRowScrollsATwoRowWindow) {
  write_customers({make_customer(1, "ABCDEFGHIJK"), make_customer(2, "ZED")});
  write_file("cust.index", "", 0);
  write_letter_table("alpha.ind", {}, {});
  open_library_files();
  // Text area: columns 12 to 36, rows 6 and 7.
  put_window1(15, 1, 10, 5, 39, 9, " SORT MENU ", prompt_line(20, "", 76).c_str());

  ASSERT_EQ(make_index(0), 0);

  // "Name=ABCDEFGHIJK Number=1" is 25 characters: it was scrolled up into row 1.
  EXPECT_EQ(text_at(kTextLeft, kRow1, 25), "Name=ABCDEFGHIJK Number=1");
  EXPECT_EQ(text_at(kTextLeft, kRow2, 25), std::string(25, ' '));
}

TEST_F(SortScreen, AFailedLetterTableClearWritesNoIndex) {
  open_store();
  file_close(alpha_fp);
  alpha_fp = file_open("alpha.ind", "rb");
  keys.key(27);
  EXPECT_EQ(make_index(0), 1);
  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, " Alpha index file open error, <ESC> and sort the database"));
  EXPECT_TRUE(file_bytes("cust.index").empty());
}

}  // namespace
