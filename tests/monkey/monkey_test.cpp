// The monkey on both programs, the monkey's own detection of faults, and the key
// sequences it found, replayed. MONKEY_KEYS and MONKEY_SEED choose a longer run
// (`make monkey KEYS=200000 SEED=7`); MONKEY_SEED empty takes a fresh seed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/monkey/monkey.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDefaultKeys = 10000;
const std::vector<uint32_t> kDefaultSeeds = {1, 2, 3};
constexpr int kShrinkRuns = 1000;
constexpr std::chrono::seconds kShrinkTime{180};

struct MonkeyPlan {
  std::vector<uint32_t> seeds;
  size_t keys;
};

MonkeyPlan monkey_plan() {
  const char* keys = std::getenv("MONKEY_KEYS");
  const char* seed = std::getenv("MONKEY_SEED");
  if (keys == nullptr && seed == nullptr) return {kDefaultSeeds, kDefaultKeys};
  MonkeyPlan plan{{}, keys != nullptr && *keys != '\0' ? std::stoul(keys) : kDefaultKeys};
  if (seed != nullptr && *seed != '\0') {
    plan.seeds.push_back(static_cast<uint32_t>(std::stoul(seed)));
  } else {
    plan.seeds.push_back(std::random_device{}());
    std::printf("monkey: a fresh seed, %u (MONKEY_SEED=%u runs it again)\n", plan.seeds[0], plan.seeds[0]);
  }
  return plan;
}

class Monkey : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (const char* password = std::getenv("ZAM_INITIAL_PASSWORD")) store.password = password;
    fixture = dir / "fixture";
    write_monkey_store(fixture, store, 1);
    // The main loop syncs the files after every command: in memory, where the machine
    // has a folder for it, that costs nothing.
    fs::path memory = "/dev/shm";
    work = (fs::is_directory(memory) && access(memory.c_str(), W_OK) == 0 ? memory : dir) /
           ("zam-monkey-" + std::to_string(getpid()));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    StoreTest::TearDown();
  }

  MonkeyResult run(MonkeyProgram program, const KeySequence& sequence) {
    return run_monkey(program, sequence, fixture, work, keys);
  }

  // Runs the monkey with each seed of the plan; a failure is shrunk and told with its
  // seed and the keys to replay it.
  void run_plan(MonkeyProgram program) {
    MonkeyPlan plan = monkey_plan();
    for (uint32_t seed : plan.seeds) {
      KeySequence sequence = random_keys(program, seed, plan.keys, store);
      MonkeyResult result = run(program, sequence);
      std::printf("monkey: %s, seed %u: %zu keys, %d starts, %d commands checked, %d after raw editing\n",
                  program_name(program), seed, count_keys(sequence), result.starts, result.commands_checked,
                  result.commands_unchecked);
      std::string windows;
      for (const std::string& w : result.windows) windows += " \"" + w + "\"";
      std::printf("  windows shown:%s\n", windows.c_str());
      if (result.failed) report(program, seed, sequence, result);
      reached.insert(result.windows.begin(), result.windows.end());
    }
  }

  void report(MonkeyProgram program, uint32_t seed, const KeySequence& sequence, const MonkeyResult& result) {
    int runs = 0;
    KeySequence shrunk = shrink_keys(program, sequence, result.kind, fixture, work, keys, kShrinkRuns, kShrinkTime, runs);
    // Once more in the open, so that a sanitizer's report of the short run shows.
    MonkeyResult again = run(program, shrunk);
    ADD_FAILURE() << "monkey: " << program_name(program) << ", seed " << seed << ", " << count_keys(sequence)
                  << " keys: " << result.failure << "\n  shrunk to " << count_keys(shrunk) << " keys in " << runs
                  << " runs; to replay:\n    EXPECT_TRUE(replays_soundly(MonkeyProgram::"
                  << (program == MonkeyProgram::store ? "store" : "repair") << ", \"" << format_keys(shrunk)
                  << "\"));\n  the short run: " << again.failure;
  }

  ::testing::AssertionResult replays_soundly(MonkeyProgram program, std::string_view sequence) {
    MonkeyResult result = run(program, parse_keys(sequence));
    if (!result.failed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.failure;
  }

  // The default seeds take the monkey into every command; another seed may lock the
  // owner out for good by changing the password.
  template <size_t N>
  void expect_reached(const char* const (&windows)[N]) {
    if (std::getenv("MONKEY_SEED") != nullptr || std::getenv("MONKEY_KEYS") != nullptr) return;
    for (const char* title : windows) EXPECT_EQ(reached.count(title), 1u) << "never reached:" << title;
  }

  MonkeyStore store;
  fs::path fixture, work;
  std::set<std::string> reached;
};

// The windows of every command of the store program's menus.
const char* const kStoreCommandWindows[] = {
    " Videotape Library ",   " Customer Library ",  " Add Videotapes ",   " Delete A Videotape ",
    " Videotape Status ",    " List Overdue Videotapes ", " Search Menu ", " Add Customers ",
    " Delete a Customer ",   " Customer Status ",   " Hist Menu ",        " RENT TAPES ",
    " RETURN TAPES ",        " Business Functions ", " Setup Information ", " Daily Tally Information ",
    " Video Print ",         " Print Submenu ",     " Change Membership ", " INVENTORY ",
    " PRINT LETTERS ",       " PRINT LABELS ",      " SORT MENU ",        " EXIT ",
    " Reset Tapes ",         " Reset Cust ",        " change record",
};
const char* const kRepairCommandWindows[] = {
    " FIX CUSTOMERS ", " FIX VIDEOTAPES ", " Change fees ", " FIX RENTAL ", " FIX ALL ", " LOAD BACKUP FILES ",
};

TEST_F(Monkey, StoreProgram) {
  run_plan(MonkeyProgram::store);
  expect_reached(kStoreCommandWindows);
}

TEST_F(Monkey, RepairProgram) {
  run_plan(MonkeyProgram::repair);
  expect_reached(kRepairCommandWindows);
}

// A first start: the monkey answers the questions to create the files, and when it
// declines, the program runs on with some files never opened.
TEST_F(Monkey, StoreProgramInAnEmptyFolder) {
  fs::remove_all(fixture);
  fs::create_directories(fixture);
  run_plan(MonkeyProgram::store);
}

TEST(MonkeyKeys, EveryKeyReadsBackAsWritten) {
  KeySequence keys = random_keys(MonkeyProgram::store, 5, 3000, MonkeyStore{});
  for (int k = 1; k <= 255; ++k) keys.push_back(Stroke{{k}, false});
  for (int scan = 1; scan <= 255; ++scan) keys.push_back(Stroke{{kExtendedKey | scan}, false});
  keys.push_back(Stroke{{}, true});
  std::string text = format_keys(keys);
  KeySequence back = parse_keys(text);
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(back[i].keys, keys[i].keys) << "stroke " << i;
    EXPECT_EQ(back[i].next_day, keys[i].next_day) << "stroke " << i;
  }
  // Pasted into a C++ string as it is.
  EXPECT_EQ(text.find_first_of("\"\\"), std::string::npos);
  EXPECT_EQ(format_keys(parse_keys("V{Enter}[ab{Esc}{Up}]{^D}{#200}{Day}")), "V{Enter}[ab{Esc}{Up}]{^D}{#200}{Day}");
  for (const char* bad : {"{Enter", "[ab", "a]", "{Nokey}", "[a[b]]", "[{Day}]", "\"", "{#0}", "{#256}"})
    EXPECT_THROW(parse_keys(bad), std::invalid_argument) << bad;
}

TEST(MonkeyKeys, TheSameSeedGivesTheSameKeys) {
  for (MonkeyProgram program : {MonkeyProgram::store, MonkeyProgram::repair}) {
    std::string first = format_keys(random_keys(program, 11, 500, MonkeyStore{}));
    EXPECT_EQ(format_keys(random_keys(program, 11, 500, MonkeyStore{})), first);
    EXPECT_NE(format_keys(random_keys(program, 12, 500, MonkeyStore{})), first);
  }
}

// The monkey's own detection, on faults planted where the store program runs the
// repair program (key F): each is found, told with its kind, and shrunk to the title
// key and F.
TEST_F(Monkey, FindsAndShrinksPlantedFaults) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    const char* kind;
    const char* failure;  // how the failure's text begins
  };
  const std::vector<Case> cases = {
      {"waits for ever", [] { for (;;) delay(10); }, "hang",
       "hang: the program polls and waits without reading a key (2000 times in a row)"},
      {"dies", [] { std::abort(); }, "crash", "crash: the program died of signal 6 (Aborted)"},
      {"leaves a tape out to nobody",
       [] {
         VIDEO_STRUCT tape{};
         std::FILE* fp = std::fopen("tapes", "r+b");
         if (fp == nullptr || std::fread(&tape, sizeof tape, 1, fp) != 1) std::abort();
         tape.status = kRented;
         tape.cust_number = 0;
         std::rewind(fp);
         std::fwrite(&tape, sizeof tape, 1, fp);
         std::fclose(fp);
       },
       "store", "the store is not sound after a command:\n  tape 1 is out to customer 0, who is no active customer\n"},
      {"leaves half a customer record",
       [] {
         std::FILE* fp = std::fopen("cust", "ab");
         if (fp == nullptr || std::fwrite("HALF", 4, 1, fp) != 1) std::abort();
         std::fclose(fp);
       },
       "store", "the store is not sound after a command:\n  \"cust\" holds 4364 bytes, no whole number of 109-byte records\n"},
      {"waits for a key under nine windows",
       [] {
         for (int i = 0; i < 9; ++i) put_window1(1, 7, 5, 5, 30, 10, " ONE TOO MANY ", "");
         getch();
       },
       "windows", "9 windows are open, more than the window stack's 8\n"},
      {"draws where no window restores it",
       [] {
         gotoxy(1, kScreenRows);
         putch('!');
       },
       "screen", "back at the menu, the screen differs from the menu's first showing at column 1, row 25;"},
  };
  const KeySequence sequence = parse_keys("{Enter}VA{Esc}{Esc}C{Esc}xF{Esc}V{Esc}{Esc}N");
  for (const Case& c : cases) {
    while_repair_runs = c.fault;
    MonkeyResult result = run(MonkeyProgram::store, sequence);
    EXPECT_TRUE(result.failed) << c.what;
    EXPECT_EQ(result.kind, c.kind) << c.what << ": " << result.failure;
    EXPECT_EQ(result.failure.substr(0, std::strlen(c.failure)), c.failure) << c.what;
    int runs = 0;
    KeySequence shrunk = shrink_keys(MonkeyProgram::store, sequence, c.kind, fixture, work, keys, 100, kShrinkTime, runs);
    // Any key closes the title window; then F.
    ASSERT_EQ(shrunk.size(), 2u) << c.what << ": " << format_keys(shrunk);
    EXPECT_EQ(shrunk[1].keys, std::vector<int>{'F'}) << c.what;
  }
}

// A program that loops without ever waiting is stopped by the clock.
TEST_F(Monkey, FindsALoopThatNeverWaits) {
  while_repair_runs = [] {
    for (volatile bool spinning = true; spinning;) {
    }
  };
  MonkeyOptions options;
  options.hang_seconds = 1;
  MonkeyResult result = run_monkey(MonkeyProgram::store, parse_keys("{Enter}F"), fixture, work, keys, options);
  EXPECT_EQ(result.kind, "hang") << result.failure;
  EXPECT_NE(result.failure.find("hang: the program read no key for 1 s"), std::string::npos) << result.failure;
}

// Resetting every tape leaves the chains naming tapes in store: the owner's doing, not
// checked against the store. The next start puts the store back, and checks resume.
TEST_F(Monkey, TheOwnersRawEditingIsPassedOverAndUndoneAtTheNextStart) {
  MonkeyResult result = run(MonkeyProgram::store, parse_keys("{Enter}{^D}OWNER{Enter}Y{Enter}x{Esc}y{Enter}x"));
  EXPECT_FALSE(result.failed) << result.failure;
  EXPECT_EQ(result.starts, 2);
  // Unsound after the reset and after X; sound at both returns of the second start.
  EXPECT_EQ(result.commands_unchecked, 2);
  EXPECT_EQ(result.commands_checked, 3);
}

// Commands that keep the store sound pass every check of the monkey.
TEST_F(Monkey, ASoundSessionPasses) {
  EXPECT_TRUE(replays_soundly(MonkeyProgram::store, "{Enter}VA{Esc}{Esc}C{Esc}x{Esc}n"));
  EXPECT_TRUE(replays_soundly(MonkeyProgram::repair, "{Down}{Down}{Down}{Enter}{Up}{Enter}"));
}

}  // namespace
