#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/window_stack.h"
#include "platform/settings.h"
#include "store/startup.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

class StartUp : public StoreTest {};

const char* const kAllFiles[] = {"cust",  "rental", "hist",       "tapes",       "star",      "setup",
                                 "tally", "cust.index", "video.index", "alpha.ind", "star.index"};

TEST_F(StartUp, EmptyFolderYesToBothCreatesEveryFileAndShowsTheMainMenu) {
  keys.set_time(1767268800);  // 2026-01-01 12:00 UTC
  keys.type("yy ");
  show_title_and_initialize();

  EXPECT_TRUE(was_shown_at(12, 19, "WARNING:No customer database found.."));
  EXPECT_TRUE(was_shown_at(12, 20, "Is this start of all customer entries?(Y/N)"));
  // One character wider than its window: the last full stop wraps under the question.
  EXPECT_TRUE(was_shown_at(22, 19, "WARNING:No Videotape database found."));
  EXPECT_TRUE(was_shown_at(22, 20, "Is this start of all entries?(Y/N)"));
  EXPECT_TRUE(was_shown_at(3, 25, std::string(24, ' ') + "Depress any Key to Continue"));
  EXPECT_EQ(beeps(), 2);

  for (const char* name : kAllFiles) {
    ASSERT_TRUE(fs::exists(name)) << name;
    struct stat st {};
    stat(name, &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  for (const char* empty : {"cust", "rental", "hist", "tapes", "star", "cust.index", "video.index", "star.index"})
    EXPECT_EQ(fs::file_size(empty), 0u) << empty;

  auto setup = read_records<SETUP_STRUCT>("setup");
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_STREQ(setup[0].password, "OWNER");
  EXPECT_EQ(+setup[0].max_rentals, 5);
  EXPECT_EQ(+setup[0].member_period, 7);
  EXPECT_EQ(+setup[0].late_fee, 0.0f);
  EXPECT_EQ(+setup[0].label_spacing, 0);
  for (int rating = 0; rating <= 9; ++rating) EXPECT_EQ(allowed_days(setup[0], rating), 7);
  const auto bytes = file_bytes("setup");
  for (size_t offset : {14u, 18u, 22u, 24u, 26u, 28u, 30u, 32u, 34u, 36u, 38u, 40u, 42u})
    EXPECT_EQ(bytes[offset] | bytes[offset + 1], 0) << "offset " << offset;

  auto tally = read_records<TALLY_STRUCT>("tally");
  ASSERT_EQ(tally.size(), 1u);
  EXPECT_EQ(+tally[0].date_time, 1767268800);  // local time counted as UTC; TZ is UTC here
  EXPECT_EQ(+tally[0].tapes_rented, 0);
  EXPECT_EQ(+tally[0].tapes_returned, 0);

  auto alpha = read_records<ALPHA_STRUCT>("alpha.ind");
  ASSERT_EQ(alpha.size(), 26u);
  for (int k = 0; k < 26; ++k) {
    EXPECT_EQ(alpha[k].alpha, 'A' + k);
    EXPECT_EQ(alpha[k].cust | alpha[k].tapes | alpha[k].star, 0);
  }

  EXPECT_EQ(widx(), 1);
  EXPECT_EQ(text_at(1 + (80 - 1 - 17) / 2, 1, 17), " VIDEO INVENTORY ");
}

TEST_F(StartUp, AnswersAreCaseInsensitiveAndAnyOtherKeyIsNo) {
  keys.type("Y").type("x").key(27).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(fs::exists("cust"));
  EXPECT_FALSE(fs::exists("tapes"));
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Videotape File Access Error - See ZAM User's Manual"));
  for (const char* unopened : {"setup", "tally", "cust.index", "alpha.ind"}) EXPECT_FALSE(fs::exists(unopened));
}

TEST_F(StartUp, NoToTheCustomerQuestionStopsBeforeAnyOtherFile) {
  keys.type("n").key(27).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Customer File Access Error - See ZAM User's Manual"));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(video_fp, nullptr);
  // A handle start-up never opened answers as a failed read.
  VIDEO_STRUCT tape;
  EXPECT_EQ(read_record(video_fp, 1, &tape, sizeof tape), -3);
}

TEST_F(StartUp, MissingHistoryIsRebuiltWithOneEmptyRecordPerCustomer) {
  start_store();
  close_all_files();
  write_records("cust", std::vector<CUST_STRUCT>(3));
  fs::remove("hist");
  keys.type("y");
  initialize();
  EXPECT_TRUE(was_shown_at(12, 19, "WARNING:No Customer's History File found.."));
  EXPECT_TRUE(was_shown_at(12, 20, "Do You Want to Create A NEW File?(Y/N)"));
  EXPECT_EQ(file_bytes("hist"), std::vector<uint8_t>(3 * 240, 0));
}

TEST_F(StartUp, MissingHistoryRefusedIsReportedAndStartUpGoesOn) {
  start_store();
  close_all_files();
  fs::remove("hist");
  keys.type("n").key(27);
  initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "History File Error,<ESC> to continue "));
  EXPECT_NE(alpha_fp, nullptr);
}

TEST_F(StartUp, TapesWithoutStarsStopsStartUp) {
  start_store();
  close_all_files();
  for (const char* name : {"star", "setup", "tally", "cust.index", "alpha.ind"}) fs::remove(name);
  keys.key(27);
  initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Star File Access Error - See ZAM User's Manual"));
  for (const char* unopened : {"setup", "tally", "cust.index", "alpha.ind"}) EXPECT_FALSE(fs::exists(unopened));
  EXPECT_EQ(rent_fp, nullptr);
}

TEST_F(StartUp, ShortSetupIsReplacedByTheDefaultRecord) {
  start_store();
  close_all_files();
  write_file("setup", "ABC", 3);
  initialize();
  auto setup = read_records<SETUP_STRUCT>("setup");
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_STREQ(setup[0].password, "OWNER");
  EXPECT_EQ(+setup[0].max_rentals, 5);
}

TEST_F(StartUp, AnExistingStoreOpensWithoutQuestions) {
  start_store();
  close_all_files();
  auto before = file_bytes("setup");
  keys.type(" ");
  show_title_and_initialize();
  EXPECT_EQ(beeps(), 2);  // only the first start's two questions
  EXPECT_EQ(file_bytes("setup"), before);
}

TEST_F(StartUp, LabelSpacingOfANewSetupComesFromTheSetting) {
  setenv("ZAM_LABEL_SPACING", "3", 1);
  load_settings();
  start_store();
  unsetenv("ZAM_LABEL_SPACING");
  EXPECT_EQ(+read_records<SETUP_STRUCT>("setup")[0].label_spacing, 3);
}

class OwnerPassword : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    unsetenv("ZAM_INITIAL_PASSWORD");
    load_settings();
  }
};

TEST_F(OwnerPassword, WithoutTheSettingTheOwnerChoosesIt) {
  // Empty, then eight characters, are refused; then a good one.
  keys.type("yy").key(13).type("TOOLONG8").key(13).type("s3cret").key(13).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(was_shown_at(12, 9, "Choose the owner's password (1 to 7 characters)"));
  EXPECT_TRUE(was_shown_at(22, 10, "1 to 7 characters, no blanks"));
  EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "S3CRET");
  EXPECT_EQ(widx(), 1);
}

TEST_F(OwnerPassword, AnUnusableSettingIsAskedForInstead) {
  setenv("ZAM_INITIAL_PASSWORD", "much too long", 1);
  load_settings();
  keys.type("yy").type("boss").key(13).type(" ");
  show_title_and_initialize();
  EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "BOSS");
}

TEST_F(OwnerPassword, TheSettingIsUpperCased) {
  setenv("ZAM_INITIAL_PASSWORD", "key", 1);
  load_settings();
  start_store();
  EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "KEY");
}

}  // namespace
