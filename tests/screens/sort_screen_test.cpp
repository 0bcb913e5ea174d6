// Sort Database on screen: its two rows, its colours and every failure it reports.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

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
  // The first letter write fails after ADAMS was shown; the message waits for ESC.
  fail_file_op(FileOp::write, 26 + 3);
  keys.key(27);
  ASSERT_EQ(make_index(0), 1);
  const Frame* f = frame_showing_row2("Name=ADAMS Number=2 ");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cells[kRow2 - 1][kTextLeft - 1].attr & 15, 5);
}

struct Failure {
  const char* what;
  int file;
  FileOp op;
  int nth;
  const char* message;
  const char* row2;  // what row 2 showed when the failure was reported
};

// SMITH, ADAMS, BAKER: the keys are read (reads 1-3), then per entry in sorted order
// the record is read, the entry written, and a new letter read and written. The customer
// build first clears the letter table (writes 1-26).
const Failure kFailures[] = {
    {"letter table cannot be cleared", 0, FileOp::write, 1, " Alpha index file open error, <ESC> and sort the database", ""},
    {"customer key read", 0, FileOp::read, 2, " Cust file read error, <ESC> to continue ", ""},
    {"customer read in sorted order", 0, FileOp::read, 4, " Cust file read error, <ESC> to continue ", "Name=  Number=0 "},
    {"customer index write", 0, FileOp::write, 26 + 2, " Cust index file write error, <ESC> to continue ",
     "Name=ADAMS Number=2 "},
    {"customer letter read", 0, FileOp::read, 5, " Alpha index file read error, <ESC> and sort the database",
     "Name=ADAMS Number=2 "},
    {"customer letter write", 0, FileOp::write, 26 + 5, " Alpha index file write error, <ESC> to continue ",
     "Name=BAKER Number=3 "},
    {"customer index flush", 0, FileOp::flush, 1, " Cust index file write error, <ESC> to continue ",
     "Name=SMITH Number=1 "},
    {"letter table flush", 0, FileOp::flush, 2, " Alpha index file write error, <ESC> to continue ", ""},
    {"tape key read", 1, FileOp::read, 1, " Video file read error, <ESC> to continue ", ""},
    {"tape read in sorted order", 1, FileOp::read, 6, " Video file read error, <ESC> to continue ", "ADAMS=2 "},
    {"tape index write", 1, FileOp::write, 1, " Video index file write error, <ESC> to continue ", " =0 "},
    {"tape letter read", 1, FileOp::read, 7, " Alpha index file read error, <ESC> and sort the database", "BAKER=3 "},
    {"tape letter write", 1, FileOp::write, 5, " Alpha index file write error, <ESC> to continue ", "BAKER=3 "},
    {"tape index flush", 1, FileOp::flush, 1, " Video index file write error, <ESC> to continue ", "SMITH=1 "},
};

class SortFailure : public SortScreen, public ::testing::WithParamInterface<Failure> {};

TEST_P(SortFailure, IsReportedAndEndsTheBuild) {
  const Failure& failure = GetParam();
  open_store();
  fail_file_op(failure.op, failure.nth);
  keys.key(27);

  EXPECT_EQ(make_index(failure.file), 1);

  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, failure.message));
  if (*failure.row2 != '\0') {
    EXPECT_NE(frame_showing_row2(failure.row2), nullptr);
  }
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(cbuff, nullptr);
  EXPECT_EQ(widx(), 1);
}

std::string failure_name(const ::testing::TestParamInfo<Failure>& step) {
  std::string name;
  for (const char* c = step.param.what; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Steps, SortFailure, ::testing::ValuesIn(kFailures), failure_name);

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
