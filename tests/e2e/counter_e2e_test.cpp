// A day at the rental counter through the real store program on a pseudo-terminal. The
// store opens with one tape out with a member for three and a half days and a
// non-member who still owes for an earlier visit. The non-member settles, rents three
// tapes and pays; the member rents one more; the member's old tape comes back late
// with its fee; the owner reads the day's takings; the program is left. Then the files
// are checked: the store is sound, and the tapes, customers, chains, histories and the
// day record hold what the day did and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_fields.h"
#include "common/records.h"
#include "platform/clock.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/store_invariants.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

// Where a window's text area puts its column x, row y (both from 1) on the screen: the
// area starts two columns right of the window's corner and one row below it.

constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kCounter{2, 2};  // " RENT TAPES ", " RETURN TAPES ", " Daily Tally Information "
constexpr TextArea kUnpaidWarning{3, 8};
constexpr TextArea kMemberNotice{3, 18};
constexpr TextArea kBusinessMenu{5, 5};
constexpr TextArea kExitWindow{18, 18};
constexpr TextArea kBackupWindow{18, 10};
// The payment note of a rental stands below the tape lines: its top is L + 5.
constexpr TextArea payment_note(int lines) { return {4, lines + 5}; }

// The store's settings.
constexpr const char* kPassword = "SECRET";
constexpr float kLateFee = 1.25f;
constexpr uint16_t kMaxRentals = 5;
constexpr int16_t kIndDays = 2;  // a member keeps an IND tape this long
constexpr int16_t kOtherDays = 7;

constexpr uint16_t kKhan = 1;   // non-member, owes for an earlier visit
constexpr uint16_t kPatel = 2;  // member, with SHOLAY out

// Tapes by number: SHOLAY (IND) is out with PATEL; the others are in store.
constexpr uint16_t kSholay = 1, kDeewaar = 2, kZanjeer = 3, kDon = 4, kMasoom = 5;

VIDEO_STRUCT make_tape(uint16_t number, const char* name, uint8_t rating, float fee) {
  VIDEO_STRUCT tape{};
  copy_field(tape.name, name);
  tape.category = 'A';
  tape.status = kInStore;
  tape.number = number;
  tape.rating = rating;
  tape.fee = fee;
  return tape;
}

VIDEO2_STRUCT make_stars(uint16_t number, const char* star1) {
  VIDEO2_STRUCT stars{};
  stars.number = number;
  copy_field(stars.star1, star1);
  return stars;
}

CUST_STRUCT make_customer(uint16_t number, const char* last_name, const char* first_name, const char* phone) {
  CUST_STRUCT cust{};
  copy_field(cust.last_name, last_name);
  copy_field(cust.first_name, first_name);
  copy_field(cust.street, "12 HIGH STREET");
  copy_field(cust.town_and_state, "LEEDS LS1 4AP");
  copy_field(cust.phone_number, phone);
  cust.number = number;
  cust.status = kCustActive;
  return cust;
}

RENTED_STRUCT make_link(uint16_t cust_num, std::vector<uint16_t> tapes, uint16_t next) {
  RENTED_STRUCT link{};
  link.cust_number = cust_num;
  for (size_t slot = 0; slot < tapes.size(); ++slot) link.tape_out[slot] = tapes[slot];
  link.index_to_next = next;
  return link;
}

HIST_STRUCT make_hist(std::vector<uint16_t> tapes) {
  HIST_STRUCT hist{};
  for (size_t slot = 0; slot < tapes.size(); ++slot) hist.tape_num[slot] = tapes[slot];
  return hist;
}


template <typename Record>
std::vector<Record> records_of(const std::string& bytes) {
  std::vector<Record> records(bytes.size() / sizeof(Record));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
  EXPECT_EQ(bytes.size() % sizeof(Record), 0u) << "a part of a record at the end";
  return records;
}

// Every field of a record in words, so that a difference says which field it is.
// Text fields up to their terminator: the bytes after it mean nothing.
std::string describe(const VIDEO_STRUCT& t) {
  std::ostringstream out;
  out << "tape " << t.number << " \"" << field_text(t.name) << "\" category " << char(t.category) << " times_rented "
      << t.times_rented << " status " << char(t.status) << " rating " << int(t.rating) << " fee " << float(t.fee)
      << " date_rented " << t.date_rented << " cust_number " << t.cust_number << " last_rented_to "
      << t.last_rented_to << " next_name " << t.next_name;
  return out.str();
}
std::string describe(const CUST_STRUCT& c) {
  std::ostringstream out;
  out << "customer " << c.number << " \"" << field_text(c.last_name) << ", " << field_text(c.first_name) << "\" \""
      << field_text(c.street) << "\" \"" << field_text(c.town_and_state) << "\" \"" << field_text(c.phone_number)
      << "\" status " << int(c.status) << " current_tapes " << c.current_tapes << " index_into_rented "
      << c.index_into_rented << " tapes_in_hist " << c.tapes_in_hist << " paid " << c.paid << " counter "
      << c.counter << " member " << c.member;
  return out.str();
}
std::string describe(const RENTED_STRUCT& r) {
  std::ostringstream out;
  out << "link of customer " << r.cust_number << " [";
  for (int slot = 0; slot < 5; ++slot) out << " " << r.tape_out[slot];
  out << " ] next " << r.index_to_next;
  return out.str();
}
std::string describe(const HIST_STRUCT& h) {
  std::ostringstream out;
  out << "history";
  for (int slot = 0; slot < kHistSlots; ++slot)
    if (h.tape_num[slot] != 0) out << " [" << slot << "] " << h.tape_num[slot];
  return out.str();
}
std::string describe(const TALLY_STRUCT& d) {
  std::ostringstream out;
  out << "day " << d.date_time << " tapes_rented " << d.tapes_rented << " total_rental_fees "
      << float(d.total_rental_fees) << " tapes_returned " << d.tapes_returned << " total_late_fees "
      << float(d.total_late_fees);
  return out.str();
}

template <typename Record>
std::vector<std::string> described(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(describe(r));
  return out;
}

// The test's working directory is the store's folder while the checker reads it.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

class CounterThroughTheTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-counter-e2e");
    ASSERT_FALSE(dir.empty());

    // The program reads the system clock: the fixture's times are taken from it, as
    // local seconds, and every time the program writes lies between these two.
    started = local_seconds(std::time(nullptr));

    tapes = {make_tape(kSholay, "SHOLAY", 1, 2.50f), make_tape(kDeewaar, "DEEWAAR", 3, 1.50f),
             make_tape(kZanjeer, "ZANJEER", 3, 1.50f), make_tape(kDon, "DON", 3, 2.00f),
             make_tape(kMasoom, "MASOOM", 3, 3.00f)};
    stars = {make_stars(kSholay, "AMITABH"), make_stars(kDeewaar, "SHASHI"), make_stars(kZanjeer, "PRAN"),
             make_stars(kDon, "ZEENAT"), make_stars(kMasoom, "SHABANA")};
    // SHOLAY went out with PATEL three and a half days ago: three days out.
    VIDEO_STRUCT& sholay = tapes[kSholay - 1];
    sholay.status = kRented;
    sholay.times_rented = 1;
    sholay.cust_number = kPatel;
    sholay.date_rented = started - 3 * kSecondsPerDay - kSecondsPerDay / 2;
    // KHAN had ZANJEER before and left without paying.
    tapes[kZanjeer - 1].times_rented = 1;
    tapes[kZanjeer - 1].last_rented_to = kKhan;

    CUST_STRUCT khan = make_customer(kKhan, "KHAN", "AMIR", "555-0101");
    khan.paid = 1;
    khan.counter = 1;
    CUST_STRUCT patel = make_customer(kPatel, "PATEL", "RAVI", "555-0202");
    patel.member = kMemberMark;
    patel.current_tapes = 1;
    patel.index_into_rented = 1;
    patel.counter = 1;
    patel.paid = 1;  // a member's payment state is never asked for nor changed
    customers = {khan, patel};

    // PATEL's chain, and a free link still holding what its last chain left in it:
    // a new chain clears it before use.
    rental = {make_link(kPatel, {kSholay}, 0), make_link(0, {kDon}, 1)};
    hist = {make_hist({kZanjeer}), make_hist({kSholay})};

    SETUP_STRUCT settings{};
    copy_field(settings.password, kPassword);
    settings.member_period = 7;
    settings.late_fee = kLateFee;
    settings.max_rentals = kMaxRentals;
    settings.ind_late = kIndDays;
    settings.pak_late = settings.drama_late = settings.bungl_late = settings.gujrt_late = settings.tamil_late =
        settings.norat_late = settings.mal_late = settings.kan_late = settings.songs_late = kOtherDays;
    setup = {settings};

    // The last day the store was open, three days ago.
    TALLY_STRUCT last_day{};
    last_day.date_time = started - 3 * kSecondsPerDay;
    last_day.tapes_rented = 7;
    last_day.total_rental_fees = 12.5f;
    last_day.tapes_returned = 4;
    last_day.total_late_fees = 2.5f;

    const struct {
      const char* name;
      std::string bytes;
    } files[] = {{"tapes", bytes_of(tapes)},   {"star", bytes_of(stars)}, {"cust", bytes_of(customers)},
                 {"rental", bytes_of(rental)}, {"hist", bytes_of(hist)},  {"setup", bytes_of(setup)},
                 {"tally", bytes_of(std::vector<TALLY_STRUCT>{last_day})}};
    for (const auto& file : files) ASSERT_TRUE(write(file.name, file.bytes)) << "the fixture's " << file.name;

    std::vector<std::string> environment{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZAM_SOUND=off",
                                         "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"};
    // The program must count local time as the test does.
    if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
    session = std::make_unique<TerminalSession>(fs::path(ZAM_BINARY_DIR) / "zam", dir, environment, true);
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  // Whether the file now holds `bytes`, and only them.
  bool write(const char* name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
  }
  std::string file_bytes(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << name << " cannot be read";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ::testing::AssertionResult shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_for_text_at(area.column(x), area.row(y), text);
  }
  ::testing::AssertionResult no_longer_shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_until_gone(area.column(x), area.row(y), text);
  }
  ::testing::AssertionResult at_main_menu() { return shows(kMainMenu, 1, 8, "Select Desired Function"); }
  void send(std::string_view keys) { session->send(keys); }
  void type_entry(std::string_view text) {
    send(text);
    send(kEnter);
  }

  // A tape line of the rental: the number typed, the tape's name shown after it.
  struct TapeLine {
    const char* number;
    const char* shown;  // the row once the tape is taken
  };
  // The tape lines of a rental, each asked and answered, then the empty entry that
  // ends the list when the allowance has room for it.
  void rent_tapes(const std::vector<TapeLine>& lines) {
    int n = 1;
    for (const TapeLine& l : lines) {
      ASSERT_TRUE(shows(kCounter, 1, n + 1, std::to_string(n) + ". Enter Videotape Number : "));
      if (n >= 2) {
        ASSERT_TRUE(shows(kCounter, 10, n + 2, "< Depress <ENTER> to end transaction >"));
      }
      type_entry(l.number);
      ASSERT_TRUE(shows(kCounter, 1, n + 1, l.shown));
      ++n;
    }
    ASSERT_TRUE(shows(kCounter, 1, n + 1, std::to_string(n) + ". Enter Videotape Number : "));
    send(kEnter);
  }

  // Every key the test sends waits for the screen that asks for it.
  void open_the_store();
  void non_member_settles_rents_three_and_pays();
  void member_rents_one();
  void late_tape_comes_back();
  void owner_reads_the_tally();
  void leave_the_program();

  fs::path dir;
  int32_t started = 0;
  std::unique_ptr<TerminalSession> session;
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  std::vector<CUST_STRUCT> customers;
  std::vector<RENTED_STRUCT> rental;
  std::vector<HIST_STRUCT> hist;
  std::vector<SETUP_STRUCT> setup;
};

void CounterThroughTheTerminal::open_the_store() {
  // Every file is there: no question, straight to the title.
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(at_main_menu());
}

void CounterThroughTheTerminal::non_member_settles_rents_three_and_pays() {
  send("r");
  ASSERT_TRUE(shows(kCounter, 1, 1, "Enter Customer Number : "));
  type_entry("1");
  ASSERT_TRUE(shows(kCounter, 1, 1, "Enter Customer Number : 1    AMIR KHAN  (NON-MEMBER)"));
  ASSERT_TRUE(shows(kUnpaidWarning, 1, 1, "Not Paid for PREVIOUS transaction"));
  ASSERT_TRUE(shows(kUnpaidWarning, 1, 2, "Press 'Y' for PAID or 'N' to main menu..(Y/N)"));
  send("y");
  ASSERT_TRUE(no_longer_shows(kUnpaidWarning, 1, 1, "Not Paid for PREVIOUS transaction"));

  ASSERT_NO_FATAL_FAILURE(rent_tapes({{"2", "1. Enter Videotape Number : 2     DEEWAAR "},
                                      {"3", "2. Enter Videotape Number : 3     ZANJEER "},
                                      {"4", "3. Enter Videotape Number : 4     DON "}}));
  ASSERT_TRUE(shows(kCounter, 1, 6, "Total Rental Charges: $5.00"));
  ASSERT_TRUE(shows(kCounter, 1, 8, "Is ABOVE information CORRECT? (Y/N) "));
  send("y");
  ASSERT_TRUE(shows(payment_note(3), 1, 1, "Press 'Y' for PAID or 'N' for not paid..(Y/N)"));
  send("y");
  ASSERT_TRUE(at_main_menu());
}

void CounterThroughTheTerminal::member_rents_one() {
  send("r");
  ASSERT_TRUE(shows(kCounter, 1, 1, "Enter Customer Number : "));
  type_entry("2");
  ASSERT_TRUE(shows(kCounter, 1, 1, "Enter Customer Number : 2    RAVI PATEL  (MEMBER)"));
  ASSERT_NO_FATAL_FAILURE(rent_tapes({{"5", "1. Enter Videotape Number : 5     MASOOM "}}));
  ASSERT_TRUE(shows(kCounter, 1, 4, "Total Rental Charges: $0.00"));
  ASSERT_TRUE(shows(kCounter, 1, 6, "Is ABOVE information CORRECT? (Y/N) "));
  send("y");
  // A member is not asked for payment: the command ends at once.
  ASSERT_TRUE(at_main_menu());
}

void CounterThroughTheTerminal::late_tape_comes_back() {
  send("t");
  ASSERT_TRUE(shows(kCounter, 1, 2, "1. Enter Tape Number : "));
  type_entry("1");
  ASSERT_TRUE(shows(kCounter, 1, 2, "1. Enter Tape Number : 1     SHOLAY"));
  ASSERT_TRUE(shows(kCounter, 1, 3, "2. Enter Tape Number : "));
  send(kEnter);
  // The days out 38 columns after the prompt's end, the fee three late fees.
  ASSERT_TRUE(shows(kCounter, 62, 2, "(3 days)"));
  ASSERT_TRUE(shows(kCounter, 1, 5, "Total Late Fees: $3.75"));
  ASSERT_TRUE(shows(kCounter, 1, 7, "Is ABOVE information CORRECT? (Y/N) "));
  send("y");
  // The member kept an IND tape past its days: told, then the notice closes by itself.
  ASSERT_TRUE(shows(kMemberNotice, 1, 1, "Exceeded 2 days limit for SHOLAY(IND)"));
  ASSERT_TRUE(at_main_menu());
}

void CounterThroughTheTerminal::owner_reads_the_tally() {
  send("b");
  ASSERT_TRUE(shows(kBusinessMenu, 1, 1, "Enter Password : "));
  type_entry("secret");
  ASSERT_TRUE(shows(kBusinessMenu, 1, 2, "(D) Daily Tally Information"));
  send("d");
  ASSERT_TRUE(shows(kCounter, 1, 1, "DATE       VIDEOTAPES     RENTAL    VIDEOTAPES  LATE FEE     TOTAL"));
  ASSERT_TRUE(shows(kCounter, 1, 2, "             RENTED      RECEIPTS    RETURNED   RECEIPTS    RECEIPTS"));
  // Today's row, each figure at its column: the last open day's figures are gone.
  const std::tm today = broken_down(started);
  const struct {
    int column;
    std::string text;
  } figures[] = {{1, std::to_string(today.tm_mon + 1) + "-" + std::to_string(today.tm_mday) + "-" +
                         std::to_string(today.tm_year + 1900)},
                 {15, "   4"},
                 {27, "$ 5.00"},
                 {38, "   1"},
                 {51, "$ 3.75"},
                 {63, "$ 8.75"}};
  std::string row(68, ' ');
  for (const auto& f : figures) row.replace(static_cast<size_t>(f.column - 1), f.text.size(), f.text);
  EXPECT_TRUE(shows(kCounter, 1, 3, row));
  send(kEsc);
  ASSERT_TRUE(shows(kBusinessMenu, 1, 2, "(D) Daily Tally Information"));
  send(kEsc);
  ASSERT_TRUE(at_main_menu());
}

void CounterThroughTheTerminal::leave_the_program() {
  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  ASSERT_TRUE(shows(kBackupWindow, 1, 1, "Please backup the Following Files "));
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CounterThroughTheTerminal, RentalsAndALateReturnAreKeptInTheFilesAndTheDaysTally) {
  ASSERT_NO_FATAL_FAILURE(open_the_store());
  ASSERT_NO_FATAL_FAILURE(non_member_settles_rents_three_and_pays());
  ASSERT_NO_FATAL_FAILURE(member_rents_one());
  ASSERT_NO_FATAL_FAILURE(late_tape_comes_back());
  ASSERT_NO_FATAL_FAILURE(owner_reads_the_tally());
  ASSERT_NO_FATAL_FAILURE(leave_the_program());
  const int32_t ended = local_seconds(std::time(nullptr));

  {
    InFolder in_store(dir);
    EXPECT_STORE_SOUND();
  }

  // The four tapes rented today, each at a time of the run; SHOLAY back in store with
  // its renter kept, its rental date and count as they were; MASOOM's fee on file
  // although the member paid nothing.
  std::vector<VIDEO_STRUCT> tapes_after = records_of<VIDEO_STRUCT>(file_bytes("tapes"));
  ASSERT_EQ(tapes_after.size(), tapes.size());
  std::vector<VIDEO_STRUCT> expected = tapes;
  auto rented_today = [&](uint16_t number, uint16_t cust_num) {
    VIDEO_STRUCT& tape = expected[number - 1];
    const int32_t when = tapes_after[number - 1].date_rented;
    EXPECT_TRUE(when >= started && when <= ended) << "tape " << number << " rented at " << when << ", not between "
                                                  << started << " and " << ended;
    tape.date_rented = when;
    tape.status = kRented;
    tape.cust_number = cust_num;
    tape.times_rented = static_cast<uint16_t>(tape.times_rented + 1);
  };
  rented_today(kDeewaar, kKhan);
  rented_today(kZanjeer, kKhan);
  rented_today(kDon, kKhan);
  rented_today(kMasoom, kPatel);
  expected[kSholay - 1].status = kInStore;
  expected[kSholay - 1].cust_number = 0;
  expected[kSholay - 1].last_rented_to = kPatel;
  EXPECT_EQ(described(tapes_after), described(expected));

  // KHAN: three out in a new chain on the free link, paid; PATEL: one out, counted once
  // for the rental and once for the late IND tape, still owing as before.
  std::vector<CUST_STRUCT> customers_after = customers;
  CUST_STRUCT& khan = customers_after[kKhan - 1];
  khan.current_tapes = 3;
  khan.index_into_rented = 2;
  khan.paid = 0;
  khan.counter = 4;
  CUST_STRUCT& patel = customers_after[kPatel - 1];
  patel.current_tapes = 1;
  patel.counter = 3;
  EXPECT_EQ(described(records_of<CUST_STRUCT>(file_bytes("cust"))), described(customers_after));

  // PATEL's link has lost SHOLAY and holds MASOOM in the next slot; KHAN's three fill
  // the free link from its first slot, with nothing of its old contents left.
  EXPECT_EQ(described(records_of<RENTED_STRUCT>(file_bytes("rental"))),
            described(std::vector<RENTED_STRUCT>{make_link(kPatel, {0, kMasoom}, 0),
                                                 make_link(kKhan, {kDeewaar, kZanjeer, kDon}, 0)}));
  EXPECT_EQ(described(records_of<HIST_STRUCT>(file_bytes("hist"))),
            described(std::vector<HIST_STRUCT>{make_hist({kZanjeer, kDeewaar, kZanjeer, kDon}),
                                               make_hist({kSholay, kMasoom})}));

  // Today's day record in place of the last open day's: four rented for 5.00 (the
  // member's for nothing), one returned three days late.
  std::vector<TALLY_STRUCT> tally_after = records_of<TALLY_STRUCT>(file_bytes("tally"));
  ASSERT_EQ(tally_after.size(), 1u);
  const int32_t day = tally_after[0].date_time;
  EXPECT_TRUE(day >= started && day <= ended) << "the day record was begun at " << day << ", not between "
                                              << started << " and " << ended;
  TALLY_STRUCT today{};
  today.date_time = day;
  today.tapes_rented = 4;
  today.total_rental_fees = 5.0f;
  today.tapes_returned = 1;
  today.total_late_fees = 3.75f;
  EXPECT_EQ(describe(tally_after[0]), describe(today));

  EXPECT_EQ(file_bytes("star"), bytes_of(stars)) << "the counter changed no star record";
  EXPECT_EQ(file_bytes("setup"), bytes_of(setup)) << "the counter changed the setup record";
}

}  // namespace
