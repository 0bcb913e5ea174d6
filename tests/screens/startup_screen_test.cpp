#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/startup.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

class StartUp : public StoreTest {};

// Sets an installation setting (or removes it, for nullopt) and reads the settings
// again; puts the variable back as it was when the scope ends.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    set(value);
  }
  ~ScopedSetting() { set(before_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
    load_settings();
  }
  const char* name_;
  std::optional<std::string> before_;
};

// Whether any recorded frame showed `text` anywhere on the screen.
bool ever_shown(const HeadlessBackend& keys, const std::string& text) {
  for (const Frame& f : keys.frames)
    for (const auto& row : f.cells) {
      std::string line;
      for (const Cell& c : row) line += static_cast<char>(c.ch);
      if (line.find(text) != std::string::npos) return true;
    }
  return false;
}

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

TEST_F(StartUp, AnExtendedKeyAtTheTitleIsOneKeyAndOpensNoCommand) {
  start_store();
  // Their scan codes are the main menu's M, B and C, and the arrows' H, K and P.
  const std::pair<const char*, int> cases[] = {
      {"Right", key::kRight}, {"Left", key::kLeft}, {"Up", key::kUp}, {"Down", key::kDown},
      {"F8", key::kF1 + 7},   {"F9", key::kF1 + 8},
  };
  for (const auto& [name, scan] : cases) {
    SCOPED_TRACE(name);
    close_all_files();
    keyboard_reset();
    const int bells_before = beeps();
    keys.extended(scan);
    show_title_and_initialize();
    EXPECT_EQ(widx(), 1);
    EXPECT_TRUE(run_main_menu()) << "a command was opened";
    EXPECT_EQ(beeps(), bells_before) << "the main menu took a key";
  }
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

// The owner password window's text area starts at column 12, row 9; the entry
// follows "Password: " on its second row.
constexpr int kOwnerEntryX = 22, kOwnerEntryY = 10;

TEST_F(OwnerPassword, TheChosenPasswordIsShownAsAnXPerCharacter) {
  keys.type("yy").type("qz").key(8).type("j7").key(13).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "XX  "));
  EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "XXX "));
  for (const char* typed : {"QZ", "qz", "QJ7", "qj7", "Password: Q", "Password: q"})
    EXPECT_FALSE(ever_shown(keys, typed)) << typed;
  EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "QJ7");
}

TEST_F(OwnerPassword, WhatTheCounterCouldNotTypeBackIsRefused) {
  const std::pair<const char*, std::function<void(HeadlessBackend&)>> refused[] = {
      {"nothing", [](auto& k) { k.key(13); }},
      {"eight characters", [](auto& k) { k.type("abcdefgh").key(13); }},
      {"ESC", [](auto& k) { k.type("ab").key(27); }},
      {"a blank", [](auto& k) { k.type("a b").key(13); }},
      {"a control key", [](auto& k) { k.type("a").key(key::kCtrlD).type("b").key(13); }},
      {"an extended key", [](auto& k) { k.type("a").extended(key::kUp).key(13); }},
  };
  for (const auto& [what, type] : refused) {
    SCOPED_TRACE(what);
    close_all_files();
    keys.frames.clear();
    int bells_before = beeps();
    type(keys);
    keys.type("ok").key(13);
    setup_init();
    EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "1 to 7 characters, no blanks"));
    EXPECT_EQ(beeps(), bells_before + 1);
    EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "OK");
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
  }
}

TEST_F(OwnerPassword, AnUnusableSettingIsSaidOnTheScreenWhereTheOwnerChooses) {
  const std::string notice = "ZAM_INITIAL_PASSWORD is not a valid password";
  const char* const unusable[] = {"", "TOOLONG8", "two wd", "tab\tx", "p\xC3\xA4ss", "\x01"};
  for (const char* value : unusable) {
    SCOPED_TRACE(std::string("ZAM_INITIAL_PASSWORD=") + value);
    ScopedSetting setting("ZAM_INITIAL_PASSWORD", value);
    close_all_files();
    keys.frames.clear();
    keys.type("boss").key(13);
    setup_init();
    EXPECT_TRUE(was_shown_at(12, 9, "Choose the owner's password (1 to 7 characters)"));
    EXPECT_TRUE(was_shown_at(12, 12, notice));
    EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "BOSS");
  }
  // Without the setting there is nothing to say.
  close_all_files();
  keys.frames.clear();
  keys.type("boss").key(13);
  setup_init();
  EXPECT_TRUE(was_shown_at(12, 9, "Choose the owner's password (1 to 7 characters)"));
  EXPECT_FALSE(ever_shown(keys, "ZAM_INITIAL_PASSWORD"));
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

TEST_F(OwnerPassword, AUsableSettingIsWrittenWithoutAsking) {
  for (const char* value : {"a", "1234567", "OWN!#~"}) {
    SCOPED_TRACE(value);
    ScopedSetting setting("ZAM_INITIAL_PASSWORD", value);
    close_all_files();
    keys.frames.clear();
    setup_init();  // no keys: a question would end the script
    std::string upper = value;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, upper.c_str());
  }
}

// A setting that cannot be meant as written is refused before the program starts,
// each with its own line.
TEST(InstallationSettings, BadValuesAreRefusedWithWhatWouldBeRight) {
  struct Case {
    const char* name;
    const char* value;
    const char* problem;  // nullptr: accepted
  };
  const Case cases[] = {
      {"ZAM_LABEL_SPACING", "0", nullptr},
      {"ZAM_LABEL_SPACING", "6", nullptr},
      {"ZAM_LABEL_SPACING", "32767", nullptr},
      {"ZAM_LABEL_SPACING", "", nullptr},
      {"ZAM_LABEL_SPACING", "abc", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"abc\""},
      {"ZAM_LABEL_SPACING", "3x", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"3x\""},
      {"ZAM_LABEL_SPACING", "1.5", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"1.5\""},
      {"ZAM_LABEL_SPACING", " 3", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \" 3\""},
      {"ZAM_LABEL_SPACING", "-1", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"-1\""},
      {"ZAM_LABEL_SPACING", "32768", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"32768\""},
      {"ZAM_LABEL_SPACING", "65539", "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"65539\""},
      {"ZAM_LABEL_SPACING", "99999999999999999999",
       "ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"99999999999999999999\""},
      {"ZAM_SOUND", "bell", nullptr},
      {"ZAM_SOUND", "off", nullptr},
      {"ZAM_SOUND", "quiet", "ZAM_SOUND must be bell or off, not \"quiet\""},
      {"ZAM_SOUND", "OFF", "ZAM_SOUND must be bell or off, not \"OFF\""},
      {"ZAM_PRINTER", "cups:counter", nullptr},
      {"ZAM_PRINTER", "device:/dev/usb/lp0", nullptr},
      {"ZAM_PRINTER", "file:printer.out", nullptr},
      {"ZAM_PRINTER", "lpt1", "ZAM_PRINTER must be cups:QUEUE, device:PATH or file:PATH, not \"lpt1\""},
      {"ZAM_PRINTER", "file:", "ZAM_PRINTER must be cups:QUEUE, device:PATH or file:PATH, not \"file:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    ScopedSetting setting(c.name, c.value);
    if (c.problem == nullptr) {
      EXPECT_TRUE(settings().problems.empty()) << settings().problems.front();
    } else {
      ASSERT_EQ(settings().problems.size(), 1u);
      EXPECT_EQ(settings().problems[0], c.problem);
    }
  }
}

TEST(InstallationSettings, TheRefusalIsToldOneLineEachAfterTheProgramsName) {
  ScopedSetting spacing("ZAM_LABEL_SPACING", "-2");
  ScopedSetting sound("ZAM_SOUND", "loud");
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(report_bad_settings("zam", out));
  std::rewind(out);
  char text[512] = {};
  size_t got = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, got),
            "zam: ZAM_LABEL_SPACING must be a whole number from 0 to 32767, not \"-2\"\n"
            "zam: ZAM_SOUND must be bell or off, not \"loud\"\n");
}

TEST(InstallationSettings, GoodSettingsAreReadAndNothingIsTold) {
  ScopedSetting spacing("ZAM_LABEL_SPACING", "12");
  ScopedSetting sound("ZAM_SOUND", "off");
  ScopedSetting printer("ZAM_PRINTER", "file:out.prn");
  ScopedSetting password("ZAM_INITIAL_PASSWORD", "");
  EXPECT_EQ(settings().label_spacing, 12);
  EXPECT_FALSE(settings().sound);
  EXPECT_EQ(settings().printer, "file:out.prn");
  EXPECT_EQ(settings().initial_password, std::optional<std::string>(""));  // set, though unusable
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(report_bad_settings("zam", out));
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
