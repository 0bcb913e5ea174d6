// A day at the counter through the real store program, cut short by SIGKILL at a
// random moment; the store program is started again and FIX EVERYTHING run through it.
// Every command that had ended before the kill (the screen was back at the main menu)
// must have left its records in the files, and the store must be sound.
//
// Each seed picks the command the kill falls in, the key after which it comes, and a
// delay of up to 20 milliseconds. ZAM_CRASH_RUNS=n runs seeds 1 to n instead of the few
// of the default run; `make crash RUNS=200` shares them out over parallel runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/record_fields.h"
#include "common/records.h"
#include "common/video_types.h"
#include "platform/clock.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

constexpr const char* kPassword = "OWNER";

// One key batch of a command and the text the screen shows once the program has
// taken it and waits again.
struct Move {
  std::string keys;
  std::string then_shown;
};

// What an ended command leaves in the files.
struct DayRecords {
  std::map<uint16_t, std::string> customers;  // number: last name
  std::map<uint16_t, std::string> tapes;      // number: title
  std::map<uint16_t, uint16_t> out_to;        // tape: customer, 0 when back in store
  int rented = 0, returned = 0;               // tapes, as the day record counts them
};

struct Command {
  const char* what;
  std::vector<Move> moves;  // from the main menu; the last one leads back to it
  void (*ended)(DayRecords&);
};

// The fixture: six tapes, three customers, PATEL with DEEWAR out since yesterday.
constexpr uint16_t kSmith = 1, kPatel = 2, kBrown = 4, kGreen = 5;
constexpr uint16_t kRocky = 1, kSholay = 2, kDeewar = 3, kDon = 4, kCasablanca = 7;

std::vector<Move> add_customer(const char* last_name, const char* first_name) {
  return {{"c", "(A) Add a Customer"},
          {"a", "1. Enter Customer's Last Name: "},
          {std::string(last_name) + "\r", "2. Enter Customer's First Name: "},
          {std::string(first_name) + "\r", "3. Enter Street Address(#,Name): "},
          {"1 high street\r", "4. Enter Town,State and Zip: "},
          {"leeds\r", "5. Enter Phone Number: "},
          {"555-0100\r", "Is ABOBE information correct? (Y/N): "},
          {"y", "1. Enter Customer's Last Name: "},
          {std::string(kEsc), "(A) Add a Customer"},
          {std::string(kEsc), ""}};
}

std::vector<Move> rent(uint16_t customer, const std::vector<uint16_t>& tapes) {
  std::vector<Move> moves{{"r", "Enter Customer Number : "}};
  moves.push_back({std::to_string(customer) + "\r", "1. Enter Videotape Number : "});
  for (size_t i = 0; i < tapes.size(); ++i)
    moves.push_back({std::to_string(tapes[i]) + "\r", std::to_string(i + 2) + ". Enter Videotape Number : "});
  moves.push_back({"\r", "Is ABOVE information CORRECT? (Y/N)"});
  moves.push_back({"y", "Press 'Y' for PAID or 'N' for not paid..(Y/N)"});
  moves.push_back({"y", ""});
  return moves;
}

std::vector<Move> take_back(const std::vector<uint16_t>& tapes) {
  std::vector<Move> moves{{"t", "1. Enter Tape Number : "}};
  for (size_t i = 0; i < tapes.size(); ++i)
    moves.push_back({std::to_string(tapes[i]) + "\r", std::to_string(i + 2) + ". Enter Tape Number : "});
  moves.push_back({"\r", "Is ABOVE information CORRECT? (Y/N)"});
  moves.push_back({"y", ""});
  return moves;
}

const std::vector<Command>& day() {
  static const std::vector<Command> commands = {
      {"add customer BROWN", add_customer("brown", "james"), [](DayRecords& r) { r.customers[kBrown] = "BROWN"; }},
      {"add customer GREEN", add_customer("green", "jane"), [](DayRecords& r) { r.customers[kGreen] = "GREEN"; }},
      {"add two copies of CASABLANCA",
       {{"v", "(A) Add a Videotape"},
        {"a", "1. Enter movie name: "},
        {"casablanca\r", "2. Enter Starring #1: "},
        {"bogart\r", "3. Enter Starring #2: "},
        {"bergman\r", "4. Enter Starring #3: "},
        {"rains\r", "5. Select VIDEO TYPE and <Enter>: "},
        {"3\r", "6. Select movie category and <Enter>: "},
        {"a\r", "7. Enter the rental fee: "},
        {"2.50\r", " How many tapes of same title: "},
        {"2\r", "Is ABOVE information correct? (Y/N): "},
        {"y", "1. Enter movie name: "},
        {std::string(kEsc), "(A) Add a Videotape"},
        {std::string(kEsc), ""}},
       [](DayRecords& r) {
         for (uint16_t copy : {kCasablanca, static_cast<uint16_t>(kCasablanca + 1)}) {
           r.tapes[copy] = "CASABLANCA";
           r.out_to[copy] = 0;
         }
       }},
      {"BROWN rents CASABLANCA and ROCKY", rent(kBrown, {kCasablanca, kRocky}),
       [](DayRecords& r) {
         r.out_to[kCasablanca] = r.out_to[kRocky] = kBrown;
         r.rented += 2;
       }},
      {"GREEN rents the second CASABLANCA", rent(kGreen, {kCasablanca + 1}),
       [](DayRecords& r) {
         r.out_to[kCasablanca + 1] = kGreen;
         r.rented += 1;
       }},
      {"DEEWAR comes back", take_back({kDeewar}),
       [](DayRecords& r) {
         r.out_to[kDeewar] = 0;
         r.returned += 1;
       }},
      {"the owner reads the tally",
       {{"b", "Enter Password : "},
        {std::string(kPassword) + "\r", "(D) Daily Tally Information"},
        {"d", "DATE       VIDEOTAPES"},
        {std::string(kEsc), "(D) Daily Tally Information"},
        {std::string(kEsc), ""}},
       [](DayRecords&) {}},
      {"SMITH rents SHOLAY and DON", rent(kSmith, {kSholay, kDon}),
       [](DayRecords& r) {
         r.out_to[kSholay] = r.out_to[kDon] = kSmith;
         r.rented += 2;
       }},
      {"ROCKY and the second CASABLANCA come back", take_back({kRocky, kCasablanca + 1}),
       [](DayRecords& r) {
         r.out_to[kRocky] = r.out_to[kCasablanca + 1] = 0;
         r.returned += 2;
       }},
  };
  return commands;
}

// Where the kill falls: in command `command`, some microseconds after the keys of
// move `move` were sent, so that it may land before the program has read them, while
// it writes what they confirmed, or after.
struct KillMoment {
  size_t command, move;
  int delay_us;
};

KillMoment kill_moment(unsigned seed) {
  std::mt19937 random(seed);
  const size_t command = std::uniform_int_distribution<size_t>(0, day().size() - 1)(random);
  const size_t move = std::uniform_int_distribution<size_t>(0, day()[command].moves.size() - 1)(random);
  return {command, move, std::uniform_int_distribution<int>(0, 20000)(random)};
}

std::string describe(const KillMoment& k) {
  return "killed in \"" + std::string(day()[k.command].what) + "\", " + std::to_string(k.delay_us) +
         " us after the keys of move " + std::to_string(k.move + 1);
}

// The store of the day's start, written in `dir`. Its times are today's.
DayRecords write_fixture(const fs::path& dir) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  const int32_t now = static_cast<int32_t>(std::time(nullptr));  // the programs run in UTC
  StoreRecords store;
  for (const char* title : {"ROCKY", "SHOLAY", "DEEWAR", "DON", "GUIDE", "ANAND"}) add_tape_record(store, title, "AMITABH");
  add_customer_record(store, "SMITH", "JOHN");
  add_customer_record(store, "PATEL", "ASHA");
  add_customer_record(store, "JONES", "MARY");
  rent_tape(store, kPatel, kDeewar, now - kSecondsPerDay);
  write_store(store);

  SETUP_STRUCT setup{};
  copy_field(setup.password, kPassword);
  setup.member_period = 7;
  setup.late_fee = 1.0f;
  setup.max_rentals = 10;
  for (int rating = 0; rating < kVideoTypeCount; ++rating) set_allowed_days(setup, rating, 7);
  TALLY_STRUCT today{};
  today.date_time = now;
  std::ofstream("setup", std::ios::binary) << bytes_of(setup);
  std::ofstream("tally", std::ios::binary) << bytes_of(today);
  fs::current_path(previous);

  DayRecords records;
  // The records are packed: their numbers are copied out before a map takes a reference.
  for (const CUST_STRUCT& c : store.customers) records.customers[uint16_t{c.number}] = field_text(c.last_name);
  for (const VIDEO_STRUCT& t : store.tapes) {
    const uint16_t number = t.number;
    records.tapes[number] = field_text(t.name);
    records.out_to[number] = t.status == kInStore ? 0 : t.cust_number;
  }
  return records;
}

class CrashDay : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-crash");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  void start_store_program() {
    session = std::make_unique<TerminalSession>(
        fs::path(ZAM_BINARY_DIR) / "zam", dir,
        std::vector<std::string>{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TZ=UTC", "ZAM_SOUND=off",
                                 "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        true);
  }

  // The title window, a key, and the main menu.
  void pass_the_title() {
    ASSERT_TRUE(session->wait_for_text("Depress any Key to Continue"));
    session->send(" ");
    ASSERT_TRUE(back_at_main_menu());
  }

  // No window covers the main menu's title: the command has ended, and the main loop
  // has saved the files before it drew the menu.
  ::testing::AssertionResult back_at_main_menu() { return session->wait_for_text_at(35, 8, " MAIN MENU "); }

  // Pumps until one of `texts` shows: its index, or -1 after the session's timeout.
  int wait_for_one_of(const std::vector<std::string>& texts) {
    const auto deadline = std::chrono::steady_clock::now() + TerminalSession::kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string screen = session->screen_text();
      for (size_t i = 0; i < texts.size(); ++i)
        if (screen.find(texts[i]) != std::string::npos) return static_cast<int>(i);
      session->pump_for(20);
    }
    return -1;
  }

  // The first `count` moves of `command`, each sent once the screen asks for it.
  void make_moves(const Command& command, size_t count) {
    for (size_t m = 0; m < count; ++m) {
      session->send(command.moves[m].keys);
      if (!command.moves[m].then_shown.empty()) {
        ASSERT_TRUE(session->wait_for_text(command.moves[m].then_shown)) << command.what;
      }
    }
  }

  void run_command(const Command& command) {
    ASSERT_NO_FATAL_FAILURE(make_moves(command, command.moves.size()));
    ASSERT_TRUE(back_at_main_menu()) << command.what;
  }

  // Runs the day up to the kill; answers the records of the commands that ended.
  DayRecords run_day_until(const KillMoment& kill, DayRecords records) {
    for (size_t c = 0; c < kill.command; ++c) {
      run_command(day()[c]);
      if (::testing::Test::HasFatalFailure()) return records;
      day()[c].ended(records);
    }
    const Command& killed = day()[kill.command];
    make_moves(killed, kill.move);
    if (::testing::Test::HasFatalFailure()) return records;
    session->send(killed.moves[kill.move].keys);
    std::this_thread::sleep_for(std::chrono::microseconds(kill.delay_us));
    session->signal(SIGKILL);
    const int status = session->wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    return records;
  }

  // FIX EVERYTHING from the store program's main menu, every question answered as the
  // owner would, every warning acknowledged; then back to the store program and out.
  void fix_everything() {
    session->send("f");
    ASSERT_TRUE(session->wait_for_text("Fixing Menu"));
    std::string choose = "";
    for (int i = 0; i < 4; ++i) choose += kDown;
    session->send(choose + std::string(kEnter));
    const std::vector<std::pair<std::string, std::string>> questions = {
        {" WARNING: Do you REALLY want to do this..? (Y/N) ", "Y\r"},
        {" DO you really want to do this.. ? (Y/N)", "Y\r"},
        {" Enter Last videotape number or <ENTER> for ", "\r"},
        {" Enter Last Customer number or <ENTER> for ", "\r"},
        {" Depress <ENTER> to continue or <ESC> to exit ", "\r"},
        {"< FIX CUSTOMER FILE ", ""},
    };
    for (const auto& [question, answer] : questions) {
      for (;;) {
        const int shown = wait_for_one_of({question, " WARNING "});
        ASSERT_GE(shown, 0) << "waiting for \"" << question << "\":\n" << session->screen_text();
        if (shown == 0) break;
        warnings.push_back(session->text_at(7, 11, 70));
        session->send(kEsc);
        ASSERT_TRUE(session->wait_until_gone(5, 10, "\xe2\x94\x8c"));
      }
      session->send(answer);
    }
    std::string leave = "";
    for (int i = 0; i < 6; ++i) leave += kDown;
    session->send(leave + std::string(kEnter));
    ASSERT_TRUE(back_at_main_menu()) << session->screen_text();
    session->send(kEsc);
    ASSERT_TRUE(session->wait_for_text("Do You Want to EXIT from PROGRAM ? (Y/N) "));
    session->send("y");
    const int status = session->wait_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }

  template <typename T>
  std::vector<T> records_of(const char* name) const {
    std::vector<T> out;
    std::FILE* fp = std::fopen((dir / name).c_str(), "rb");
    if (fp == nullptr) return out;
    T record;
    while (std::fread(&record, sizeof record, 1, fp) == 1) out.push_back(record);
    std::fclose(fp);
    return out;
  }

  // Every record of the ended commands is in the files, and the store is sound. The
  // command the kill fell in may have done any part of its work: what it touches may
  // be as the ended commands left it or as it would have left it (`or_killed`).
  void expect_day_kept(const DayRecords& ended, const DayRecords& or_killed) {
    const auto customers = records_of<CUST_STRUCT>("cust");
    for (const auto& [number, name] : ended.customers) {
      ASSERT_LE(number, customers.size()) << "customer " << number << " " << name << " is lost";
      EXPECT_EQ(field_text(customers[number - 1u].last_name), name) << "customer " << number;
      EXPECT_EQ(+customers[number - 1u].status, kCustActive) << "customer " << number;
    }
    const auto tapes = records_of<VIDEO_STRUCT>("tapes");
    const auto stars = records_of<VIDEO2_STRUCT>("star");
    for (const auto& [number, name] : ended.tapes) {
      ASSERT_LE(number, tapes.size()) << "tape " << number << " " << name << " is lost";
      ASSERT_LE(number, stars.size()) << "the stars of tape " << number << " are lost";
      const VIDEO_STRUCT& tape = tapes[number - 1u];
      EXPECT_EQ(field_text(tape.name), name) << "tape " << number;
      const bool out = tape.status == kRented || tape.status == kLate;
      const uint16_t renter = out ? tape.cust_number : 0;
      if (!out) {
        EXPECT_EQ(+tape.status, kInStore) << "tape " << number;
      }
      EXPECT_TRUE(renter == ended.out_to.at(number) || renter == or_killed.out_to.at(number))
          << "tape " << number << " is out to customer " << renter << ", not to " << ended.out_to.at(number);
    }
    const auto days = records_of<TALLY_STRUCT>("tally");
    ASSERT_EQ(days.size(), 1u);
    // A day that ran past midnight started a new day record on the way.
    if (started_on != today()) {
      expect_sound();
      return;
    }
    EXPECT_GE(+days[0].tapes_rented, ended.rented);
    EXPECT_LE(+days[0].tapes_rented, or_killed.rented);
    EXPECT_GE(+days[0].tapes_returned, ended.returned);
    EXPECT_LE(+days[0].tapes_returned, or_killed.returned);
    expect_sound();
  }

  void expect_sound() const {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_STORE_SOUND();
    fs::current_path(previous);
  }

  static std::time_t today() { return std::time(nullptr) / kSecondsPerDay; }

  void run_seed(unsigned seed) {
    const KillMoment kill = kill_moment(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(kill));
    std::cout << "[ crash    ] seed " << seed << ": " << describe(kill) << "\n";
    started_on = today();
    const DayRecords start = write_fixture(dir);
    start_store_program();
    ASSERT_NO_FATAL_FAILURE(pass_the_title());
    const DayRecords ended = run_day_until(kill, start);
    ASSERT_FALSE(HasFatalFailure());

    start_store_program();
    ASSERT_NO_FATAL_FAILURE(pass_the_title());
    ASSERT_NO_FATAL_FAILURE(fix_everything());
    std::string told;
    for (const std::string& w : warnings) told += "\n  " + w;
    SCOPED_TRACE("the repair warned:" + told);
    DayRecords or_killed = ended;
    day()[kill.command].ended(or_killed);
    expect_day_kept(ended, or_killed);
  }

  fs::path dir;
  std::unique_ptr<TerminalSession> session;
  std::vector<std::string> warnings;
  std::time_t started_on = 0;
};

TEST_P(CrashDay, WhatEndedBeforeTheKillIsKeptAndTheRepairedStoreIsSound) { run_seed(GetParam()); }

unsigned crash_runs() {
  const char* runs = std::getenv("ZAM_CRASH_RUNS");
  const long n = runs != nullptr ? std::atol(runs) : 0;
  return n > 0 ? static_cast<unsigned>(n) : 3;
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashDay, ::testing::Range(1u, crash_runs() + 1));

}  // namespace
