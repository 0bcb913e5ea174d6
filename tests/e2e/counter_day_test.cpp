// The counter's first day, through the real store program on a pseudo-terminal: the
// store is set up in an empty folder, two customers and a title of three copies are
// added, the database is sorted, a customer is found by name and corrected, and the
// program is left. Then every file the day touched is checked byte by byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

// What a terminal sends for PgDn.
constexpr std::string_view kPgDn = "\033[6~";

// Where a window's text area puts its column x, row y (both from 1) on the screen: the
// area starts two columns right of the window's corner and one row below it.

constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kLibraryMenu{5, 5};     // " Videotape Library ", " Customer Library "
constexpr TextArea kCommandWindow{5, 2};   // " Add Customers ", " Add Videotapes ", " Customer Status "
constexpr TextArea kInformation{1, 2};     // the list of names found
constexpr TextArea kSortMenu{10, 19};
constexpr TextArea kExitWindow{18, 18};
constexpr TextArea kBackupWindow{18, 10};
constexpr TextArea kCustomerWarning{10, 18};
constexpr TextArea kTapeWarning{20, 18};

struct Customer {
  // As the clerk types them; the store keeps them upper-cased.
  const char* last_name;
  const char* first_name;
  const char* street;
  const char* town_and_state;
  const char* phone_number;
};

// PATEL is added first but sorts after PARKER: the page of "pat" starts at PATEL, the
// second name the lookup loads, so that PgDn has PARKER to bring in.
const Customer kPatel{"patel", "ravi", "12 high street", "leeds ls1 4ap", "555-0101"};
const Customer kParker{"parker", "ann", "7 mill lane", "york yo1 7hh", "555-0202"};
constexpr const char* kPatelsNewPhone = "555-7788";

class CounterDay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-counter");
    ASSERT_FALSE(dir.empty());
    session = std::make_unique<TerminalSession>(
        fs::path(ZAM_BINARY_DIR) / "zam", dir,
        std::vector<std::string>{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZAM_INITIAL_PASSWORD=OWNER", "ZAM_SOUND=off",
                                 "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        true);
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  ::testing::AssertionResult shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_for_text_at(area.column(x), area.row(y), text);
  }
  ::testing::AssertionResult no_longer_shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_until_gone(area.column(x), area.row(y), text);
  }
  // The library menus cover the main menu's title; it shows again once they close.
  ::testing::AssertionResult back_at_main_menu() { return session->wait_for_text_at(35, 8, " MAIN MENU "); }
  void send(std::string_view keys) { session->send(keys); }
  void type_entry(std::string_view text) {
    send(text);
    send(kEnter);
  }

  std::string file_bytes(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every key the test sends waits for the screen that asks for it.
  void start_new_store();
  void add_customer(const Customer& c, int expected_number);
  void add_title_of_three_copies();
  void sort_database();
  void find_patel_by_name_and_page();
  void correct_patels_phone_number();
  void leave_program();

  fs::path dir;
  std::unique_ptr<TerminalSession> session;
};

void CounterDay::start_new_store() {
  ASSERT_TRUE(session->wait_for_text(" REV 5.1 "));
  ASSERT_TRUE(shows(kCustomerWarning, 1, 1, "WARNING:No customer database found.."));
  ASSERT_TRUE(shows(kCustomerWarning, 1, 2, "Is this start of all customer entries?(Y/N)"));
  send("y");
  // The warning is one character wider than its window: the question covers the last dot.
  ASSERT_TRUE(shows(kTapeWarning, 1, 1, "WARNING:No Videotape database found."));
  ASSERT_TRUE(shows(kTapeWarning, 1, 2, "Is this start of all entries?(Y/N)"));
  send("y");
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
}

void CounterDay::add_customer(const Customer& c, int expected_number) {
  const char* const prompts[] = {"1. Enter Customer's Last Name: ", "2. Enter Customer's First Name: ",
                                 "3. Enter Street Address(#,Name): ", "4. Enter Town,State and Zip: ",
                                 "5. Enter Phone Number: "};
  const char* const values[] = {c.last_name, c.first_name, c.street, c.town_and_state, c.phone_number};
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(shows(kCommandWindow, 1, k + 1, prompts[k]));
    type_entry(values[k]);
  }
  ASSERT_TRUE(shows(kCommandWindow, 1, 7, "Customer ID Number is " + std::to_string(expected_number)));
  ASSERT_TRUE(shows(kCommandWindow, 1, 9, "Is ABOBE information correct? (Y/N): "));
  send("y");
  // Saved: the blank form for the next customer.
  ASSERT_TRUE(no_longer_shows(kCommandWindow, 1, 7, "Customer ID Number is "));
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, "1. Enter Customer's Last Name: "));
}

void CounterDay::add_title_of_three_copies() {
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, "1. Enter movie name: "));
  type_entry("sholay");
  // No reference catalogue in the folder: every field is typed.
  ASSERT_TRUE(shows(kCommandWindow, 1, 2, "2. Enter Starring #1: "));
  type_entry("amitabh");
  ASSERT_TRUE(shows(kCommandWindow, 1, 3, "3. Enter Starring #2: "));
  type_entry("dharmendra");
  ASSERT_TRUE(shows(kCommandWindow, 1, 4, "4. Enter Starring #3: "));
  type_entry("hema");
  ASSERT_TRUE(shows(kCommandWindow, 1, 5, "5. Select VIDEO TYPE and <Enter>: "));
  ASSERT_TRUE(shows(kCommandWindow, 1, 6, "1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj"));
  type_entry("3");
  ASSERT_TRUE(shows(kCommandWindow, 1, 8, "6. Select movie category and <Enter>: "));
  type_entry("c");
  ASSERT_TRUE(shows(kCommandWindow, 1, 12, "7. Enter the rental fee: "));
  type_entry("2.50");
  ASSERT_TRUE(shows(kCommandWindow, 1, 13, " How many tapes of same title: "));
  type_entry("3");
  ASSERT_TRUE(shows(kCommandWindow, 1, 13, "Assigned Number(s): 1 2 3 "));
  ASSERT_TRUE(shows(kCommandWindow, 1, 15, "Is ABOVE information correct? (Y/N): "));
  send("y");
  ASSERT_TRUE(no_longer_shows(kCommandWindow, 1, 15, "Is ABOVE information correct?"));
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, "1. Enter movie name: "));
}

void CounterDay::sort_database() {
  send("m");
  ASSERT_TRUE(shows(kSortMenu, 1, 1, "Do You Want to Sort database ?(Y/N)"));
  send("y");
  ASSERT_TRUE(no_longer_shows(kSortMenu, 1, 1, "Do You Want to Sort database ?(Y/N)"));
}

void CounterDay::find_patel_by_name_and_page() {
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, " Enter Customer number : "));
  ASSERT_TRUE(shows(kCommandWindow, 5, 2, "( Enter a valid number or just <ENTER>..)"));
  send(kEnter);
  ASSERT_TRUE(shows(kCommandWindow, 1, 2, " Enter Customer's Last Name : "));
  type_entry("pat");

  // The page starts at the first name that begins with PAT. The cursor stands after
  // the last row drawn once the page is complete.
  ASSERT_TRUE(session->wait_for_text(" INFORMATION "));
  ASSERT_TRUE(session->wait_for_cursor(kInformation.column(51), kInformation.row(1)));
  EXPECT_TRUE(shows(kInformation, 1, 1, "1    PATEL, RAVI"));
  EXPECT_TRUE(shows(kInformation, 40, 1, " (555-0101)"));
  EXPECT_EQ(session->text_at(kInformation.column(1), kInformation.row(2), 60), std::string(60, ' '))
      << "PARKER comes before PATEL in the index and is not on the first page";

  // PgDn past the end of what was loaded shows the last 20 entries: both customers.
  send(kPgDn);
  ASSERT_TRUE(session->wait_for_cursor(kInformation.column(51), kInformation.row(2)));
  EXPECT_TRUE(shows(kInformation, 1, 1, "2    PARKER, ANN"));
  EXPECT_TRUE(shows(kInformation, 40, 1, " (555-0202)"));
  EXPECT_TRUE(shows(kInformation, 1, 2, "1    PATEL, RAVI"));
  EXPECT_TRUE(shows(kInformation, 40, 2, " (555-0101)"));

  // Leaving the list starts the status command over at the number prompt.
  send(kEsc);
  ASSERT_TRUE(shows(kCommandWindow, 5, 2, "( Enter a valid number or just <ENTER>..)"));
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, " Enter Customer number : "));
}

void CounterDay::correct_patels_phone_number() {
  type_entry("1");
  ASSERT_TRUE(shows(kCommandWindow, 1, 1, "INFORMATION ABOUT  1   (NON-MEMBER)"));
  EXPECT_TRUE(shows(kCommandWindow, 1, 2, "1. Last Name : PATEL"));
  EXPECT_TRUE(shows(kCommandWindow, 1, 6, "5. Phone Number: 555-0101"));
  EXPECT_TRUE(shows(kCommandWindow, 1, 11, "Videotapes Currently Rented: 0"));
  ASSERT_TRUE(shows(kCommandWindow, 1, 13, "Is ABOVE information CORRECT? (Y/N) "));
  send("n");
  ASSERT_TRUE(shows(kCommandWindow, 1, 13, "Type line number to be corrected:  "));
  send("5");
  ASSERT_TRUE(no_longer_shows(kCommandWindow, 1, 13, "Type line number to be corrected:  "));
  ASSERT_TRUE(shows(kCommandWindow, 1, 6, "5. Phone Number:         "));
  type_entry(kPatelsNewPhone);
  ASSERT_TRUE(shows(kCommandWindow, 1, 13, "Is ABOVE information CORRECT? (Y/N) "));
  EXPECT_TRUE(shows(kCommandWindow, 1, 6, std::string("5. Phone Number: ") + kPatelsNewPhone));
  send("y");
  // Saved: the next pass asks for a number again.
  ASSERT_TRUE(shows(kCommandWindow, 5, 2, "( Enter a valid number or just <ENTER>..)"));
}

void CounterDay::leave_program() {
  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  ASSERT_TRUE(shows(kBackupWindow, 1, 1, "Please backup the Following Files "));
  ASSERT_TRUE(shows(kBackupWindow, 1, 3, "Tapes, Star, Cust, Rental, Setup, hist"));
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}


// A file's bytes in hex, sixteen to a line, so that a difference shows where it is.
std::string hex_dump(const std::string& bytes) {
  std::string out;
  char cell[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%02x", static_cast<unsigned char>(bytes[i]));
    out += cell;
    out += (i % 16 == 15) ? '\n' : ' ';
  }
  return out;
}

// One entry of a name index, read out of its packed record.
struct IndexEntry {
  uint16_t prev;
  std::string name;  // up to its terminator: the bytes after it mean nothing
  uint16_t next;
  uint16_t number;
  bool operator==(const IndexEntry&) const = default;
};

void PrintTo(const IndexEntry& e, std::ostream* os) {
  *os << "{prev " << e.prev << ", \"" << e.name << "\", next " << e.next << ", number " << e.number << "}";
}

std::vector<IndexEntry> index_entries(const std::string& bytes) {
  std::vector<IndexEntry> entries;
  for (size_t at = 0; at + sizeof(VIDEO_INDEX) <= bytes.size(); at += sizeof(VIDEO_INDEX)) {
    VIDEO_INDEX record;
    std::memcpy(&record, bytes.data() + at, sizeof record);
    char name[sizeof record.name + 1] = {};
    std::memcpy(name, record.name, sizeof record.name);
    entries.push_back({record.prev, name, record.next, record.number});
  }
  return entries;
}

TEST_F(CounterDay, CustomersAndTapesAddedSortedFoundAndCorrected) {
  ASSERT_NO_FATAL_FAILURE(start_new_store());

  send("c");
  ASSERT_TRUE(shows(kLibraryMenu, 1, 1, "(A) Add a Customer"));
  send("a");
  ASSERT_TRUE(session->wait_for_text(" Add Customers "));
  ASSERT_NO_FATAL_FAILURE(add_customer(kPatel, 1));
  ASSERT_NO_FATAL_FAILURE(add_customer(kParker, 2));
  send(kEsc);
  ASSERT_TRUE(shows(kLibraryMenu, 1, 1, "(A) Add a Customer"));
  send(kEsc);
  ASSERT_TRUE(back_at_main_menu());

  send("v");
  ASSERT_TRUE(shows(kLibraryMenu, 1, 1, "(A) Add a Videotape"));
  send("a");
  ASSERT_TRUE(session->wait_for_text(" Add Videotapes "));
  ASSERT_NO_FATAL_FAILURE(add_title_of_three_copies());
  send(kEsc);
  ASSERT_TRUE(shows(kLibraryMenu, 1, 1, "(A) Add a Videotape"));
  send(kEsc);
  ASSERT_TRUE(back_at_main_menu());

  ASSERT_NO_FATAL_FAILURE(sort_database());

  send("c");
  ASSERT_TRUE(shows(kLibraryMenu, 1, 3, "(S) Customer Status"));
  send("s");
  ASSERT_TRUE(session->wait_for_text(" Customer Status "));
  ASSERT_NO_FATAL_FAILURE(find_patel_by_name_and_page());
  ASSERT_NO_FATAL_FAILURE(correct_patels_phone_number());
  send(kEsc);
  ASSERT_TRUE(shows(kLibraryMenu, 1, 3, "(S) Customer Status"));
  send(kEsc);
  ASSERT_TRUE(back_at_main_menu());
  ASSERT_NO_FATAL_FAILURE(leave_program());

  // Customers by their numbers, with everything not typed at its start value, and
  // PATEL's corrected phone number saved in his own record only.
  const CUST_STRUCT patel{.last_name = "PATEL",
                          .first_name = "RAVI",
                          .street = "12 HIGH STREET",
                          .town_and_state = "LEEDS LS1 4AP",
                          .phone_number = "555-7788",
                          .number = 1,
                          .status = kCustActive,
                          .current_tapes = 0,
                          .index_into_rented = 0,
                          .tapes_in_hist = 0,
                          .paid = 0,
                          .counter = 0,
                          .member = 0};
  const CUST_STRUCT parker{.last_name = "PARKER",
                           .first_name = "ANN",
                           .street = "7 MILL LANE",
                           .town_and_state = "YORK YO1 7HH",
                           .phone_number = "555-0202",
                           .number = 2,
                           .status = kCustActive,
                           .current_tapes = 0,
                           .index_into_rented = 0,
                           .tapes_in_hist = 0,
                           .paid = 0,
                           .counter = 0,
                           .member = 0};
  EXPECT_EQ(hex_dump(file_bytes("cust")), hex_dump(bytes_of(patel) + bytes_of(parker)));

  // One empty history per customer.
  EXPECT_EQ(hex_dump(file_bytes("hist")), hex_dump(std::string(2 * sizeof(HIST_STRUCT), '\0')));

  // Three copies of one title, each under its own number in both files.
  std::string tapes, stars;
  for (uint16_t n = 1; n <= 3; ++n) {
    tapes += bytes_of(VIDEO_STRUCT{.name = "SHOLAY",
                                   .category = 'C',
                                   .times_rented = 0,
                                   .status = kInStore,
                                   .number = n,
                                   .rating = 3,
                                   .fee = 2.5f,
                                   .date_rented = 0,
                                   .cust_number = 0,
                                   .last_rented_to = 0,
                                   .next_name = 0});
    stars += bytes_of(VIDEO2_STRUCT{.number = n,
                                    .star1 = "AMITABH",
                                    .star2 = "DHARMENDRA",
                                    .star3 = "HEMA",
                                    .next_name = 0,
                                    .extra2 = 0});
  }
  EXPECT_EQ(hex_dump(file_bytes("tapes")), hex_dump(tapes));
  EXPECT_EQ(hex_dump(file_bytes("star")), hex_dump(stars));

  // The customer index: the head, then PARKER before PATEL, linked by their numbers.
  EXPECT_EQ(index_entries(file_bytes("cust.index")),
            (std::vector<IndexEntry>{{0, " ", 2, 0}, {0, "PARKER", 1, 2}, {2, "PATEL", 0, 1}}));
  EXPECT_EQ(file_bytes("cust.index").size(), 3 * sizeof(CUST_INDEX));

  // The tape index: the three copies have one key, so they may stand in any order,
  // but the links must follow that order.
  const std::vector<IndexEntry> video_index = index_entries(file_bytes("video.index"));
  ASSERT_EQ(video_index.size(), 4u);
  EXPECT_EQ(file_bytes("video.index").size(), 4 * sizeof(VIDEO_INDEX));
  const uint16_t first = video_index[1].number, second = video_index[2].number, third = video_index[3].number;
  std::vector<uint16_t> numbers{first, second, third};
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(video_index, (std::vector<IndexEntry>{{0, " ", first, 0},
                                                  {0, "SHOLAY", second, first},
                                                  {first, "SHOLAY", third, second},
                                                  {second, "SHOLAY", 0, third}}));

  // The letter table: P begins the customers at index position 2, S the tapes.
  std::string alpha;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    alpha += bytes_of(ALPHA_STRUCT{.alpha = letter,
                                   .cust = static_cast<uint16_t>(letter == 'P' ? 2 : 0),
                                   .tapes = static_cast<uint16_t>(letter == 'S' ? 2 : 0),
                                   .star = 0});
  EXPECT_EQ(hex_dump(file_bytes("alpha.ind")), hex_dump(alpha));
}

}  // namespace
