// Every command that writes, with each of its file operations failing in turn: the
// files end as the command found them or as it leaves them, or the user is told.
//
// ZAM_SWEEP_ROW=name runs one row, ZAM_SWEEP_N=n one failing operation of it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/video_types.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_fixture.h"
#include "tests/sweep/fault_sweep.h"

namespace {

// The headless clock's start, 2026-01-01 00:00, is the fixture's today.
constexpr int32_t kToday = 1767225600;

// Records are numbered from 1 in the order sweep_store adds them, so these follow its title list;
// ANAND, MILI and NAMAK HARAAM are 7, 8 and 9. The key scripts type the same numbers (Return gives
// 3, 4 and 6, the tapes that are out), so a title put in the middle would change what they select.
constexpr uint16_t kRocky = 1, kSholay = 2, kDeewar = 3, kDon = 4, kZanjeer = 5, kGuide = 6;
constexpr uint16_t kSmith = 1, kPatel = 2, kJones = 3, kKhan = 4;

// A small store: Patel has two tapes out, Jones one late, Smith none; Khan is
// deleted, and so is one tape.
StoreRecords sweep_store() {
  StoreRecords store;
  for (const char* title : {"ROCKY", "SHOLAY", "DEEWAR", "DON", "ZANJEER", "GUIDE", "ANAND", "MILI", "NAMAK HARAAM"})
    add_tape_record(store, title, "AMITABH", "REKHA");
  store.tape(kRocky).fee = 1.5f;
  store.tape(kSholay).rating = 3;
  // Zanjeer is not among the tapes rented below and Khan rents nothing, so no chain leads to a
  // deleted record.
  store.tape(kZanjeer).status = kDeleted;
  add_customer_record(store, "SMITH", "JOHN");
  add_customer_record(store, "PATEL", "ASHA");
  add_customer_record(store, "JONES", "MARY");
  add_customer_record(store, "KHAN", "AMIR");
  store.customer(kPatel).member = kMemberMark;
  store.customer(kKhan).status = kCustDeleted;
  // write_fixture allows every rating 7 days: out for 2 days, Patel's tapes are in time, while
  // Jones's, out for 10, is 3 days over.
  rent_tape(store, kPatel, kDeewar, kToday - 2 * kSecondsPerDay);
  rent_tape(store, kPatel, kDon, kToday - 2 * kSecondsPerDay);
  rent_tape(store, kJones, kGuide, kToday - 10 * kSecondsPerDay);
  store.tape(kGuide).status = kLate;
  return store;
}

// The backup diskette holds the store as it was before any tape went out. Its names
// are found without regard to case.
void backup_on_diskette() {
  StoreRecords older = sweep_store();
  // The same three tapes that sweep_store rents out; a fourth rented there must be returned here
  // and in every_tape_back as well.
  for (uint16_t tape : {kDeewar, kDon, kGuide}) return_tape(older, tape);
  // folder_files does not look into subfolders, so the backup itself is never compared.
  std::filesystem::create_directory("backup");
  // The setup file is written by write_fixture itself, not from the records, so it is copied; it
  // exists because arrange_files runs last.
  std::filesystem::copy_file("setup", "backup/setup");
  // write_store writes to the working directory, hence the step into the folder and back out. Left
  // inside, the session would start among the backup's files.
  std::filesystem::current_path("backup");
  write_store(older);
  std::filesystem::current_path("..");
}

void no_rental_file() { std::filesystem::remove("rental"); }

// Customers added since the last sort, so that sorting has something to do.
void customers_since_the_sort(StoreRecords& store) {
  // They get numbers 5 and 6. write_fixture writes the name indexes before calling this, so
  // neither is in them.
  add_customer_record(store, "ADAMS", "ANN");
  add_customer_record(store, "BAKER", "BEN");
}

// What the repairs mend: record numbers out of place, a renter who is no more, a
// free rental record before the chains.
void damage_to_repair(StoreRecords& store) {
  store.customer(kSmith).number = 0;
  store.tape(kRocky).number = 0;
  // There are four customers, so 99 names nobody.
  store.tape(kSholay).last_rented_to = 99;
  // A record put in front moves each later one up by a place, so the links must follow: a next of
  // 2 becomes 3. Zero ends a chain and stays zero, which also leaves the new empty record alone.
  store.rental.insert(store.rental.begin(), RENTED_STRUCT{});
  for (RENTED_STRUCT& link : store.rental)
    if (link.index_to_next != 0) ++link.index_to_next;
  // Only Patel and Jones have tapes out, so only their chains have a first record to move; raising
  // another customer's 0 would give him a chain he does not have.
  for (uint16_t cust : {kPatel, kJones}) ++store.customer(cust).index_into_rented;
}

// Added at the end, it shifts nothing, so no link or first index has to change as in
// damage_to_repair.
void a_free_rental_record(StoreRecords& store) { store.rental.push_back(RENTED_STRUCT{}); }

// Jones holds Guide, tape 6, the one ReturnOfAnUnpaidCustomer brings back; that script ends in two
// Y where Return has one.
void jones_owes(StoreRecords& store) { store.customer(kJones).paid = 1; }

// Resetting tapes or customers leaves a store with tapes out unsound, as it should.
void every_tape_back(StoreRecords& store) {
  for (uint16_t tape : {kDeewar, kDon, kGuide}) return_tape(store, tape);
}

// A string rather than a key, so that it can be added to a literal inside typed().
const std::string kEsc(1, key::kEsc);
const KeyScript kEnter = typed("\r");

// The repair program's menu entry `entry`, counted from the first.
KeyScript repair_entry(int entry) { return extended(key::kDown, entry) + kEnter; }

// The command processor's output lines of a copy that failed.
const std::vector<std::string> kCopyFailed = {"0 file(s) copied", "File not found - "};
// The rebuild's question when "rental" cannot be opened tells the user as well.
const std::vector<std::string> kFixEverythingNotices = {"0 file(s) copied", "File not found - ",
                                                        "Old Rental File BAD"};

// Messages are compared whole with the text area of the window, so leading and trailing blanks,
// case and spelling all have to be exactly what the program shows.
const std::string kSetupReadError = " Setup file read error, <ESC> to continue ";
const std::string kCustProblem = "CUST FILE PROBLEM";
const std::string kVideoProblem = "VIDEO FILE PROBLEM";

// Variants such as RENTED_FILE_PROBLEM with and without its ending are separate entries, since no
// prefix is accepted. Rent and RentToAChain share the list.
const std::vector<std::string> kRentMessages = {
    " Cust file read error, <ESC> to continue ", "ERROR: Setup File Access Error - See ZAM User's Manual",
    " video file read error, <ESC> to go back", " Video file write error, <ESC> to continue ",
    " Hist file read error, <ESC> to continue ", "Hist file write error, <ESC> to go back", "RENTED_FILE_PROBLEM",
    "RENTED_FILE_PROBLEM, <ESC> to go back", "Tally file read problem,<ESC> to go back",
    "update tally write error,<ESC> to go back", "ERROR: Daily Tally File Access Error - See ZAM User's Manual",
    " Cust file write error, <ESC> to go back", kCustProblem, kVideoProblem};
const std::vector<std::string> kReturnMessages = {
    "ERROR: Videotape File Access Error - See ZAM User's Manual",
    "ERROR: Setup File Access Error - See ZAM User's Manual", "Cannot read Cust file, <ESC> to go back",
    "Cannot write to Cust file, <ESC> to go back", "RENTED_FILE_PROBLEM", "Tally file read problem,<ESC> to go back",
    "Tally file write problem,<ESC> to go back", kVideoProblem};

const std::vector<std::string> kCustomerRewriteMessages = {
    " Cannot open customer file ", " Cannot open TEMP file ", " customer file read error, <ESC> to continue ",
    " Temp file write error, <ESC> to continue "};
const std::vector<std::string> kTapeRewriteMessages = {
    " Cannot open videotapes file ", " Cannot open star file ", " Cannot open TEMPS file ", " Cannot open TEMP file ",
    " Cannot open customer file ", " video file read error, <ESC> to continue ",
    " Star file read error, <ESC> to continue ", " customer file read error, <ESC> to continue ",
    " Temp file write error, <ESC> to continue ", " Temp star file write error, <ESC> to continue "};
const std::vector<std::string> kCompactionMessages = {
    " CUST file read ERROR", " Cannot open TEMP file ", " cust file read error, <ESC> to continue ",
    "Rent file read error, <ESC> to go back", "Cust file write error, <ESC> to go back",
    " TEMPV file write Error, <ESC> to go back", "Rent file write error, <ESC> to go back"};
// The creation of a missing rental file and the rental rebuild.
const std::vector<std::string> kRebuildMessages = {
    "rental file open error, <ESC> to go back", "Rental File open Problem, <ESC> to go back",
    " VIDEO file read ERROR, FIX this file First", " CUST file read ERROR, Fix this file first",
    "Rental File Problem, <ESC> and Try Again", "rental file write error, <ESC> to go back",
    "Rented file, <ESC> to go back and try again", " cust file read error, <ESC> to continue ",
    " cust file write error, <ESC> to continue ", " Video file read error, <ESC> to go back",
    "Video file write error, <ESC> to go back", " Update temp file error, <ESC> & try again",
    " Cannot read cust file, <ESC> to go back", " Cust file write error, <ESC> to continue ",
    "Rented file read error, <ESC> to go back", "Rental file error, <ESC> to go back and tray again",
    "Rental file read error, <ESC> to go back"};

// FIX EVERYTHING shows whatever its five steps show.
std::vector<std::string> messages_of(std::initializer_list<const std::vector<std::string>*> steps) {
  // Repeats, such as the TEMP file message, are kept: the list is only searched.
  std::vector<std::string> all;
  for (const std::vector<std::string>* step : steps) all.insert(all.end(), step->begin(), step->end());
  return all;
}
// Built while the test program starts, from lists that must already be filled. Objects of one
// source file are initialised in the order they are defined, so this has to stay below all four.
// kRebuildMessages serves two of the five steps, the creation and the rebuild.
const std::vector<std::string> kFixEverythingMessages =
    messages_of({&kCustomerRewriteMessages, &kTapeRewriteMessages, &kRebuildMessages, &kCompactionMessages});

// The script of a row has to be used up exactly: fault_free_faults rejects keys left over, running
// out of keys, any message or notice, and a session that changes no file. A command that returns
// to an inner menu needs no key to leave it, since SweepKeys sends that ESC: after AddTape's own
// closing ESC, the V menu is left that way. The password goes into `menu` where a menu choice
// follows it (SetupForm) and into `command` where none does (DeleteTape).
std::vector<SweepRow> sweep_rows() {
  using P = SweptProgram;
  // Designated initialisers must keep the order of the fields in SweepRow; those left out keep
  // their defaults. KeyScript(2, key::kCtrlN) is Ctrl-N twice, but KeyScript{key::kCtrlN} lists
  // the keys themselves, so braces around the first pair would give key 2 and then Ctrl-N.
  return {
      {.name = "AddTape",
       .program = P::store,
       .menu = typed("VA"),
       .command = typed("CASABLANCA\rBOGART\rBERGMAN\rRAINS\r3\rA\r2.50\r2\rY" + kEsc),
       .messages = {" Video file write error, <ESC> to continue ", " Star file write error, <ESC> to continue ",
                    kVideoProblem}},
      {.name = "AddCustomer",
       .program = P::store,
       .menu = typed("CA"),
       .command = typed("BROWN\rJAMES\r12 HIGH ST\rLEEDS\r555-1234\rY" + kEsc),
       .messages = {" Customer file write error, <ESC> to continue ", " Hist file write error, <ESC> to go back",
                    kCustProblem}},
      {.name = "TapeCorrection",
       .program = P::store,
       .menu = typed("VS"),
       .command = typed("1\rN1ROCKY II\rY" + kEsc),
       .messages = {" Cannot read video file, <ESC> and run fixing program", " star  file read error, <ESC> to continue ",
                    " Video file write error, <ESC> to continue ", " Star file write error, <ESC> to continue ",
                    kVideoProblem}},
      {.name = "CustomerCorrection",
       .program = P::store,
       .menu = typed("CS"),
       .command = typed("2\rN5555-9876\rY" + kEsc),
       .messages = {" Cust file read error, <ESC> to continue ", " Video file read error, <ESC> to continue ",
                    "RENTED_FILE_PROBLEM, <ESC> to go back", "RENTED_FILE_PROBLEM, ESC to go back",
                    " Cust file write error, <ESC> to go back", kCustProblem, kVideoProblem}},
      {.name = "Rent",
       .program = P::store,
       .menu = typed("R"),
       .command = typed("1\r1\r2\r\ryy"),
       .messages = kRentMessages},
      {.name = "RentToAChain",
       .program = P::store,
       .menu = typed("R"),
       .command = typed("2\r1\r2\r7\r8\r\ry"),
       .messages = kRentMessages},
      {.name = "Return",
       .program = P::store,
       .menu = typed("T"),
       .command = typed("3\r4\r6\r\rY"),
       .messages = kReturnMessages},
      {.name = "ReturnOfAnUnpaidCustomer",
       .program = P::store,
       .menu = typed("T"),
       .command = typed("6\r\rYY"),
       .messages = kReturnMessages,
       .arrange_store = jones_owes},
      {.name = "SetupForm",
       .program = P::store,
       .menu = typed("BOWNER\rS"),
       .command = typed("\r2.00\r10\r\r\r\r\r\r\r\r\r\r3\rY"),
       .messages = {kSetupReadError, "Setup File error,<ESC> to reurn",
                    " Setup file write error, <ESC> to continue "}},
      {.name = "DeleteTape",
       .program = P::store,
       .menu = typed("VD"),
       .command = typed("OWNER\r2\rY"),
       .messages = {kSetupReadError, " video file read error, <ESC> to continue ",
                    " video file write error, <ESC> to continue ", kVideoProblem}},
      {.name = "DeleteCustomer",
       .program = P::store,
       .menu = typed("CD"),
       .command = typed("OWNER\r1\rY"),
       .messages = {kSetupReadError, "Cannot read Cust file, <ESC> to go back", "RENT_FILE_PROBLEM, <ESC> to go back",
                    "RENT_FILE_PROBLEM,<ESC> to go back", " Video file read error, <ESC> to go back",
                    " Cust file write error, <ESC> to go back", kCustProblem, kVideoProblem}},
      {.name = "Membership",
       .program = P::store,
       .menu = typed("BOWNER\rM"),
       .command = typed("1\rY"),
       .messages = {kSetupReadError, " Cust file read error, <ESC> to continue ",
                    " Cust file write error, <ESC> to continue ", kCustProblem}},
      {.name = "ClearHistory",
       .program = P::store,
       .menu = typed("BOWNER\rH"),
       .command = typed("2\r"),
       .messages = {kSetupReadError, " Hist file write error, <ESC> to go back", kCustProblem}},
      {.name = "AddItem",
       .program = P::store,
       .menu = typed("BOWNER\rIA"),
       .command = typed("CANDY\r0.50\r1.00\r0.2\r100\rY"),
       .messages = {kSetupReadError, "Inventory File Full", "Inventory File Problem"}},
      {.name = "Sort",
       .program = P::store,
       .menu = typed("M"),
       .command = typed("Y"),
       .messages = {" Alpha index file open error, <ESC> and sort the database",
                    " Cust file read error, <ESC> to continue ", " Video file read error, <ESC> to continue ",
                    " Cust index file write error, <ESC> to continue ",
                    " Video index file write error, <ESC> to continue ",
                    " Alpha index file read error, <ESC> and sort the database",
                    " Alpha index file write error, <ESC> to continue ", kCustProblem, kVideoProblem},
       .arrange_store = customers_since_the_sort},
      {.name = "ResetTapes",
       .program = P::store,
       .menu = KeyScript{key::kCtrlD},
       .command = typed("OWNER\rY\r"),
       .messages = {kSetupReadError, " Video file read error, <ESC> to continue ",
                    " Video file write error, <ESC> to continue ", kVideoProblem},
       .arrange_store = every_tape_back},
      {.name = "ResetCustomers",
       .program = P::store,
       .menu = KeyScript{key::kCtrlE},
       .command = typed("OWNER\rY\r"),
       .messages = {kSetupReadError, " Cust file read error, <ESC> to continue ",
                    " Cust file write error, <ESC> to go back", kCustProblem},
       .arrange_store = every_tape_back},
      {.name = "EditTapeRecord",
       .program = P::store,
       .menu = KeyScript{key::kCtrlZ},
       .command = typed("OWNER\r") + KeyScript{key::kCtrlN} + typed("\r1\r7\r\r\r\r\r\r"),
       .messages = {kSetupReadError, " Video file read error, <ESC> to continue ",
                    " Video file write error, <ESC> to continue "}},
      {.name = "EditCustomerRecord",
       .program = P::store,
       .menu = KeyScript{key::kCtrlZ},
       .command = typed("OWNER\r") + KeyScript(2, key::kCtrlN) + typed("\r1\r\r\r\r9\r\r"),
       .messages = {kSetupReadError, " Cust file read error, <ESC> to continue ",
                    " Cust file write error, <ESC> to go back"}},
      {.name = "EditSetupRecord",
       .program = P::store,
       .menu = KeyScript{key::kCtrlZ},
       .command = typed("OWNER\r") + KeyScript(3, key::kCtrlN) + typed("\rSECRET\r5\r\r"),
       .messages = {kSetupReadError, " Setup file write error, <ESC> to continue "}},
      {.name = "EditRentalRecord",
       .program = P::store,
       .menu = KeyScript{key::kCtrlZ},
       .command = typed("OWNER\r") + KeyScript(4, key::kCtrlN) + typed("\r3\r\r\r9\r\r\r\r\r\r"),
       .messages = {kSetupReadError, " Rent file read error, <ESC> to continue ",
                    " Rent file write error, <ESC> to continue "},
       .arrange_store = a_free_rental_record},
      {.name = "RepairCustomers",
       .program = P::repair,
       .menu = repair_entry(0),
       .command = typed("\r\rY\r"),
       .messages = kCustomerRewriteMessages,
       .notices = kCopyFailed,
       .arrange_store = damage_to_repair},
      {.name = "RepairOneCustomer",
       .program = P::repair,
       .menu = repair_entry(0),
       .command = typed("\r1\r\r\r\r9\r"),
       .messages = {" Cannot open customer file ", " CUST file read ERROR", " Invalid number entered, hit <ESC> to go back",
                    " customer file read error, <ESC> to continue ",
                    " customer file write error, <ESC> to continue "}},
      {.name = "RepairTapes",
       .program = P::repair,
       .menu = repair_entry(1),
       .command = typed("\r\rY\r"),
       .messages = kTapeRewriteMessages,
       .notices = kCopyFailed,
       .arrange_store = damage_to_repair},
      {.name = "RepairOneTape",
       .program = P::repair,
       .menu = repair_entry(1),
       .command = typed("\r1\r7\r\r\r\r\r\r"),
       .messages = {" Cannot open videotapes file ", " Invalid number entered, hit <ESC> to go back",
                    " video file read error, <ESC> to continue ", " video file write error, <ESC> to continue "}},
      {.name = "ChangeFees",
       .program = P::repair,
       .menu = repair_entry(2),
       .command = typed("1\r2\r3\r4\r5\r6\r7\r8\r9\r1.5\r"),
       .messages = {" Cannot open videotapes file ", " Cannot open TEMP file ",
                    " Video file read error, <ESC> to go back", " Video file write error, <ESC> to continue "},
       .notices = kCopyFailed},
      {.name = "CompactRental",
       .program = P::repair,
       .menu = repair_entry(3),
       .command = {},
       .messages = kCompactionMessages,
       .notices = kCopyFailed,
       .arrange_store = damage_to_repair},
      {.name = "FixEverything",
       .program = P::repair,
       .menu = repair_entry(4),
       .command = typed("Y\rY\r\r\r\r"),
       .messages = kFixEverythingMessages,
       .notices = kFixEverythingNotices,
       .arrange_store = damage_to_repair},
      {.name = "FixEverythingCreatesRental",
       .program = P::repair,
       .menu = repair_entry(4),
       .command = typed("Y\rY\r\r\r\r"),
       .messages = kFixEverythingMessages,
       .notices = kFixEverythingNotices,
       .arrange_files = no_rental_file},
      {.name = "LoadBackup",
       .program = P::repair,
       .menu = repair_entry(5),
       .command = typed("YY"),
       .messages = {},
       .notices = kCopyFailed,
       .arrange_files = backup_on_diskette},
  };
}

// The runs work in a folder in memory where the machine has one: every command ends
// with a sync of the data files, which there costs nothing.
class FaultSweep : public StoreTest, public ::testing::WithParamInterface<SweepRow> {
 protected:
  // The row's store, written afresh in an empty folder.
  static void write_fixture(const SweepRow& row) {
    // This empties the working directory, folders such as the last run's backup included, so SetUp
    // must have moved to the test's folder first. A file left by the previous session would
    // otherwise show up as a difference.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    // The name indexes are those of the last sort, before the row's changes.
    StoreRecords store = sweep_store();
    write_name_index("cust.index", index_entries(sorted_names(store.customers)));
    write_name_index("video.index", index_entries(sorted_names(store.tapes)));
    // The indexes and the letter table must come from the same sorted lists, since the table holds
    // positions in them.
    write_letter_table("alpha.ind", first_positions(sorted_names(store.customers)),
                       first_positions(sorted_names(store.tapes)));
    // The order matters: after the indexes, so that they lag behind the change, and before
    // write_store, so that the change reaches the files.
    if (row.arrange_store != nullptr) row.arrange_store(store);
    write_store(store);
    write_file("star.index", nullptr, 0);

    // The braces zero the fields not set here. Sessions are compared byte for byte, so each
    // fixture has to be identical to the one before.
    SETUP_STRUCT setup{};
    // The scripts type this as OWNER and Enter wherever a password is asked for; changing it means
    // changing them.
    copy_field(setup.password, "OWNER");
    setup.member_period = 7;
    setup.late_fee = 1.0f;
    setup.max_rentals = 10;
    for (int rating = 0; rating < kVideoTypeCount; ++rating) set_allowed_days(setup, rating, 7);
    write_records<SETUP_STRUCT>("setup", {setup});
    TALLY_STRUCT day{};
    day.date_time = kToday;
    day.tapes_rented = 3;
    day.total_rental_fees = 7.5f;
    write_records<TALLY_STRUCT>("tally", {day});
    ITEMS_STRUCT item{};
    copy_field(item.name, "POPCORN");
    item.number = 1;
    item.status = 1;
    item.retail = 1.25f;
    item.qty = 40;
    write_records<ITEMS_STRUCT>("invet", {item});
    // Last, since these changes work on finished files: backup_on_diskette copies setup and
    // no_rental_file removes what write_store wrote.
    if (row.arrange_files != nullptr) row.arrange_files();
  }

  void SetUp() override {
    StoreTest::SetUp();
    // mkdtemp writes the folder's name over the X's, so this must be an array of its own and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/zam-sweep-XXXXXX";
    // Without /dev/shm, or when mkdtemp fails, memory_dir_ stays empty and the test goes on in the
    // folder StoreTest chose.
    if (std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern) != nullptr) {
      memory_dir_ = pattern;
      std::filesystem::current_path(memory_dir_);
    }
  }
  void TearDown() override {
    if (!memory_dir_.empty()) {
      // Leave the folder before deleting it, so that the process is not left in a working
      // directory that is gone and StoreTest finds its own again.
      std::filesystem::current_path(dir);
      std::error_code ignored;
      // With an error code given, a failed removal is not thrown and the base's TearDown still
      // runs.
      std::filesystem::remove_all(memory_dir_, ignored);
    }
    StoreTest::TearDown();
  }

 private:
  std::filesystem::path memory_dir_;
};

// Every operation of every session fails in turn (about 3,000 runs, a few seconds).
// A session longer than this would be sampled: its first and last operations, where
// the opening and the saving happen, and every tenth between, the rest being more of
// the same. ZAM_SWEEP_ALL=1 (`make sweep`) fails every one all the same.
constexpr long kEveryOperationUpTo = 3000;
constexpr long kSampledEnds = 100;
constexpr long kSampleStride = 10;

// Operations count from 1, as SweepKeys expects, and a count of 0 gives an empty list. With 4,000
// operations and `all` off, 1 to 100 and 3,901 to 4,000 are chosen and every tenth from 110 to
// 3,900: 200 + 380 = 580 runs. 3,000 operations are still all run.
std::vector<long> operations_to_fail(long count, bool all) {
  std::vector<long> chosen;
  for (long n = 1; n <= count; ++n)
    if (all || count <= kEveryOperationUpTo || n <= kSampledEnds || n > count - kSampledEnds || n % kSampleStride == 0)
      chosen.push_back(n);
  return chosen;
}

// A variable set to nothing counts as not set. For ZAM_SWEEP_ALL only its presence is used, so
// ZAM_SWEEP_ALL=0 also turns it on.
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// One run in detail, for the reproduction of a fault.
void show_run(const SessionOutcome& run, const FolderFiles& after) {
  std::cout << "messages:";
  for (const std::string& m : run.messages) std::cout << " \"" << m << "\"";
  std::cout << "\nnotices:";
  for (const std::string& m : run.notices) std::cout << " \"" << m << "\"";
  std::cout << "\nkeys left: " << run.keys_left << ", operations: " << run.operations << ", " << run.what << "\n";
  // count guards at, which throws for a name it does not know; a file the fault-free run does not
  // have is listed as different.
  for (const auto& [name, bytes] : run.files)
    if (after.count(name) == 0 || after.at(name) != bytes) std::cout << "differs from the fault-free run: " << name << "\n";
  std::cout << run.screen;
}

TEST_P(FaultSweep, EveryFailingOperationLeavesTheFilesSoundOrIsTold) {
  const SweepRow& row = GetParam();
  // Comparing with a std::string compares the text; two const char* would compare addresses. The
  // skip comes before any file is written.
  if (const char* only = setting("ZAM_SWEEP_ROW"); only != nullptr && row.name != std::string(only)) GTEST_SKIP();

  write_fixture(row);
  const FolderFiles before = folder_files();
  const SessionOutcome fault_free = run_session(row, 0);
  const std::vector<std::string> setup_faults = fault_free_faults(fault_free, before);
  // The fault-free session is the measure for all others: its count sets how many are run and its
  // files are what a silent run must leave. If it has faults itself, the rest would prove nothing,
  // so the test stops here.
  ASSERT_TRUE(setup_faults.empty()) << "the fault-free session of " << row.name << ": " << ::testing::PrintToString(setup_faults)
                                    << "\n" << fault_free.screen;
  const FolderFiles& after = fault_free.files;

  const char* one = setting("ZAM_SWEEP_N");
  // atol gives 0 for text that is no number, and 0 arms no fault. A number past the last operation
  // is never reached, so that run is like the fault-free one.
  const std::vector<long> failing =
      one != nullptr ? std::vector<long>{std::atol(one)}
                     : operations_to_fail(fault_free.operations, setting("ZAM_SWEEP_ALL") != nullptr);
  std::vector<std::string> faults;
  for (long n : failing) {
    // The previous session has written to the files, so operation n is the same one only if each
    // run starts from a new fixture.
    write_fixture(row);
    const SessionOutcome run = run_session(row, n);
    // Faults are gathered, not asserted one by one, so a single test lists all of them, each as
    // "N=17: ..." with the number to give ZAM_SWEEP_N.
    for (const std::string& f : sweep_faults(row, run, before, after))
      faults.push_back("N=" + std::to_string(n) + ": " + f);
    if (one != nullptr) show_run(run, after);
  }
  std::cout << "[ sweep    ] " << row.name << ": " << fault_free.operations << " operations, " << failing.size()
            << " of them failed in turn\n";
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << row.name << " (ZAM_SWEEP_ROW=" << row.name << " ZAM_SWEEP_N=n for one):" << all;
}

// Names the tests after the rows in place of 0, 1, 2. googletest takes only letters, digits and
// underscores here and no name twice, so `name` in SweepRow is bound by that too.
INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(sweep_rows()),
                         [](const ::testing::TestParamInfo<SweepRow>& row) { return std::string(row.param.name); });

}  // namespace
