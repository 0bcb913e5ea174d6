/*
 * Drives the store program's start-up against real files, with scripted keys and recorded screen
 * frames in place of a terminal, and checks what was asked, what was shown and which bytes reached
 * the disk. The store tests queue their keys first, run show_title_and_initialize(), initialize()
 * or setup_init(), and then look at the frames, the files and the global file handles. Leftover
 * keys count as evidence too: they show which prompts really waited. Failures are injected by
 * arming the nth operation of one kind just before the code under test runs. Tests that loop over
 * cases share one fixture, so they close the handles and clear old frames, faults or windows
 * between rounds. The last tests need no store and check how environment variables are read and
 * refused.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/menus.h"
#include "store/startup.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

class StartUp : public StoreTest {};

// Sets an installation setting (or removes it, for nullopt) and reads the settings
// again; puts the variable back as it was when the scope ends.
class ScopedSetting {
 public:
  // The old value is copied into before_ before set() runs, because the pointer from getenv may no
  // longer hold after setenv or unsetenv. An unset variable leaves before_ empty, which the
  // destructor turns back into unsetenv. The name is kept as a bare pointer, so it must outlive
  // the object; the callers pass literals.
  ScopedSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    set(value);
  }
  // Restoring goes through set(), so the settings are reloaded as well and the next test does not
  // see the values of this one. Several objects in one scope are undone in reverse order.
  ~ScopedSetting() { set(before_); }
  // A copy would restore the variable a second time, perhaps after somebody else had changed it.
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
    // Changing the environment alone is not enough: settings() gives what the last load read, so
    // each change is followed by a load.
    load_settings();
  }
  const char* name_;
  std::optional<std::string> before_;
};

// Whether any recorded frame showed `text` anywhere on the screen.
bool ever_shown(const HeadlessBackend& keys, const std::string& text) {
  // Rows are joined and searched one at a time, so a text that wraps onto the next row is not
  // found. Search for the part that fits on one row, as asked_to_create() does with the videotape
  // warning.
  for (const Frame& f : keys.frames)
    for (const auto& row : f.cells) {
      std::string line;
      for (const Cell& c : row) line += static_cast<char>(c.ch);
      if (line.find(text) != std::string::npos) return true;
    }
  return false;
}

// These are names relative to the current folder. The order here is not the order in which
// start-up opens the files; kOpenOrder holds that one.
const char* const kAllFiles[] = {"cust",  "rental", "hist",       "tapes",       "star",      "setup",
                                 "tally", "cust.index", "video.index", "alpha.ind", "star.index"};

// The two letters answer the customer and the videotape question, and the blank is the key the
// title waits for. The tally record is stamped with the time, so the clock is fixed before
// start-up runs.
TEST_F(StartUp, EmptyFolderYesToBothCreatesEveryFileAndShowsTheMainMenu) {
  keys.set_time(1767268800);  // 2026-01-01 12:00 UTC
  keys.type("yy ");
  show_title_and_initialize();

  EXPECT_TRUE(was_shown_at(12, 19, "WARNING:No customer database found.."));
  EXPECT_TRUE(was_shown_at(12, 20, "Is this start of all customer entries?(Y/N)"));
  // One character wider than its window: the last full stop wraps under the question.
  EXPECT_TRUE(was_shown_at(22, 19, "WARNING:No Videotape database found."));
  EXPECT_TRUE(was_shown_at(22, 20, "Is this start of all entries?(Y/N)"));
  // The text sits in a padded line: 24 blanks from column 3 put its first letter at column 27.
  EXPECT_TRUE(was_shown_at(3, 25, std::string(24, ' ') + "Depress any Key to Continue"));
  EXPECT_EQ(beeps(), 2);

  for (const char* name : kAllFiles) {
    ASSERT_TRUE(fs::exists(name)) << name;
    struct stat st {};
    stat(name, &st);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // The three files left out here, "setup", "tally" and "alpha.ind", get their first records at
  // creation and are checked one by one below.
  for (const char* empty : {"cust", "rental", "hist", "tapes", "star", "cust.index", "video.index", "star.index"})
    EXPECT_EQ(fs::file_size(empty), 0u) << empty;

  auto setup = read_records<SETUP_STRUCT>("setup");
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_STREQ(setup[0].password, "OWNER");
  // The unary plus makes a plain temporary of the field. EXPECT_EQ takes its arguments by
  // reference, and this way it does not bind to the record's member itself.
  EXPECT_EQ(+setup[0].max_rentals, 5);
  EXPECT_EQ(+setup[0].member_period, 7);
  EXPECT_EQ(+setup[0].late_fee, 0.0f);
  EXPECT_EQ(+setup[0].label_spacing, 0);
  for (int rating = 0; rating <= 9; ++rating) EXPECT_EQ(allowed_days(setup[0], rating), 7);
  const auto bytes = file_bytes("setup");
  // Each offset starts a two-byte value, and the OR is zero only if both bytes are. Looking at the
  // raw bytes also pins where these values lie in the file, which reading through the struct would
  // not.
  for (size_t offset : {14u, 18u, 22u, 24u, 26u, 28u, 30u, 32u, 34u, 36u, 38u, 40u, 42u})
    EXPECT_EQ(bytes[offset] | bytes[offset + 1], 0) << "offset " << offset;

  auto tally = read_records<TALLY_STRUCT>("tally");
  ASSERT_EQ(tally.size(), 1u);
  EXPECT_EQ(+tally[0].date_time, 1767268800);  // local time counted as UTC; TZ is UTC here
  EXPECT_EQ(+tally[0].tapes_rented, 0);
  EXPECT_EQ(+tally[0].tapes_returned, 0);

  auto alpha = read_records<ALPHA_STRUCT>("alpha.ind");
  ASSERT_EQ(alpha.size(), 26u);
  // One record per letter, in order: index 0 is 'A' and index 25 is 'Z'. The OR checks the three
  // numbers of a record at once.
  for (int k = 0; k < 26; ++k) {
    EXPECT_EQ(alpha[k].alpha, 'A' + k);
    EXPECT_EQ(alpha[k].cust | alpha[k].tapes | alpha[k].star, 0);
  }

  EXPECT_EQ(widx(), 1);
  // The heading is 17 characters wide with its blanks, so it starts at column 1 + 62 / 2 = 32 of
  // the top row.
  EXPECT_EQ(text_at(1 + (80 - 1 - 17) / 2, 1, 17), " VIDEO INVENTORY ");
}

TEST_F(StartUp, AnswersAreCaseInsensitiveAndAnyOtherKeyIsNo) {
  // Upper-case Y creates the customer files, x counts as no for the tapes, ESC closes the error
  // message and the blank passes the title.
  keys.type("Y").type("x").key(27).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(fs::exists("cust"));
  EXPECT_FALSE(fs::exists("tapes"));
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Videotape File Access Error - See ZAM User's Manual"));
  // A refused database stops the opening there, so files that come later in the order must not
  // have been made.
  for (const char* unopened : {"setup", "tally", "cust.index", "alpha.ind"}) EXPECT_FALSE(fs::exists(unopened));
}

TEST_F(StartUp, NoToTheCustomerQuestionStopsBeforeAnyOtherFile) {
  // A single answer is queued: after the refusal the videotape question must not come, as it would
  // take the ESC meant for the message.
  keys.type("n").key(27).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Customer File Access Error - See ZAM User's Manual"));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(video_fp, nullptr);
  // A handle start-up never opened answers as a failed read.
  VIDEO_STRUCT tape;
  // The test reads through the null handle on purpose. Code that runs after a stopped start-up can
  // rely on an error code here instead of a crash.
  EXPECT_EQ(read_record(video_fp, 1, &tape, sizeof tape), -3);
}

// The customer file is replaced by three records while the handles are closed, and only "hist" is
// removed, so the history question is the one that comes. initialize() is called without the
// title, which is why no key is queued for it.
TEST_F(StartUp, MissingHistoryIsRebuiltWithOneEmptyRecordPerCustomer) {
  start_store();
  close_all_files();
  write_records("cust", std::vector<CUST_STRUCT>(3));
  fs::remove("hist");
  keys.type("y");
  initialize();
  EXPECT_TRUE(was_shown_at(12, 19, "WARNING:No Customer's History File found.."));
  EXPECT_TRUE(was_shown_at(12, 20, "Do You Want to Create A NEW File?(Y/N)"));
  // Three customers at 240 bytes a history record make 720 bytes, every one of them zero.
  EXPECT_EQ(file_bytes("hist"), std::vector<uint8_t>(3 * 240, 0));
}

TEST_F(StartUp, MissingHistoryRefusedIsReportedAndStartUpGoesOn) {
  start_store();
  close_all_files();
  fs::remove("hist");
  keys.type("n").key(27);
  initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "History File Error,<ESC> to continue "));
  // "alpha.ind" comes well after "hist" in the opening order, so its open handle proves that
  // start-up did not stop at the refusal.
  EXPECT_NE(alpha_fp, nullptr);
}

TEST_F(StartUp, TapesWithoutStarsStopsStartUp) {
  start_store();
  close_all_files();
  // "star" alone would trigger the stop. The others are removed so that their coming back would
  // show that start-up had gone on.
  for (const char* name : {"star", "setup", "tally", "cust.index", "alpha.ind"}) fs::remove(name);
  // The ESC is for the error message. No answer is queued, because missing stars beside existing
  // tapes are an error and not a creation question.
  keys.key(27);
  initialize();
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Star File Access Error - See ZAM User's Manual"));
  for (const char* unopened : {"setup", "tally", "cust.index", "alpha.ind"}) EXPECT_FALSE(fs::exists(unopened));
  EXPECT_EQ(rent_fp, nullptr);
}

TEST_F(StartUp, ShortSetupIsReplacedByTheDefaultRecord) {
  start_store();
  close_all_files();
  // Three bytes are less than one setup record, which counts as having no setup. No keys are
  // queued, so the replacement must happen without a question.
  write_file("setup", "ABC", 3);
  initialize();
  auto setup = read_records<SETUP_STRUCT>("setup");
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_STREQ(setup[0].password, "OWNER");
  EXPECT_EQ(+setup[0].max_rentals, 5);
}

// A store whose every data file holds something, so that a file created over it, or
// emptied, shows in its bytes.
class StoreOnDisk : public StartUp {
 protected:
  // Builds on a store that start-up itself created, then overwrites the files with the handles
  // closed. The snapshot must come after the last write, or changed_files() would report the
  // fixture's own work.
  void SetUp() override {
    StartUp::SetUp();
    start_store();
    close_all_files();
    CUST_STRUCT customer{};
    copy_field(customer.last_name, "PATEL");
    write_records("cust", std::vector<CUST_STRUCT>(2, customer));
    HIST_STRUCT history{};
    // One nonzero tape number sets this history apart from the all-zero records that start-up
    // makes for a missing file.
    history.tape_num[0] = 7;
    write_records("hist", std::vector<HIST_STRUCT>(2, history));
    VIDEO_STRUCT tape{};
    copy_field(tape.name, "SHOLAY");
    write_records("tapes", std::vector<VIDEO_STRUCT>(3, tape));
    // The owner's own settings, which a default record would lose.
    SETUP_STRUCT setup = read_records<SETUP_STRUCT>("setup").at(0);
    copy_field(setup.password, "SHOP");
    setup.max_rentals = 9;
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    auto tally = read_records<TALLY_STRUCT>("tally");
    // A second tally record is added, so that a file created anew, which holds one record, would
    // differ in length as well as in content.
    tally.push_back(tally.at(0));
    tally.back().tapes_rented = 4;
    write_records("tally", tally);
    auto letters = read_records<ALPHA_STRUCT>("alpha.ind");
    letters.at(0).cust = 2;
    write_records("alpha.ind", letters);
    // These five need no valid records here; their own names serve as content that is not empty
    // and differs from file to file.
    for (const char* name : {"star", "rental", "cust.index", "video.index", "star.index"})
      write_file(name, name, std::strlen(name));
    before = all_files();
    keys.frames.clear();  // the questions that created the store
  }

  // The data files, by name, as they are now.
  static std::map<std::string, std::vector<uint8_t>> all_files() {
    // Only regular files are taken. A folder bearing a data file's name counts as absent, which
    // the test that turns "tapes" into a folder relies on.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : kAllFiles)
      if (fs::is_regular_file(name)) files[name] = file_bytes(name);
    return files;
  }

  // The files that are not byte for byte as they were, or came or went.
  std::set<std::string> changed_files() const {
    std::map<std::string, std::vector<uint8_t>> now = all_files();
    std::set<std::string> changed;
    // Two passes are needed: this one finds files that are new or differ, the next finds those
    // that have gone and so do not appear in `now`.
    for (const auto& [name, bytes] : now)
      if (!before.contains(name) || before.at(name) != bytes) changed.insert(name);
    for (const auto& [name, bytes] : before)
      if (!now.contains(name)) changed.insert(name);
    return changed;
  }

  // Puts every file back as the fixture made it.
  void restore_files() const {
    for (const auto& [name, bytes] : before) write_file(name, bytes.data(), bytes.size());
  }

  // The data files' handles that are open.
  static std::set<std::string> open_handles() {
    // The table is built anew at each call, because the handles are globals and the values wanted
    // are those of this moment.
    const std::pair<const char*, std::FILE*> handles[] = {
        {"cust", cust_fp},   {"hist", hist_fp},   {"tapes", video_fp},       {"star", star_fp},
        {"setup", setup_fp}, {"tally", tally_fp}, {"rental", rent_fp},       {"cust.index", custi_fp},
        {"video.index", videoi_fp}, {"alpha.ind", alpha_fp}, {"star.index", stari_fp}};
    std::set<std::string> open;
    for (const auto& [name, fp] : handles)
      if (fp != nullptr) open.insert(name);
    return open;
  }

  // Runs the start-up on the queued keys; a question that took them runs out of keys.
  bool start_up_reports_failure() {
    // `started` begins as true so that an exception, which leaves it untouched, is not taken for a
    // reported failure: the function then returns false, and EXPECT_NO_THROW records the exception
    // as well.
    bool started = true;
    EXPECT_NO_THROW(started = show_title_and_initialize());
    return !started;
  }

  // Whether any creation question, or the owner's password of a new setup, was asked.
  bool asked_to_create() const {
    for (const char* question : {"WARNING:No customer database found..", "WARNING:No Customer's History File found..",
                                 "WARNING:No Videotape database found.",  // its last stop wraps
                                 "Choose the owner's password (1 to 7 characters)"})
      if (ever_shown(keys, question)) return true;
    return false;
  }

  // The file contents as SetUp() left them: what changed_files() compares with and restore_files()
  // writes back. A test may take out a name whose file it replaces itself.
  std::map<std::string, std::vector<uint8_t>> before;
};

// The opens of start-up, in their order, with what each shows when its file is there
// but cannot be opened. Without an index file the program goes on: the sort makes
// them again.
struct FailedOpen {
  // `ends` says whether show_title_and_initialize() must return false for this file, instead of
  // going on to the title's key.
  const char* name;
  const char* message;
  bool ends;
};
// The position matters: entry k is the (k + 1)th open of a start-up on a complete store. "rental"
// at index 6 is the seventh. A change to the opening order in start-up needs the same change here.
const FailedOpen kOpenOrder[] = {
    {"cust", "ERROR: Customer File Access Error - See ZAM User's Manual", true},
    {"hist", "History File Error,<ESC> to continue ", true},
    {"tapes", "ERROR: Videotape File Access Error - See ZAM User's Manual", true},
    {"star", "ERROR: Star File Access Error - See ZAM User's Manual", true},
    {"setup", "ERROR: Setup File Access Error - See ZAM User's Manual", true},
    {"tally", "ERROR: Daily Tally File Access Error - See ZAM User's Manual", true},
    {"rental", "ERROR: Customer Rental File Access Error - See ZAM User's Manual", true},
    {"cust.index", "Cust Index file error, <ESC> to continue", false},
    {"video.index", "Video Index file error, <ESC> to continue", false},
    {"alpha.ind", "Alpha Index file error, <ESC> to continue", false},
    {"star.index", "Star Index file error, <ESC> to continue", false},
};

TEST_F(StoreOnDisk, AFileThatIsThereButFailsToOpenIsReportedAndNothingIsCreatedOverIt) {
  for (size_t k = 0; k < std::size(kOpenOrder); ++k) {
    const FailedOpen& c = kOpenOrder[k];
    SCOPED_TRACE(c.name);
    restore_files();
    // A fresh backend drops the frames and the unused keys of the round before, which would
    // otherwise satisfy or spoil the checks below.
    keys = HeadlessBackend();
    fail_file_op(FileOp::open, static_cast<int>(k + 1));
    // Yes to whatever is asked; the message takes them up to its ESC.
    keys.type("yy").key(27).type("yy");

    EXPECT_EQ(start_up_reports_failure(), c.ends);

    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    EXPECT_FALSE(asked_to_create());
    EXPECT_EQ(changed_files(), std::set<std::string>{});
    // Five keys are queued and the message takes three of them, up to its ESC. If start-up ends
    // there, two are left; if it goes on, the title takes one more and one is left.
    if (c.ends) {
      EXPECT_EQ(keys.keys_left(), 2u) << "the title's key was waited for";
      EXPECT_EQ(open_handles(), std::set<std::string>{});
    } else {
      EXPECT_EQ(keys.keys_left(), 1u);
      // Only the failed index may be closed; the ten other files must be open for the program to
      // go on.
      std::set<std::string> others(std::begin(kAllFiles), std::end(kAllFiles));
      others.erase(c.name);
      EXPECT_EQ(open_handles(), others);
    }
    // The faults go first, then the handles and windows, so that the next round counts its opens
    // from a program that holds nothing.
    clear_file_faults();
    close_all_files();
    window_stack_reset();
  }
}

TEST_F(StoreOnDisk, ASetupRecordThatCannotBeReadIsKept) {
  fail_file_op(FileOp::read, 1);  // the first read of start-up is the setup record
  // The message takes the first y and its ESC. The last y must stay, since neither a creation
  // question nor the title may follow.
  keys.type("y").key(27).type("y");

  EXPECT_TRUE(start_up_reports_failure());

  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Setup File Access Error - See ZAM User's Manual"));
  EXPECT_FALSE(asked_to_create());
  EXPECT_EQ(keys.keys_left(), 1u);
  EXPECT_EQ(changed_files(), std::set<std::string>{});
  EXPECT_EQ(open_handles(), std::set<std::string>{});
}

TEST_F(StoreOnDisk, AFailedReopenAfterTheRepairProgramEndsTheStoreProgram) {
  // A folder where the tapes should be: opening it fails, and not because it is missing.
  while_repair_runs = [] {
    fs::remove("tapes");
    fs::create_directory("tapes");
  };
  // With "tapes" out of the snapshot and a folder skipped by all_files(), changed_files() can
  // still demand that the other ten files are untouched.
  before.erase("tapes");  // no longer a regular file
  // The blank passes the title, F runs the repair program from the main menu, and the y must be
  // ignored by the error message, which waits for ESC.
  keys.type(" ").key('F').type("y").key(27);
  // The first opening must succeed: the folder is swapped only while the repair program runs, so
  // it is the reopening that fails.
  ASSERT_TRUE(show_title_and_initialize());

  EXPECT_NO_THROW(main_menu_loop());

  EXPECT_EQ(repair_runs, 1);
  EXPECT_TRUE(was_shown_at(7, 11, "ERROR: Videotape File Access Error - See ZAM User's Manual"));
  EXPECT_FALSE(asked_to_create());
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(fs::is_directory("tapes"));
  EXPECT_EQ(changed_files(), std::set<std::string>{});
  EXPECT_EQ(open_handles(), std::set<std::string>{});
}

// The data files that are in the folder.
std::set<std::string> files_here() {
  // Existence alone counts here, so empty files are included, as several are in a new store.
  std::set<std::string> here;
  for (const char* name : kAllFiles)
    if (fs::exists(name)) here.insert(name);
  return here;
}

std::set<std::string> all_files_but(std::set<std::string> left_out) {
  std::set<std::string> files;
  for (const char* name : kAllFiles)
    if (!left_out.contains(name)) files.insert(name);
  return files;
}

// Every open, write and flush of the start-up that creates a store in an empty
// folder, failing in turn: each is told, the opening stops where a database could
// not be made (the program going on) or ends where a file that is there cannot be
// opened, and no file is made after a stop. Yes is answered to both questions.
TEST_F(StartUp, EveryFailureWhileCreatingTheStoreIsTold) {
  // Being a std::string, it lets the key scripts be joined with +, which two literals alone would
  // not allow.
  const std::string esc = "\x1b";
  const std::set<std::string> made_first = {"cust", "rental", "hist"};
  const std::set<std::string> made_to_stars = {"cust", "rental", "hist", "tapes", "star"};
  // `nth` counts operations of the kind `op` from the beginning of start-up. `keys` must be used
  // up exactly, and `files` are the names left in the folder afterwards. `messages` holds more
  // than one text where the failure is told twice.
  struct Case {
    FileOp op;
    int nth;
    std::string keys;
    std::vector<const char*> messages;
    bool ends;
    std::set<std::string> files;
  };
  // The keys follow from the failure. Where start-up goes on, a blank for the title ends the
  // script; where it ends, there is none. Open 4 is the longest trace: y creates the customer
  // files, "hist" fails and ESC closes its message, y answers the history question and makes it
  // after all, y creates the tapes, and the blank passes the title. A new open anywhere in
  // start-up shifts the later numbers.
  const Case cases[] = {
      // Opens: 1 finds no "cust", 2 to 4 create "cust", "rental" and "hist", 5 opens "hist".
      {FileOp::open, 2, "y" + esc + " ", {"ERROR: Customer File Access Error - See ZAM User's Manual"}, false, {}},
      {FileOp::open, 3, "y" + esc + " ", {"ERROR: Customer Rental File Access Error - See ZAM User's Manual"}, false,
       {"cust"}},
      // Without "hist" its own question comes, and the second try makes it.
      {FileOp::open, 4, "y" + esc + "yy ", {"History File Error,<ESC> to continue "}, false, all_files_but({})},
      {FileOp::open, 5, "y" + esc, {"History File Error,<ESC> to continue "}, true, made_first},
      // 6 finds no "tapes", 7 and 8 create "tapes" and "star", 9 opens "star".
      {FileOp::open, 7, "yy" + esc + " ", {"ERROR: Videotape File Access Error - See ZAM User's Manual"}, false,
       made_first},
      {FileOp::open, 8, "yy" + esc + " ", {"ERROR: Star File Access Error - See ZAM User's Manual"}, false,
       {"cust", "rental", "hist", "tapes"}},
      {FileOp::open, 9, "yy" + esc, {"ERROR: Star File Access Error - See ZAM User's Manual"}, true, made_to_stars},
      // 10 finds no "setup", 11 creates it; 12 and 13 the same for "tally"; 14 opens "rental".
      {FileOp::open, 11, "yy" + esc + " ", {"ERROR: Setup File Access Error - See ZAM User's Manual"}, false,
       all_files_but({"setup"})},
      {FileOp::open, 13, "yy" + esc + " ", {"ERROR: Daily Tally File Access Error - See ZAM User's Manual"}, false,
       all_files_but({"tally"})},
      {FileOp::open, 14, "yy" + esc, {"ERROR: Customer Rental File Access Error - See ZAM User's Manual"}, true,
       {"cust", "rental", "hist", "tapes", "star", "setup", "tally"}},
      // 15 to 22: each index file is looked for, then created.
      {FileOp::open, 16, "yy" + esc + " ", {"Cust Index file error, <ESC> to continue"}, false,
       all_files_but({"cust.index"})},
      {FileOp::open, 18, "yy" + esc + " ", {"Video Index file error, <ESC> to continue"}, false,
       all_files_but({"video.index"})},
      {FileOp::open, 20, "yy" + esc + " ", {"Alpha Index file error, <ESC> to continue"}, false,
       all_files_but({"alpha.ind"})},
      {FileOp::open, 22, "yy" + esc + " ", {"Star Index file error, <ESC> to continue"}, false,
       all_files_but({"star.index"})},
      // Writes and flushes: the setup record, the first tally record, the 26 letters.
      {FileOp::write, 1, "yy" + esc + " ", {" Setup file write error, <ESC> to continue "}, false, all_files_but({})},
      {FileOp::flush, 1, "yy" + esc + " ", {" Setup file write error, <ESC> to continue "}, false, all_files_but({})},
      {FileOp::write, 2, "yy" + esc + " ", {"Tally file problem,<ESC> to go back"}, false,
       {"cust", "rental", "hist", "tapes", "star", "setup", "tally"}},
      {FileOp::flush, 2, "yy" + esc + " ", {"Tally file problem,<ESC> to go back"}, false,
       {"cust", "rental", "hist", "tapes", "star", "setup", "tally"}},
      {FileOp::write, 3, "yy" + esc + esc + " ",
       {" Alpha index file open error, <ESC> and sort the database", "Alpha Index File error, <ESC> to continue"}, false,
       all_files_but({})},
      {FileOp::flush, 3, "yy" + esc + " ", {"Alpha Index File error, <ESC> to continue"}, false, all_files_but({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.nth));
    // The handles are closed and the windows dropped before the files are removed, so that each
    // case begins in an empty folder with nothing open from the case before.
    close_all_files();
    window_stack_reset();
    for (const char* name : kAllFiles) fs::remove(name);
    keys = HeadlessBackend();
    keys.type(c.keys);
    // Armed last, so that nothing in the clearing up above can use up the failure.
    fail_file_op(c.op, c.nth);

    bool started = true;
    EXPECT_NO_THROW(started = show_title_and_initialize());
    clear_file_faults();

    EXPECT_EQ(started, !c.ends);
    for (const char* message : c.messages) EXPECT_TRUE(was_shown_at(7, 11, message)) << message;
    // Zero catches a prompt that did not come; one too many would run out of keys and throw.
    EXPECT_EQ(keys.keys_left(), 0u);
    close_all_files();
    EXPECT_EQ(files_here(), c.files);
  }
}

// The history made for the customers already there fails at its writes or its
// flush: told, and the program goes on.
TEST_F(StartUp, AHistoryThatCannotBeMadeForTheCustomersIsTold) {
  // Two customers make start-up write history records, so there is something to fail; with an
  // empty "cust" the new history would be empty too.
  start_store();
  close_all_files();
  write_records("cust", std::vector<CUST_STRUCT>(2));
  for (FileOp op : {FileOp::write, FileOp::flush}) {
    SCOPED_TRACE(static_cast<int>(op));
    // The round before has already created "hist", and the question comes only while it is
    // missing.
    fs::remove("hist");
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type("y").key(27).type(" ");
    fail_file_op(op, 1);
    EXPECT_TRUE(show_title_and_initialize());
    clear_file_faults();
    EXPECT_TRUE(was_shown_at(7, 11, " Hist file write error, <ESC> to go back"));
    EXPECT_EQ(keys.keys_left(), 0u);
    close_all_files();
  }
}

// The lock taken again after the repair program fails, held by another copy or failing
// itself: the program ends opening and writing nothing, and says which it was.
TEST_F(StoreOnDisk, ALockThatFailsAfterTheRepairProgramEndsTheStoreProgram) {
  const char* const other_copy_message = "Another copy of zam now uses this folder, <ESC> to end ";
  const char* const failed_lock_message = "Cannot lock this folder's data files, <ESC> to end ";
  // Each case also names the message that must not appear, so the two causes cannot be mixed up.
  struct Case {
    const char* name;
    bool other_copy_holds_it;
    const char* message;
    const char* not_message;
  };
  const Case cases[] = {
      {"another copy", true, other_copy_message, failed_lock_message},
      {"the lock fails", false, failed_lock_message, other_copy_message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    window_stack_reset();
    keys = HeadlessBackend();
    repair_runs = 0;
    int other_copy = -1;
    // The hook runs between the release of the lock and the attempt to take it again. It captures
    // by reference, so it may be used only within this round, while `c` and `other_copy` live.
    while_repair_runs = [&] {
      if (c.other_copy_holds_it) {
        // flock() locks belong to the open file description, so this second open conflicts with
        // the program's own just as another process would. LOCK_NB makes the call return at once,
        // and its success shows that the program had let go of the lock.
        other_copy = ::open(".zam.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(other_copy, 0);
        ASSERT_EQ(::flock(other_copy, LOCK_EX | LOCK_NB), 0);
      } else {
        // Arming the failure here and not before start-up leaves the first lock alone and hits the
        // one taken after the repair.
        fail_file_op(FileOp::lock, 1);
      }
    };
    keys.type(" ").key('F').key(27);
    ASSERT_TRUE(show_title_and_initialize());

    EXPECT_NO_THROW(main_menu_loop());
    clear_file_faults();
    // Closing the descriptor gives up the lock, without which the next case could not start.
    if (other_copy >= 0) ::close(other_copy);

    EXPECT_EQ(repair_runs, 1);
    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    EXPECT_FALSE(ever_shown(keys, c.not_message));
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(changed_files(), std::set<std::string>{});
    EXPECT_EQ(open_handles(), std::set<std::string>{});
  }
}

// One key is queued, for the title. A question on the second start would take it and leave the
// title without one.
TEST_F(StartUp, AnExistingStoreOpensWithoutQuestions) {
  start_store();
  close_all_files();
  auto before = file_bytes("setup");
  keys.type(" ");
  show_title_and_initialize();
  EXPECT_EQ(beeps(), 2);  // only the first start's two questions
  EXPECT_EQ(file_bytes("setup"), before);
}

// An extended key arrives as two codes. If the title took just the first, the scan code would be
// left for the main menu, where it reads as a command letter or arrow.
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
    // Drops any half of an extended key still pending, so that one case cannot pass its leftover
    // on to the next.
    keyboard_reset();
    const int bells_before = beeps();
    keys.extended(scan);
    show_title_and_initialize();
    EXPECT_EQ(widx(), 1);
    // No keys are left by now, so a true result without a new beep means the menu had nothing to
    // act on.
    EXPECT_TRUE(run_main_menu()) << "a command was opened";
    EXPECT_EQ(beeps(), bells_before) << "the main menu took a key";
  }
}

// The order matters: the variable must be set and loaded before the store is created, because the
// spacing is written into the setup record at that moment.
TEST_F(StartUp, LabelSpacingOfANewSetupComesFromTheSetting) {
  setenv("ZAM_LABEL_SPACING", "3", 1);
  load_settings();
  start_store();
  unsetenv("ZAM_LABEL_SPACING");
  EXPECT_EQ(+read_records<SETUP_STRUCT>("setup")[0].label_spacing, 3);
}

class OwnerPassword : public StoreTest {
 protected:
  // The variable is removed after the base class has set up, and the settings are loaded again, so
  // a new setup record has to ask the owner. Tests that want a preset password set it themselves.
  void SetUp() override {
    StoreTest::SetUp();
    unsetenv("ZAM_INITIAL_PASSWORD");
    load_settings();
  }
};

// The owner's entry comes after the two creation questions and before the title's key. It is typed
// in lower case and stored in upper case.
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
  // Key 8 is backspace: q, z, back, j, 7 leaves QJ7. The entry shows two marks after z and three
  // after 7, and the blanks in the expected texts show that no further mark follows.
  keys.type("yy").type("qz").key(8).type("j7").key(13).type(" ");
  show_title_and_initialize();
  EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "XX  "));
  EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "XXX "));
  // Both cases are searched, since the entry is upper-cased on its way to the record. A lone Q
  // might occur elsewhere on the screen, so it is looked for right behind the prompt.
  for (const char* typed : {"QZ", "qz", "QJ7", "qj7", "Password: Q", "Password: q"})
    EXPECT_FALSE(ever_shown(keys, typed)) << typed;
  EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "QJ7");
}

TEST_F(OwnerPassword, WhatTheCounterCouldNotTypeBackIsRefused) {
  // Each entry types one bad password into the backend, with the Enter or ESC that ends it. The
  // blank, the control key and the arrow sit among good characters, to show that they spoil the
  // whole entry and are not just skipped.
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
    // Called directly, it needs no answers to creation questions and no title key. It asks again
    // in each round although the round before left a setup file.
    setup_init();
    EXPECT_TRUE(was_shown_at(kOwnerEntryX, kOwnerEntryY, "1 to 7 characters, no blanks"));
    EXPECT_EQ(beeps(), bells_before + 1);
    // Exactly OK shows that the refused characters were thrown away and did not run into the
    // second entry.
    EXPECT_STREQ(read_records<SETUP_STRUCT>("setup")[0].password, "OK");
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
  }
}

TEST_F(OwnerPassword, AnUnusableSettingIsSaidOnTheScreenWhereTheOwnerChooses) {
  const std::string notice = "ZAM_INITIAL_PASSWORD is not a valid password";
  // In order: empty, eight characters, a blank, a tab, two bytes outside ASCII, and a control
  // character. Each would be impossible to type back at the password prompt or is outside 1 to 7
  // characters.
  const char* const unusable[] = {"", "TOOLONG8", "two wd", "tab\tx", "p\xC3\xA4ss", "\x01"};
  for (const char* value : unusable) {
    SCOPED_TRACE(std::string("ZAM_INITIAL_PASSWORD=") + value);
    // Declared inside the loop, it is undone at the end of each round, so after the loop the
    // variable is unset again, as SetUp() left it.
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

// The same fallback through a full start-up: yy creates the store, then the owner's entry is asked
// for and replaces the setting, which is too long and has blanks.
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

// The values cover the shortest length, 1, the longest, 7, and punctuation. Letters are stored in
// upper case, while digits and signs stay as they are.
TEST_F(OwnerPassword, AUsableSettingIsWrittenWithoutAsking) {
  for (const char* value : {"a", "1234567", "OWN!#~"}) {
    SCOPED_TRACE(value);
    ScopedSetting setting("ZAM_INITIAL_PASSWORD", value);
    close_all_files();
    keys.frames.clear();
    setup_init();  // no keys: a question would end the script
    std::string upper = value;
    // toupper() is defined only for EOF and values an unsigned char can hold, hence the inner
    // cast.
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
  // The spacing cases sit at the edges: 32767 is the last good value and 32768 the first bad one.
  // 65539 is 65536 + 3, so a number cut to 16 bits would pass as 3, and the twenty nines exceed
  // even 64 bits. An empty value is accepted like an absent one.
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
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(settings().problems.empty()) << settings().problems.front();
    } else {
      // The list covers all the settings together, so exactly one entry also means that no other
      // variable was complained about.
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
  // True means that something was told. The lines come in the order spacing, then sound.
  EXPECT_TRUE(report_bad_settings("zam", out));
  // A stream open for update must be repositioned between writing and reading, and the reading has
  // to begin at the first line.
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
  // An empty password is kept apart from an absent one, and it does not count as a bad setting:
  // report_bad_settings() stays silent, and the owner is asked on the screen later.
  EXPECT_EQ(settings().initial_password, std::optional<std::string>(""));  // set, though unusable
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(report_bad_settings("zam", out));
  // A position of zero in the fresh file shows that not even an empty line was written.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
