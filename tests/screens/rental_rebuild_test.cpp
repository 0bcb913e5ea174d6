// The repair program's rental rebuild (FIX EVERYTHING's fourth step) and compaction
// (FIX RENTAL FILE): their screens, their results on small stores written by hand,
// every failure, and their files compared byte for byte with the direct record-by-
// record algorithm on generated stores, damaged ones included.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/rental_rebuild.h"
#include "platform/keyboard.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/rental_rebuild_reference.h"
#include "tests/support/store_invariants.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr const char* kFatal = "Fetal error detected, Consult MERIDOC,<ESC> to go back";
constexpr const char* kEsc = "\x1b";
constexpr const char* kDefaults = "\r\r\r";  // both last numbers as offered, then Enter

VIDEO_STRUCT tape_record(uint8_t status, uint16_t cust_number, uint16_t number = 0) {
  VIDEO_STRUCT tape{};
  std::snprintf(tape.name, sizeof tape.name, "TITLE %u", static_cast<unsigned>(number));
  tape.status = status;
  tape.cust_number = cust_number;
  tape.number = number;
  tape.rating = 3;
  tape.fee = 2.5f;
  tape.date_rented = 1767000000;
  tape.last_rented_to = 1;
  return tape;
}

CUST_STRUCT customer_record(uint16_t current_tapes, uint16_t index_into_rented, uint16_t number = 0,
                            uint8_t status = kCustActive) {
  CUST_STRUCT cust{};
  std::snprintf(cust.last_name, sizeof cust.last_name, "LAST%u", static_cast<unsigned>(number));
  std::snprintf(cust.first_name, sizeof cust.first_name, "FIRST");
  cust.number = number;
  cust.status = status;
  cust.current_tapes = current_tapes;
  cust.index_into_rented = index_into_rented;
  cust.counter = 7;
  cust.member = kMemberMark;
  return cust;
}

RENTED_STRUCT link_record(uint16_t cust_number, std::initializer_list<uint16_t> tapes, uint16_t index_to_next) {
  RENTED_STRUCT link{};
  link.cust_number = cust_number;
  int slot = 0;
  for (uint16_t t : tapes) link.tape_out[slot++] = t;
  link.index_to_next = index_to_next;
  return link;
}

class RentalRebuildTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
  }

  // Every regular file of the working directory, by name.
  static Files files_now() {
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = file_bytes(entry.path().string());
    return files;
  }
  // The four data files the repair program rewrites, and those of them that are there.
  static Files data_files(const std::string& folder = ".") {
    Files files;
    for (const char* name : {"tapes", "star", "cust", "rental"}) {
      fs::path path = fs::path(folder) / name;
      if (fs::exists(path)) files[name] = file_bytes(path.string());
    }
    return files;
  }
  static void write_data_files(const Files& files) {
    for (const char* name : {"tapes", "star", "cust", "rental"}) fs::remove(name);
    for (const auto& [name, bytes] : files) write_file(name, bytes.data(), bytes.size());
  }

  // Runs a command on a fresh key script; it must use up the script exactly.
  void run(void (*command)(), const std::string& script, const std::vector<int>& then = {}) {
    keys = HeadlessBackend();
    keys.type(script);
    for (int k : then) keys.key(k);
    command();
    EXPECT_EQ(keys.keys_left(), 0u) << "keys left over";
    EXPECT_EQ(widx(), 1) << "the command's window alone is open";
    screen_after = screen_text();
    pop_windows_to(0);
    for (std::FILE* fp : {video_fp, cust_fp, rent_fp, tempv_fp, temps_fp}) EXPECT_EQ(fp, nullptr) << "a file left open";
  }
  // The text of screen row `y` from column `x` as the command left the screen.
  std::string shown_at(int x, int y, int length) const {
    return screen_after.substr(static_cast<size_t>(y - 1) * (kScreenCols + 1) + static_cast<size_t>(x - 1),
                               static_cast<size_t>(length));
  }
  void expect_messages(const std::vector<std::string>& messages) {
    for (const std::string& m : messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
  }
  // The keys that close `messages`: one ESC each, and one more after the fatal one.
  static std::string escapes_for(const std::vector<std::string>& messages) {
    std::string script;
    for (const std::string& m : messages) script += m == kFatal ? "\x1b\x1b" : kEsc;
    return script;
  }

  std::string screen_after;  // the screen as the last command left it
};

// --- The rebuild's window and questions --------------------------------------------

TEST_F(RentalRebuildTest, TheRebuildAsksForBothLastNumbersAndWhetherToStart) {
  write_records<VIDEO_STRUCT>("tapes", {tape_record(kInStore, 0), tape_record(kInStore, 0), tape_record(kInStore, 0)});
  write_records<CUST_STRUCT>("cust", {customer_record(0, 0), customer_record(0, 0)});
  write_records<RENTED_STRUCT>("rental", {RENTED_STRUCT{}});

  run(fix_all, kDefaults);

  EXPECT_EQ(shown_at(31, 1, 9), " FIX ALL ");
  EXPECT_EQ(shown_at(69, 1, 2), "\xbf ");  // the frame's corner at column 69, its shadow of 178 below
  EXPECT_EQ(shown_at(70, 2, 1), "\xb2");
  EXPECT_EQ(shown_at(1, 9, 1), "\xc0");
  EXPECT_EQ(shown_at(1, 25, 80), std::string(27, ' ') + "<ESC> to exit the Program" + std::string(28, ' '));
  EXPECT_TRUE(was_shown_at(3, 2, " Enter Last videotape number or <ENTER> for 3 : "));
  EXPECT_TRUE(was_shown_at(3, 3, " Enter Last Customer number or <ENTER> for 2 : "));
  EXPECT_TRUE(was_shown_at(3, 5, " Depress <ENTER> to continue or <ESC> to exit "));
  EXPECT_EQ(shown_at(3, 7, 12), "Customer=2  ");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(RentalRebuildTest, EscAtEveryQuestionLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    bool rental_there;
    std::string script;
    std::vector<int> then;
    int beeps;
  };
  const Case cases[] = {
      {"ESC at the last tape number", true, kEsc, {}, 0},
      {"ESC at the last customer number", true, "12\r\x1b", {}, 0},
      {"ESC before the start", true, "\r\r\x1b", {}, 0},
      {"a missing rental file, N", false, "\rX\r\r\rn", {}, 2},
      {"a missing rental file, an arrow", false, kDefaults, {kExtendedKey | key::kUp}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VIDEO_STRUCT> tapes;
    for (uint16_t t = 1; t <= 14; ++t) tapes.push_back(tape_record(t % 2 ? kRented : kInStore, 1, t));
    write_records<VIDEO_STRUCT>("tapes", tapes);
    write_records<CUST_STRUCT>("cust", {customer_record(3, 2, 1), customer_record(0, 0, 2)});
    fs::remove("rental");
    if (c.rental_there) write_records<RENTED_STRUCT>("rental", {link_record(1, {1, 3}, 0), link_record(2, {5}, 0)});
    const Files before = files_now();

    run(fix_all, c.script, c.then);

    EXPECT_EQ(files_now(), before);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(was_shown_at(3, 7, "Old Rental File BAD, Do You Want To Continue ? (Y/N)"), !c.rental_there);
  }
}

TEST_F(RentalRebuildTest, TheTypedLastNumbersAreIncludedAndAnythingButANumberIsAskedAgain) {
  struct Case {
    const char* what;
    std::string script;
    unsigned current_tapes;  // of customer 1, who has every tape
    int beeps;               // one per entry asked again, one per tape put back in store
  };
  const Case cases[] = {
      {"as offered", kDefaults, 14, 0},
      {"the last tape typed", "12\r\r\r", 12, 0},
      {"leading zeros", "00012\r\r\r", 12, 0},
      {"letters, then a number", "X\r12A\r12\r\r\r", 12, 2},
      {"too long or too large", "123456\r70000\r-1\r12\r\r\r", 12, 3},
      {"customer 0 typed: every tape back in store", "\r0\r\r", 0, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VIDEO_STRUCT> tapes;
    for (uint16_t t = 1; t <= 14; ++t) tapes.push_back(tape_record(kRented, 1, t));
    write_records<VIDEO_STRUCT>("tapes", tapes);
    write_records<CUST_STRUCT>("cust", {customer_record(0, 0, 1)});
    write_records<RENTED_STRUCT>("rental", std::vector<RENTED_STRUCT>(4));

    run(fix_all, c.script);

    EXPECT_EQ(unsigned{read_records<CUST_STRUCT>("cust").at(0).current_tapes}, c.current_tapes);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

// --- What the rebuild makes ------------------------------------------------------

TEST_F(RentalRebuildTest, TheRebuildFilesEveryTapeOutUnderItsCustomerFromTheTapesAlone) {
  std::vector<VIDEO_STRUCT> tapes = {
      tape_record(kInStore, 2, 1),  // in store: untouched whatever it names
      tape_record(kDeleted, 3, 2),  // deleted: the same
      tape_record(kRented, 3, 77),  // filed; its wrong number is not written
      tape_record(kRented, 0, 0),   // out to no customer: back in store
      tape_record(kLate, 9, 0),     // out to a customer past the last: the same
  };
  for (uint16_t t = 6; t <= 10; ++t) tapes.push_back(tape_record(kRented, 3, t));
  tapes.push_back(tape_record(kLate, 1, 11));
  tapes.push_back(tape_record('X', 1, 12));  // a status of no meaning counts as out
  write_records<VIDEO_STRUCT>("tapes", tapes);
  write_records<CUST_STRUCT>("cust",
                             {customer_record(4, 9, 40), customer_record(2, 1, 0), customer_record(1, 3, 3)});
  // Four records of old chains: the file is cleared and grows to seven.
  write_records<RENTED_STRUCT>("rental", {link_record(1, {1, 2, 3, 4, 5}, 2), link_record(1, {6}, 0),
                                          link_record(2, {7}, 4), link_record(9, {}, 3)});

  run(fix_all, kDefaults);

  EXPECT_EQ(read_records<RENTED_STRUCT>("rental").size(), 7u);
  std::vector<RENTED_STRUCT> expected_rental(7);
  expected_rental[0] = link_record(3, {3, 6, 7, 8, 9}, 2);
  expected_rental[1] = link_record(3, {10}, 0);
  expected_rental[2] = link_record(1, {11, 12}, 0);
  EXPECT_EQ(file_bytes("rental"), bytes_of(expected_rental));

  std::vector<CUST_STRUCT> expected_customers = {customer_record(2, 3, 40), customer_record(0, 0, 0),
                                                 customer_record(6, 1, 3)};
  for (uint16_t c = 1; c <= 3; ++c) expected_customers[c - 1u].number = c;
  EXPECT_EQ(file_bytes("cust"), bytes_of(expected_customers));

  std::vector<VIDEO_STRUCT> expected_tapes = tapes;
  expected_tapes[3].status = kInStore;
  expected_tapes[3].number = 4;
  expected_tapes[4].status = kInStore;
  expected_tapes[4].number = 5;
  EXPECT_EQ(file_bytes("tapes"), bytes_of(expected_tapes));

  EXPECT_EQ(beeps(), 2);  // one for each tape put back in store
  EXPECT_TRUE(was_shown_at(3, 7, "VIDEOTAPE= 5"));
}

// A rental file too small for the chains would make the direct algorithm read past
// its end for a new head and delete "rental", leaving a store that cannot start: the
// file grows instead, as a chain's new link makes it grow.
TEST_F(RentalRebuildTest, ARentalFileTooSmallGrowsByTheRecordsTheChainsNeed) {
  struct Case {
    const char* what;
    Bytes rental;
  };
  const Bytes one = bytes_of(std::vector<RENTED_STRUCT>{link_record(4, {9}, 0)});
  Bytes one_and_a_part = one;
  one_and_a_part.insert(one_and_a_part.end(), {1, 2, 3, 4, 5, 6});
  const Case cases[] = {
      {"empty", {}},
      {"part of a record", {9, 9, 9, 9, 9}},
      {"one record", one},
      {"one record and part of one", one_and_a_part},
      {"two records", bytes_of(std::vector<RENTED_STRUCT>(2, link_record(3, {1}, 2)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VIDEO_STRUCT> tapes;
    for (uint16_t cust = 1; cust <= 4; ++cust) tapes.push_back(tape_record(kRented, cust, cust));
    for (uint16_t t = 5; t <= 9; ++t) tapes.push_back(tape_record(kRented, 1, t));
    write_records<VIDEO_STRUCT>("tapes", tapes);
    write_records<CUST_STRUCT>("cust", std::vector<CUST_STRUCT>(4, customer_record(0, 0)));
    write_file("rental", c.rental.data(), c.rental.size());

    run(fix_all, kDefaults);

    EXPECT_EQ(file_bytes("rental"), bytes_of(std::vector<RENTED_STRUCT>{
                                        link_record(1, {1, 5, 6, 7, 8}, 5), link_record(2, {2}, 0),
                                        link_record(3, {3}, 0), link_record(4, {4}, 0), link_record(1, {9}, 0)}));
    std::vector<CUST_STRUCT> customers = read_records<CUST_STRUCT>("cust");
    ASSERT_EQ(customers.size(), 4u);
    EXPECT_EQ(unsigned{customers[0].current_tapes}, 6u);
    EXPECT_EQ(unsigned{customers[0].index_into_rented}, 1u);
    EXPECT_EQ(unsigned{customers[3].index_into_rented}, 4u);
    EXPECT_EQ(beeps(), 0);
  }
}

// Bytes after the last whole record are no record: the rebuild clears whole records
// only, and what follows them stays until a record written there covers it.
TEST_F(RentalRebuildTest, PartOfARecordAtTheEndStaysUntilARecordCoversIt) {
  struct Case {
    const char* what;
    Bytes rental;
    bool tape_out;
    Bytes expected;
  };
  const Bytes part = {9, 8, 7, 6, 5};
  Bytes one_and_a_part = bytes_of(std::vector<RENTED_STRUCT>{link_record(4, {9}, 3)});
  one_and_a_part.insert(one_and_a_part.end(), part.begin(), part.end());
  Bytes cleared_and_the_part(sizeof(RENTED_STRUCT), 0);
  cleared_and_the_part.insert(cleared_and_the_part.end(), part.begin(), part.end());
  Bytes filed_and_the_part = bytes_of(std::vector<RENTED_STRUCT>{link_record(1, {1}, 0)});
  filed_and_the_part.insert(filed_and_the_part.end(), part.begin(), part.end());
  const Case cases[] = {
      {"part of a record, no tape out", part, false, part},
      {"one record and part of one, no tape out", one_and_a_part, false, cleared_and_the_part},
      {"one record and part of one, one tape out", one_and_a_part, true, filed_and_the_part},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_records<VIDEO_STRUCT>("tapes", {tape_record(c.tape_out ? kRented : kInStore, 1, 1)});
    write_records<CUST_STRUCT>("cust", {customer_record(0, 0, 1)});
    write_file("rental", c.rental.data(), c.rental.size());

    run(fix_all, kDefaults);

    EXPECT_EQ(file_bytes("rental"), c.expected);
  }
}

TEST_F(RentalRebuildTest, AMissingRentalFileIsMadeWithNineFreeRecordsAndNoTapeIsFiled) {
  write_records<VIDEO_STRUCT>("tapes", {tape_record(kRented, 1, 1)});
  write_records<CUST_STRUCT>("cust", {customer_record(1, 5, 1)});
  const Files before = files_now();

  run(fix_all, std::string(kDefaults) + "y");

  EXPECT_TRUE(was_shown_at(3, 7, "Old Rental File BAD, Do You Want To Continue ? (Y/N)"));
  EXPECT_EQ(file_bytes("rental"), Bytes(9 * sizeof(RENTED_STRUCT), 0));
  Files after = files_now();
  after.erase("rental");
  EXPECT_EQ(after, before);
  EXPECT_EQ(beeps(), 1);
}

// Each replaced file is a new file put in the old one's place: the old one, still
// reachable through a second name, keeps every byte it had.
TEST_F(RentalRebuildTest, FilesAreReplacedWholeNeverWrittenInPlace) {
  // Customer 2's tape comes first in the tape file, customer 1's chain first in the
  // compacted one: both links change twice.
  write_records<VIDEO_STRUCT>("tapes",
                              {tape_record(kRented, 2, 1), tape_record(kRented, 1, 2), tape_record(kRented, 0, 3)});
  write_records<CUST_STRUCT>("cust", {customer_record(0, 0, 1), customer_record(0, 0, 2)});
  write_records<RENTED_STRUCT>("rental", {link_record(1, {2}, 0), link_record(1, {2}, 0)});
  const Files before = data_files();
  for (const char* name : {"tapes", "cust", "rental"}) fs::create_hard_link(name, std::string(name) + ".old");

  run(fix_all, kDefaults);

  for (const char* name : {"tapes", "cust", "rental"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(file_bytes(name), before.at(name));
    EXPECT_EQ(file_bytes(std::string(name) + ".old"), before.at(name));
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  for (const char* name : {"cust", "rental"}) {
    fs::remove(std::string(name) + ".old");
    fs::create_hard_link(name, std::string(name) + ".old");
  }
  const Files rebuilt = data_files();

  run(edit_rental, "");

  for (const char* name : {"cust", "rental"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(file_bytes(name), rebuilt.at(name));
    EXPECT_EQ(file_bytes(std::string(name) + ".old"), rebuilt.at(name));
  }
}

TEST_F(RentalRebuildTest, EveryRebuildFailureIsReportedAndChangesNoFile) {
  std::vector<VIDEO_STRUCT> tapes = {tape_record(kRented, 1, 1), tape_record(kRented, 0, 2),
                                     tape_record(kRented, 2, 3)};
  const Files store = {
      {"tapes", bytes_of(tapes)},
      {"star", Bytes(3 * sizeof(VIDEO2_STRUCT), 0)},
      {"cust", bytes_of(std::vector<CUST_STRUCT>{customer_record(1, 2, 1), customer_record(4, 1, 2)})},
      {"rental", bytes_of(std::vector<RENTED_STRUCT>{link_record(2, {3}, 0), link_record(1, {1}, 0)})},
  };
  write_data_files(store);
  run(fix_all, kDefaults);
  const Files rebuilt = data_files();
  ASSERT_NE(rebuilt.at("tapes"), store.at("tapes"));
  ASSERT_NE(rebuilt.at("cust"), store.at("cust"));
  ASSERT_NE(rebuilt.at("rental"), store.at("rental"));

  struct Case {
    const char* what;
    FileOp op;
    int nth;
    bool rental_there;
    std::string numbers;  // the answers to the three questions
    std::string answer;   // to the question about a rental file that cannot be opened
    std::vector<std::string> messages;
    bool tapes_replaced;
  };
  const std::string kRentalRead = "Rented file, <ESC> to go back and try again";
  const std::string kCustRead = " cust file read error, <ESC> to continue ";
  const std::string kCustWrite = " cust file write error, <ESC> to continue ";
  const std::string kTapesWrite = "Video file write error, <ESC> to go back";
  const std::string kRentalWrite = "rental file write error, <ESC> to go back";
  const std::string kRentalOpen = "rental file open error, <ESC> to go back";
  const std::string kNewRental = "Rental File Problem, <ESC> and Try Again";
  const Case cases[] = {
      // opens: 1 and 2 count the tapes and the customers
      {"tapes", FileOp::open, 3, true, kDefaults, "", {" VIDEO file read ERROR, FIX this file First"}, false},
      {"cust", FileOp::open, 4, true, kDefaults, "", {" CUST file read ERROR, Fix this file first"}, false},
      {"rental, not made anew", FileOp::open, 5, true, kDefaults, "Y", {kRentalOpen}, false},
      {"rental, not wanted", FileOp::open, 5, true, kDefaults, "N", {}, false},
      {"the customers' scratch file", FileOp::open, 6, true, kDefaults, "", {kCustWrite}, false},
      {"the tapes' scratch file", FileOp::open, 7, true, kDefaults, "", {kTapesWrite}, false},
      {"the rental scratch file", FileOp::open, 8, true, kDefaults, "", {kRentalWrite}, true},
      {"making a missing rental file", FileOp::open, 6, false, kDefaults, "Y", {kRentalOpen}, false},
      // seeks: the rental file's end and start, then the customers' and the tapes'
      {"the rental file's length", FileOp::seek, 1, true, kDefaults, "", {kRentalRead}, false},
      {"positioning in the rental file", FileOp::seek, 2, true, kDefaults, "", {kFatal, kRentalRead}, false},
      {"positioning in the customer file", FileOp::seek, 4, true, kDefaults, "", {kFatal, kCustRead}, false},
      {"positioning in the tape file", FileOp::seek, 6, true, kDefaults, "",
       {kFatal, " Video file read error, <ESC> to go back"}, false},
      {"reading rental", FileOp::read, 1, true, kDefaults, "", {kRentalRead}, false},
      {"reading cust", FileOp::read, 2, true, kDefaults, "", {kCustRead}, false},
      {"reading tapes", FileOp::read, 3, true, kDefaults, "", {" Video file read error, <ESC> to go back"}, false},
      {"writing the customers' scratch file", FileOp::write, 1, true, kDefaults, "", {kCustWrite}, false},
      {"writing the tapes' scratch file", FileOp::write, 2, true, kDefaults, "", {kTapesWrite}, false},
      {"writing the rental scratch file", FileOp::write, 3, true, kDefaults, "", {kRentalWrite}, true},
      {"flushing the customers' scratch file", FileOp::flush, 1, true, kDefaults, "", {kCustWrite}, false},
      {"flushing the rental scratch file", FileOp::flush, 3, true, kDefaults, "", {kRentalWrite}, true},
      {"closing the customers' scratch file", FileOp::close, 6, true, kDefaults, "", {kCustWrite}, false},
      {"writing a missing rental file", FileOp::write, 1, false, kDefaults, "Y", {kNewRental}, false},
      {"a last tape past the file", FileOp::count_, 0, true, "9\r\r\r", "", {" Video file read error, <ESC> to go back"},
       false},
      {"a last customer past the file", FileOp::count_, 0, true, "\r3\r\r", "", {kCustRead}, false},
      {"syncing a missing rental file", FileOp::sync, 1, false, kDefaults, "Y", {kNewRental}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files before = store;
    if (!c.rental_there) before.erase("rental");
    write_data_files(before);
    if (c.op != FileOp::count_) fail_file_op(c.op, c.nth);

    run(fix_all, c.numbers + c.answer + escapes_for(c.messages));

    expect_messages(c.messages);
    Files expected = before;
    if (c.tapes_replaced) expected["tapes"] = rebuilt.at("tapes");
    EXPECT_EQ(data_files(), expected);
    clear_file_faults();
  }
}

// --- What the compaction makes ---------------------------------------------------

TEST_F(RentalRebuildTest, TheCompactionCopiesEachChainIntoConsecutiveRecords) {
  write_records<CUST_STRUCT>("cust", {
                                         customer_record(0, 4, 1),    // none out: skipped
                                         customer_record(11, 5, 2),   // a chain of three
                                         customer_record(101, 3, 3),  // more than a chain holds: skipped
                                         customer_record(100, 6, 4),  // a hundred: copied
                                     });
  const std::vector<RENTED_STRUCT> old_rental = {
      RENTED_STRUCT{},           link_record(2, {6, 7, 8, 9, 10}, 7), link_record(3, {1}, 0),
      link_record(1, {2}, 0),    link_record(2, {1, 2, 3, 4, 5}, 2),  link_record(4, {12}, 0),
      link_record(2, {11}, 0),
  };
  write_records<RENTED_STRUCT>("rental", old_rental);

  run(edit_rental, "");

  EXPECT_EQ(file_bytes("rental"),
            bytes_of(std::vector<RENTED_STRUCT>{link_record(2, {1, 2, 3, 4, 5}, 2), link_record(2, {6, 7, 8, 9, 10}, 3),
                                                link_record(2, {11}, 0), link_record(4, {12}, 0)}));
  EXPECT_EQ(file_bytes("TEMPV"), file_bytes("rental"));
  EXPECT_EQ(file_bytes("cust"), bytes_of(std::vector<CUST_STRUCT>{customer_record(0, 4, 1), customer_record(11, 1, 2),
                                                                   customer_record(101, 3, 3),
                                                                   customer_record(100, 4, 4)}));
  EXPECT_EQ(shown_at(29, 1, 12), " FIX RENTAL ");
  EXPECT_EQ(shown_at(3, 2, 24), "        1 file(s) copied");
  EXPECT_EQ(shown_at(3, 3, 10), "4 has 100 ");
  EXPECT_EQ(shown_at(3, 4, 12), "Record #. 4 ");
  EXPECT_EQ(beeps(), 0);
}

// Followed link by link, a chain that leads back to one of its records never ends.
TEST_F(RentalRebuildTest, AChainThatLoopsIsCutWhereItTurnsBackAndReported) {
  write_records<CUST_STRUCT>("cust", {customer_record(0, 0, 1), customer_record(7, 3, 2), customer_record(1, 4, 3)});
  write_records<RENTED_STRUCT>("rental", {link_record(2, {4, 5}, 2), link_record(2, {6}, 1),
                                          link_record(2, {1, 2, 3, 7, 8}, 1), link_record(3, {9}, 4)});
  const std::string report = loops_cut_message(2, 2);
  ASSERT_EQ(report, " Looping chains cut: 2, first customer 2, <ESC> to continue ");

  run(edit_rental, kEsc);

  expect_messages({report});
  EXPECT_EQ(file_bytes("rental"),
            bytes_of(std::vector<RENTED_STRUCT>{link_record(2, {1, 2, 3, 7, 8}, 2), link_record(2, {4, 5}, 3),
                                                link_record(2, {6}, 0), link_record(3, {9}, 0)}));
  std::vector<CUST_STRUCT> customers = read_records<CUST_STRUCT>("cust");
  EXPECT_EQ(unsigned{customers.at(1).index_into_rented}, 1u);
  EXPECT_EQ(unsigned{customers.at(2).index_into_rented}, 4u);
}

// Links number at most 65535 records: two customers who share one chain of that
// length would need a file of twice as many.
TEST_F(RentalRebuildTest, ChainsTooLongForOneFileAreRefusedChangingNothing) {
  std::vector<RENTED_STRUCT> rental(65535);
  for (uint32_t n = 1; n <= rental.size(); ++n)
    rental[n - 1] = link_record(1, {static_cast<uint16_t>(n)}, static_cast<uint16_t>(n < rental.size() ? n + 1 : 0));
  write_records<RENTED_STRUCT>("rental", rental);
  write_records<CUST_STRUCT>("cust", {customer_record(1, 1, 1), customer_record(1, 1, 2)});
  const Files before = data_files();

  run(edit_rental, kEsc);

  expect_messages({"Rental chains too long for one file, <ESC> to go back"});
  EXPECT_EQ(data_files(), before);
}

TEST_F(RentalRebuildTest, EveryCompactionFailureIsReportedAndChangesNoFile) {
  const std::vector<CUST_STRUCT> customers = {customer_record(6, 4, 1), customer_record(2, 2, 2)};
  const std::vector<RENTED_STRUCT> rental = {RENTED_STRUCT{}, link_record(2, {3, 5}, 0), RENTED_STRUCT{},
                                             link_record(1, {1, 2, 4, 6, 7}, 5), link_record(1, {8}, 0)};
  const Files store = {{"cust", bytes_of(customers)}, {"rental", bytes_of(rental)}};

  struct Case {
    const char* what;
    FileOp op;
    int nth;
    uint16_t second_head;  // of customer 2, whose chain is copied after customer 1's
    std::vector<std::string> messages;
  };
  const std::string kCustRead = " cust file read error, <ESC> to continue ";
  const std::string kRentRead = "Rent file read error, <ESC> to go back";
  const std::string kCustWrite = "Cust file write error, <ESC> to go back";
  const std::string kTempWrite = " TEMPV file write Error, <ESC> to go back";
  const Case cases[] = {
      // opens: 1 counts the customers
      {"cust", FileOp::open, 2, 2, {" CUST file read ERROR"}},
      // A rental file that is there but cannot be opened is told, never taken for done.
      {"rental", FileOp::open, 3, 2, {kRentRead}},
      {"TEMPV", FileOp::open, 4, 2, {" Cannot open TEMP file "}},
      {"the customers' scratch file", FileOp::open, 5, 2, {kCustWrite}},
      {"the customer file's length", FileOp::seek, 1, 2, {kCustRead}},
      {"positioning in the customer file", FileOp::seek, 2, 2, {kFatal, kCustRead}},
      {"the rental file's length", FileOp::seek, 3, 2, {kRentRead}},
      {"positioning in the rental file", FileOp::seek, 4, 2, {kFatal, kRentRead}},
      {"reading cust", FileOp::read, 1, 2, {kCustRead}},
      {"reading rental", FileOp::read, 2, 2, {kRentRead}},
      {"writing TEMPV", FileOp::write, 1, 2, {kTempWrite}},
      {"flushing TEMPV", FileOp::flush, 1, 2, {kTempWrite}},
      {"writing the customers' scratch file", FileOp::write, 2, 2, {kCustWrite}},
      {"flushing the customers' scratch file", FileOp::flush, 2, 2, {kCustWrite}},
      // Damage found after customer 1's chain was copied: customer 1 keeps the link
      // that the rental file, left as it was, still answers.
      {"a head past the end", FileOp::count_, 0, 6, {kRentRead}},
      {"a head of record 0", FileOp::count_, 0, 0, {kFatal, kRentRead}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CUST_STRUCT> damaged = customers;
    damaged[1].index_into_rented = c.second_head;
    Files before = store;
    before["cust"] = bytes_of(damaged);
    write_data_files(before);
    if (c.op != FileOp::count_) fail_file_op(c.op, c.nth);

    run(edit_rental, escapes_for(c.messages));

    expect_messages(c.messages);
    EXPECT_EQ(data_files(), before);
    clear_file_faults();
  }
}

// Both repairs count the tapes or customers by opening the file by name. A count that
// fails is told at once with the repair's open error for that file: its -3, taken for
// a number, would be offered as the last record (65532) and read past the file's end.
TEST_F(RentalRebuildTest, ACountThatFailsIsToldAndChangesNoFile) {
  const Files store = {
      {"tapes", bytes_of(std::vector<VIDEO_STRUCT>{tape_record(kRented, 1, 1), tape_record(kRented, 0, 2)})},
      {"star", Bytes(2 * sizeof(VIDEO2_STRUCT), 0)},
      {"cust", bytes_of(std::vector<CUST_STRUCT>{customer_record(4, 2, 1)})},
      {"rental", bytes_of(std::vector<RENTED_STRUCT>{RENTED_STRUCT{}, link_record(1, {1}, 0)})},
  };
  struct Case {
    const char* what;
    void (*command)();
    FileOp op;
    int nth;
    const char* message;
  };
  const char* const kTapesOpen = " VIDEO file read ERROR, FIX this file First";
  const char* const kCustOpen = " CUST file read ERROR, Fix this file first";
  const char* const kCompactionCustOpen = " CUST file read ERROR";
  const Case cases[] = {
      // The rebuild counts the tapes, then the customers; the compaction the customers.
      {"the rebuild's tapes, opened", fix_all, FileOp::open, 1, kTapesOpen},
      {"the rebuild's tapes, measured", fix_all, FileOp::size, 1, kTapesOpen},
      {"the rebuild's customers, opened", fix_all, FileOp::open, 2, kCustOpen},
      {"the rebuild's customers, measured", fix_all, FileOp::size, 2, kCustOpen},
      {"the compaction's customers, opened", edit_rental, FileOp::open, 1, kCompactionCustOpen},
      {"the compaction's customers, measured", edit_rental, FileOp::size, 1, kCompactionCustOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_data_files(store);
    const Files before = files_now();
    fail_file_op(c.op, c.nth);

    // One ESC, for the message: no question is asked.
    run(c.command, kEsc);
    clear_file_faults();

    expect_messages({c.message});
    bool failure_offered_as_a_number = false;
    for (const Frame& f : keys.frames)
      for (const auto& row : f.cells) {
        std::string shown;
        for (const Cell& cell : row) shown += static_cast<char>(cell.ch);
        if (shown.find("65532") != std::string::npos) failure_offered_as_a_number = true;
      }
    EXPECT_FALSE(failure_offered_as_a_number);
    EXPECT_EQ(files_now(), before);
  }
}

// --- Against the direct algorithm --------------------------------------------------

// A store as damage leaves it: statuses of no meaning, tapes out to no customer, to
// deleted ones and to ones past the last, counts above a hundred, chains that loop,
// share links or run past the end, files that end inside a record, a short star file.
Files damaged_store(uint32_t seed) {
  std::mt19937 g(seed);
  auto below = [&g](uint32_t n) { return n == 0 ? 0u : static_cast<uint32_t>(g() % n); };
  auto one_in = [&](uint32_t n) { return below(n) == 0; };

  const uint32_t customers = below(25);
  const uint32_t rental_records = seed % 5 == 0 ? below(3) : below(40);
  const bool hoarder = customers > 0 && seed % 4 == 1;  // one customer with more than a hundred out
  const uint32_t tapes = below(120) + (hoarder ? 130 : 0);

  std::vector<VIDEO_STRUCT> tape_records;
  const uint8_t statuses[] = {kInStore, kInStore, kRented, kRented, kRented, kLate, kDeleted, 0, 'X'};
  for (uint32_t t = 1; t <= tapes; ++t) {
    VIDEO_STRUCT tape = tape_record(statuses[below(sizeof statuses)], static_cast<uint16_t>(below(customers + 3)),
                                    static_cast<uint16_t>(below(3) == 0 ? t : below(500)));
    if (hoarder && t > tapes - 130) {
      tape.status = kRented;
      tape.cust_number = 1;
    }
    tape_records.push_back(tape);
  }
  std::vector<CUST_STRUCT> cust_records;
  const uint16_t counts[] = {0, 0, 1, 2, 3, 5, 6, 11, 100, 101, 150, 65535};
  for (uint32_t c = 1; c <= customers; ++c) {
    uint16_t index = static_cast<uint16_t>(1 + below(rental_records));
    if (one_in(60)) index = 0;
    if (one_in(60)) index = static_cast<uint16_t>(rental_records + 1 + below(3));
    cust_records.push_back(customer_record(counts[below(sizeof counts / sizeof counts[0])], index,
                                           static_cast<uint16_t>(below(2) ? c : below(100)),
                                           one_in(5) ? kCustDeleted : kCustActive));
  }
  std::vector<RENTED_STRUCT> links;
  for (uint32_t r = 1; r <= rental_records; ++r) {
    RENTED_STRUCT link{};
    link.cust_number = static_cast<uint16_t>(below(customers + 2));
    for (int slot = 0; slot < 5; ++slot)
      link.tape_out[slot] = static_cast<uint16_t>(one_in(3) ? 0 : below(tapes + 2));
    link.index_to_next = static_cast<uint16_t>(one_in(2) ? 0 : 1 + below(rental_records));
    if (one_in(200)) link.index_to_next = static_cast<uint16_t>(rental_records + 1 + below(3));
    links.push_back(link);
  }
  std::vector<VIDEO2_STRUCT> stars(tapes > 2 ? tapes - below(3) : tapes);
  for (size_t s = 0; s < stars.size(); ++s) stars[s].number = static_cast<uint16_t>(s + 1);

  auto with_tail = [&](Bytes bytes) {
    if (one_in(4))
      for (uint32_t k = 1 + below(12); k > 0; --k) bytes.push_back(static_cast<uint8_t>(g()));
    return bytes;
  };
  return {{"tapes", with_tail(bytes_of(tape_records))},
          {"star", bytes_of(stars)},
          {"cust", with_tail(bytes_of(cust_records))},
          {"rental", with_tail(bytes_of(links))}};
}

// A store as the counter leaves it: tapes rented and returned in turn, chains with
// the empty slots and free links that returns leave.
Files counter_store(uint32_t seed) {
  std::mt19937 g(seed);
  auto below = [&g](uint32_t n) { return static_cast<uint32_t>(g() % n); };
  StoreRecords store;
  for (int t = 0; t < 80; ++t) add_tape_record(store, "TAPE");
  for (int c = 0; c < 15; ++c) add_customer_record(store, "CUSTOMER");
  for (int step = 0; step < 300; ++step) {
    const auto tape_num = static_cast<uint16_t>(1 + below(80));
    if (store.tape(tape_num).status == kRented)
      return_tape(store, tape_num);
    else
      rent_tape(store, static_cast<uint16_t>(1 + below(15)), tape_num, 1767000000);
  }
  return {{"tapes", bytes_of(store.tapes)},
          {"star", bytes_of(store.stars)},
          {"cust", bytes_of(store.customers)},
          {"rental", bytes_of(store.rental)}};
}

class RentalRebuildReferenceTest : public RentalRebuildTest {
 protected:
  // Runs the reference on a copy of the working directory's data files in "ref".
  ReferenceRun on_reference_copy(const std::function<ReferenceRun()>& reference) {
    fs::remove_all("ref");
    fs::create_directory("ref");
    for (const auto& [name, bytes] : data_files()) fs::copy_file(name, fs::path("ref") / name);
    fs::current_path(dir / "ref");
    ReferenceRun result = reference();
    fs::current_path(dir);
    return result;
  }
  // The rebuild with both last numbers as offered, on the copy in "ref".
  static ReferenceRun reference_rebuild() {
    auto count = [](const char* name, size_t size) { return static_cast<uint16_t>(fs::file_size(name) / size); };
    return reference_fix_all(count("tapes", sizeof(VIDEO_STRUCT)), count("cust", sizeof(CUST_STRUCT)));
  }
  // The compaction on the copy in "ref" as it stands.
  ReferenceRun reference_compaction_of_copy() {
    fs::current_path(dir / "ref");
    ReferenceRun result = reference_edit_rental();
    fs::current_path(dir);
    return result;
  }
  // The messages of a run that stopped on an error, besides the report of loops cut.
  static bool stopped_on_error(const ReferenceRun& run) {
    return !run.messages.empty() && run.messages.back().rfind(" Looping chains cut: ", 0) != 0;
  }
};

TEST_F(RentalRebuildReferenceTest, TheCompactionAloneMatchesTheDirectAlgorithm) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    write_data_files(damaged_store(seed));
    const Files before = data_files();
    const ReferenceRun expected = on_reference_copy(reference_edit_rental);

    run(edit_rental, escapes_for(expected.messages));

    expect_messages(expected.messages);
    // Stopped on an error, the direct algorithm leaves customers pointing into a
    // rental file it did not replace; the repair program changes nothing.
    EXPECT_EQ(data_files(), stopped_on_error(expected) ? before : data_files("ref"));
  }
}

TEST_F(RentalRebuildReferenceTest, RebuildAndCompactionMatchTheDirectAlgorithmAndASecondRunChangesNoByte) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    write_data_files(seed % 3 == 0 ? counter_store(seed) : damaged_store(seed));
    const ReferenceRun rebuilt = on_reference_copy(reference_rebuild);
    ASSERT_TRUE(rebuilt.messages.empty()) << rebuilt.messages.front();

    run(fix_all, kDefaults);
    EXPECT_EQ(beeps(), rebuilt.beeps);
    EXPECT_EQ(data_files(), data_files("ref"));

    const ReferenceRun compacted = reference_compaction_of_copy();
    ASSERT_TRUE(compacted.messages.empty()) << compacted.messages.front();
    run(edit_rental, "");
    const Files once = data_files();
    EXPECT_EQ(once, data_files("ref"));
    if (seed % 3 == 0) EXPECT_STORE_SOUND();

    run(fix_all, kDefaults);
    run(edit_rental, "");
    EXPECT_EQ(data_files(), once);
  }
}

// Last numbers typed below the files' ends: tapes past the last are not read,
// customers past the last keep their counts and links, and tapes out to them go back
// in store. Those customers' links then name records of the rebuilt file, which the
// compaction follows as it finds them.
TEST_F(RentalRebuildReferenceTest, WithLastNumbersTypedTheRepairsMatchTheDirectAlgorithm) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    write_data_files(seed % 3 == 0 ? counter_store(seed) : damaged_store(seed));
    const auto last_tape = static_cast<uint16_t>(fs::file_size("tapes") / sizeof(VIDEO_STRUCT) * 2 / 3);
    const auto last_cust = static_cast<uint16_t>(fs::file_size("cust") / sizeof(CUST_STRUCT) / 2);
    const ReferenceRun rebuilt = on_reference_copy([&] { return reference_fix_all(last_tape, last_cust); });
    ASSERT_TRUE(rebuilt.messages.empty()) << rebuilt.messages.front();

    run(fix_all, std::to_string(last_tape) + "\r" + std::to_string(last_cust) + "\r\r");
    EXPECT_EQ(beeps(), rebuilt.beeps);
    EXPECT_EQ(data_files(), data_files("ref"));

    const Files before = data_files();
    const ReferenceRun compacted = reference_compaction_of_copy();
    run(edit_rental, escapes_for(compacted.messages));
    expect_messages(compacted.messages);
    EXPECT_EQ(data_files(), stopped_on_error(compacted) ? before : data_files("ref"));
  }
}

}  // namespace
