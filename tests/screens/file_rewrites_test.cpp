// The repair program's rewrites of the tape, star and customer files, its editors of
// one tape and one customer, and the fee change by video type.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/file_rewrites.h"
#include "fix/repair_menu.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Seconds in a day; the store's dates are kept in seconds.
constexpr int32_t kDay = 86400;
// The line the screen must show for each scratch file copied back over a data file, so one for the
// customer or fee rewrite and two for the tape rewrite.
constexpr const char* kCopied = "        1 file(s) copied";

using Files = std::map<std::string, std::vector<uint8_t>>;

// The names of the files that differ between two snapshots, for short failure output.
std::vector<std::string> differing(const Files& a, const Files& b) {
  std::vector<std::string> names;
  // Catches a file that is gone from `b` as well as one whose bytes changed; the second loop adds
  // just the names new in `b`, so no name is listed twice.
  for (const auto& [name, bytes] : a)
    if (!b.contains(name) || b.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) names.push_back(name);
  return names;
}
// Compares the list of differing names with an empty one, so a failure prints a few names instead
// of whole files in bytes.
#define EXPECT_SAME_FILES(a, b) EXPECT_EQ(differing(a, b), std::vector<std::string>{})

// Common ground of the tests below: a store is built in memory, written to the working directory,
// a command runs on scripted keys, and the files are then compared byte for byte with an expected
// copy of the store.
class RewriteTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
    // Read once, after the base set-up, so that the dates put in the store and the dates expected
    // afterwards count from the same second.
    now = now_seconds();
  }

  // Every regular file of the working directory with its bytes.
  static Files all_files() {
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = file_bytes(entry.path().string());
    return files;
  }
  // What the store's files hold after `change` is made to a copy of `store`.
  static Files store_files(const StoreRecords& store) {
    // Rental and history are listed too, though no command here should touch them: a comparison
    // with data_files() fails if either changes, or if a file of some other name turns up.
    return {{"tapes", bytes_of(store.tapes)},
            {"star", bytes_of(store.stars)},
            {"cust", bytes_of(store.customers)},
            {"rental", bytes_of(store.rental)},
            {"hist", bytes_of(store.hist)}};
  }
  // Leaves out the two scratch files, which may remain after a rewrite or a failure. Tests that
  // must prove no scratch file was even begun compare all_files() instead.
  static Files data_files() {
    Files files = all_files();
    std::erase_if(files, [](const auto& f) { return f.first == "TEMPV" || f.first == "TEMPS"; });
    return files;
  }

  // The text of row `y` of a window at (1, 1), whose text area starts at column 3, row 2.
  static std::string row(int y, int width = 72) { return rtrim(text_at(3, y + 1, width)); }
  // Turns window coordinates into screen ones: (1, 4) in the window is column 3, row 5 of the
  // screen. Unlike row(), which reads the screen as it stands at the end, it also finds text that
  // has since been overwritten or closed.
  bool shown(int x, int y, const std::string& text) const { return was_shown_at(x + 2, y + 1, text); }
  // The row of a recorded frame, in the same window.
  static std::string frame_row(const Frame& f, int y) {
    std::string s;
    for (int x = 3; x <= 74; ++x) s += static_cast<char>(f.cells[y][x - 1].ch);
    return rtrim(s);
  }
  bool message_shown(const std::string& message) const { return message_window_was_shown(keys, message); }

  // Runs a command that must end by itself having read every key.
  void run(const std::function<void()>& command) {
    command();
    // A key left over means the command ended earlier than the script supposes, so each script
    // must match the questions and messages exactly.
    EXPECT_EQ(keys.keys_left(), 0u);
    // The commands work through these shared handles. Checking them here makes each failure case
    // also prove that its way out closes whatever had been opened.
    EXPECT_EQ(video_fp, nullptr);
    EXPECT_EQ(star_fp, nullptr);
    EXPECT_EQ(cust_fp, nullptr);
    EXPECT_EQ(tempv_fp, nullptr);
    EXPECT_EQ(temps_fp, nullptr);
  }

  int32_t now = 0;
  // Only a model in memory: changes to it reach the files when write_store() is called. Records
  // are numbered from 1, as in tape(1).
  StoreRecords store;
};

// ---- the tape rewrite ----

class TapeRewriteTest : public RewriteTest {
 protected:
  // Ten tapes, each with its star record at the same position, and two customers of whom the
  // second is deleted. Ratings and fees differ from tape to tape, so a record copied to the wrong
  // place shows up in the bytes.
  void SetUp() override {
    RewriteTest::SetUp();
    add_customer_record(store, "SMITH", "JOHN");  // 1, active
    add_customer_record(store, "GONE", "GARY");   // 2, deleted
    store.customer(2).status = kCustDeleted;
    for (int n = 1; n <= 10; ++n) {
      uint16_t t = add_tape_record(store, "TAPE " + std::to_string(n), "STAR " + std::to_string(n));
      store.tape(t).rating = static_cast<uint8_t>(n % 10);
      store.tape(t).fee = 1.25f * static_cast<float>(n);
      // Tapes get 91 to 100 and stars 71 to 80. As the two wrong series differ, the right numbers
      // can come only from a record's position, not from its partner.
      store.tape(t).number = static_cast<uint16_t>(90 + n);  // numbers gone wrong
      store.star(t).number = static_cast<uint16_t>(70 + n);
    }
  }
  // Puts a tape out in the model, with the rental dated whole days before `now`; call it before
  // write_store().
  void out(uint16_t tape, uint8_t status, uint16_t cust, int32_t days_ago) {
    VIDEO_STRUCT& v = store.tape(tape);
    v.status = status;
    v.cust_number = cust;
    v.date_rented = now - days_ago * kDay;
  }
};

// Each tape carries one kind of damage, or sits just inside a limit, so that a single run covers
// the rules together. Tapes 5 and 6 stand on the two sides of the 60-day limit, and tapes 3 and 6
// must keep their status and date.
TEST_F(TapeRewriteTest, RenumbersAndMendsEveryTieToACustomer) {
  out(2, kRented, 0, 3);      // out to nobody: back in store
  out(3, kDeleted, 0, 3);     // deleted stays deleted
  out(4, kRented, 3, 3);      // out to a customer past the last: back in store
  out(5, kLate, 1, 61);       // out 61 days: 30 days from now
  out(6, kRented, 1, 60);     // out 60 days: as it was
  out(7, kRented, 2, 3);      // out to a deleted customer: back in store
  out(8, 'Z', 1, 3);          // a status the store does not know, out to a customer: rented
  out(9, 'Z', 0, 3);          // the same to nobody: in store
  // With two customers, 3 is the first number past the last and must be cleared. Tape 1 names
  // customer 2, who is deleted but still has a record, so that tie stays.
  store.tape(10).last_rented_to = 3;
  store.tape(1).last_rented_to = 2;
  store.tape(5).last_rented_to = 7;
  write_store(store);

  // Starting from a full copy means that every field not changed below must come through the
  // rewrite untouched.
  StoreRecords expected = store;
  for (uint16_t t = 1; t <= 10; ++t) {
    expected.tape(t).number = t;
    expected.star(t).number = t;
  }
  // Only the status is mended: tapes 4 and 7 keep the customer number that no longer holds, 3 and
  // 2.
  for (uint16_t t : {uint16_t{2}, uint16_t{4}, uint16_t{7}, uint16_t{9}}) expected.tape(t).status = kInStore;
  expected.tape(8).status = kRented;
  // Compared to the second, so the command must read the same clock value as `now`. Tape 5 went
  // out 61 days ago and is moved to 30; tape 6, at exactly 60, is left alone.
  expected.tape(5).date_rented = now - 30 * kDay;
  expected.tape(5).last_rented_to = 0;
  expected.tape(10).last_rented_to = 0;
  keys.type("Y\r");

  run([] { edit_tapes(kWholeFile); });

  EXPECT_SAME_FILES(data_files(), store_files(expected));
  // The question's beep, and two for the tape out too long.
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(text_at(31, 1, 16), " FIX VIDEOTAPES ");
  EXPECT_EQ(text_at(1, 25, 80), std::string(27, ' ') + "<ESC> to exit the Program" + std::string(28, ' '));
  EXPECT_TRUE(shown(1, 4, " DO you really want to do this.. ? (Y/N)Y"));
  // Each name is written over the one before, so the last tape's remains. The two lines below it
  // are for the two files copied back, tapes and star.
  EXPECT_EQ(row(7), "TAPE 10");
  EXPECT_EQ(row(8), kCopied);
  EXPECT_EQ(row(9), kCopied);
  // The file put in place must be readable and writable by its owner and closed to everyone else;
  // the mask drops the type and special bits before comparing.
  EXPECT_EQ(fs::status("tapes").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(widx(), 1);  // the menu closes the window
}

TEST_F(TapeRewriteTest, ShowsEachTapeOnItsOwnClearedRow) {
  copy_field(store.tape(1).name, "A TITLE LONGER THAN THE NEXT");
  copy_field(store.tape(2).name, "SHORT");
  // Both files are cut to the same length, because a star file shorter than the tapes stops the
  // rewrite. The 28 letters of the first name would show behind "SHORT" if the row were not
  // cleared.
  store.tapes.resize(2);
  store.stars.resize(2);
  write_store(store);
  keys.type("Y\r");

  run([] { edit_tapes(kWholeFile); });

  // Each frame of the copies' output shows the last name alone on its row.
  EXPECT_EQ(row(7), "SHORT");
}

// Goes through the two questions that come before the confirmation: the last number, then Enter
// for the whole file. With 4 as the last number, tapes 5 to 10 are cut from both files. In the
// third script "4X" is no number and 70000 does not fit in 16 bits, so each is asked again until 3
// is taken; a small "y" confirms as well.
TEST_F(TapeRewriteTest, TheAskingWayToTheRewrite) {
  write_store(store);
  struct Case {
    const char* what;
    const char* script;
    size_t records;
  };
  const Case cases[] = {
      {"Enter twice rewrites the whole file", "\r\rY\r", 10},
      {"a smaller last number ends the files there", "4\r\rYES\r", 4},
      {"a refused last number is typed again", "4X\r70000\r3\r\ry\r", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The round before has shortened and renumbered the files, so the ten damaged records are put
    // back first.
    write_store(store);
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type(c.script);

    run([] { edit_tapes(kAskFirst); });

    std::vector<VIDEO_STRUCT> tapes = read_records<VIDEO_STRUCT>("tapes");
    ASSERT_EQ(tapes.size(), c.records);
    EXPECT_EQ(read_records<VIDEO2_STRUCT>("star").size(), c.records);
    for (size_t i = 0; i < tapes.size(); ++i) EXPECT_EQ(unsigned{tapes[i].number}, i + 1);
    EXPECT_TRUE(shown(1, 1, " Enter Last videotape number or <ENTER> for 10 : "));
    EXPECT_TRUE(shown(1, 2, " <ENTER> to Fix whole FILE or type number to fix: "));
  }
  // The refused entries beep.
  EXPECT_EQ(beeps(), 3);
}

TEST_F(TapeRewriteTest, AShortStarFileStopsItBeforeAnythingIsReplaced) {
  // Seven stars for ten tapes: the stars run out while the scratch files are being filled, before
  // either original is replaced. The closing ESC in the script answers the error message.
  store.stars.resize(7);
  write_store(store);
  const Files before = data_files();
  keys.type("Y\r").key(key::kEsc);

  run([] { edit_tapes(kWholeFile); });

  EXPECT_TRUE(message_shown(" Star file read error, <ESC> to continue "));
  EXPECT_SAME_FILES(data_files(), before);
}

// Breaks the nth call of one file operation at a time and expects the right message with the data
// files unchanged. Since tape and star writes alternate, write 19 is that of tape 10 (2 * 9 + 1),
// which shows that a failure on the last record also keeps the originals.
TEST_F(TapeRewriteTest, EveryFailureLeavesTheFilesAsTheyWere) {
  // Gives the rewrite a renter to look up; without a tape that is out, the customer record would
  // not be read and the third read in the table would not happen.
  out(2, kRented, 1, 3);
  write_store(store);
  const Files before = data_files();
  struct Case {
    FileOp op;
    int nth;
    const char* message;
    // A failed positioning takes three ESCs, because the general error message is shown besides
    // the one named here.
    int escs;  // keys the messages take
  };
  // Opens: "tapes" counted (1), "tapes", "star", "TEMPS", "TEMPV", "cust" counted
  // (6), "cust". Reads and positionings: a block of tapes, of stars, the renter of
  // tape 2. Writes: tape and star in turn. Flushes and closes at the end: TEMPV, TEMPS
  // (the closes after the two counts).
  const Case cases[] = {
      {FileOp::open, 2, " Cannot open videotapes file ", 1},
      {FileOp::open, 3, " Cannot open star file ", 1},
      {FileOp::open, 4, " Cannot open TEMPS file ", 1},
      {FileOp::open, 5, " Cannot open TEMP file ", 1},
      {FileOp::open, 7, " Cannot open customer file ", 1},
      {FileOp::read, 1, " video file read error, <ESC> to continue ", 1},
      {FileOp::read, 2, " Star file read error, <ESC> to continue ", 1},
      {FileOp::read, 3, " customer file read error, <ESC> to continue ", 1},
      {FileOp::seek, 1, " video file read error, <ESC> to continue ", 3},
      {FileOp::seek, 2, " Star file read error, <ESC> to continue ", 3},
      {FileOp::write, 1, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::write, 2, " Temp star file write error, <ESC> to continue ", 1},
      {FileOp::write, 19, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::flush, 1, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::flush, 2, " Temp star file write error, <ESC> to continue ", 1},
      {FileOp::close, 3, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::close, 4, " Temp star file write error, <ESC> to continue ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SCOPED_TRACE(c.nth);
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type("Y\r");
    for (int i = 0; i < c.escs; ++i) keys.key(key::kEsc);
    // Armed last, just before the command, because the nth call is counted from here.
    fail_file_op(c.op, c.nth);

    run([] { edit_tapes(kWholeFile); });

    EXPECT_TRUE(message_shown(c.message));
    EXPECT_SAME_FILES(data_files(), before);
    // Holds in both directions: the general message must appear after a failed positioning and
    // must not appear after the other failures.
    EXPECT_EQ(message_shown("Fetal error detected, Consult MERIDOC,<ESC> to go back"), c.escs == 3);
    EXPECT_FALSE(was_shown_at(3, 9, kCopied));
    clear_file_faults();
  }
}

// ---- the customer rewrite ----

class CustomerRewriteTest : public RewriteTest {
 protected:
  // Four customers with wrong numbers, 51 to 54, and values in fields the rewrite has no business
  // with, such as `paid` and `counter`, which must survive.
  void SetUp() override {
    RewriteTest::SetUp();
    for (const char* name : {"ANNA", "BOB", "CAROLINE", "DAN"}) {
      uint16_t c = add_customer_record(store, "LAST", name);
      store.customer(c).number = static_cast<uint16_t>(50 + c);
      store.customer(c).current_tapes = 2;
      store.customer(c).index_into_rented = c;
      store.customer(c).paid = 1;
      store.customer(c).counter = 9;
    }
    // The two sides of the limit: a count of 101 is taken as damage and dropped, while 100 is
    // still believed.
    store.customer(2).current_tapes = 101;
    store.customer(3).current_tapes = 100;
    store.customer(4).status = kCustDeleted;
  }
};

TEST_F(CustomerRewriteTest, RenumbersAndDropsCountsNoChainHolds) {
  write_store(store);
  StoreRecords expected = store;
  // The deleted customer is renumbered like the others, so that a record's number equals its
  // position throughout the file.
  for (uint16_t c = 1; c <= 4; ++c) expected.customer(c).number = c;
  // The count and the index into the rentals are cleared together. Customer 3, with a count of
  // 100, keeps both.
  expected.customer(2).current_tapes = 0;
  expected.customer(2).index_into_rented = 0;
  keys.type("Y\r");

  run([] { edit_cust(kWholeFile); });

  EXPECT_SAME_FILES(data_files(), store_files(expected));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(text_at(30, 1, 15), " FIX CUSTOMERS ");
  EXPECT_TRUE(shown(1, 4, " WARNING: Do you REALLY want to do this..? (Y/N) Y"));
  EXPECT_EQ(row(5, 69), "Correcting Cust Database, please Wait");
  // "CAROLINE" was longer: the blanks after each name cover what is left of it.
  EXPECT_EQ(row(7, 69), "DAN");
  EXPECT_EQ(row(8, 69), kCopied);
}

// Ending the file at customer 2 drops customers 3 and 4. The records read back count from 0, so
// customers[1] is customer 2, whose count of 101 has become 0: the shorter rewrite mends as well
// as cuts.
TEST_F(CustomerRewriteTest, TheAskingWayToTheRewrite) {
  write_store(store);
  keys.type("2\r\rY\r");

  run([] { edit_cust(kAskFirst); });

  std::vector<CUST_STRUCT> customers = read_records<CUST_STRUCT>("cust");
  ASSERT_EQ(customers.size(), 2u);
  EXPECT_EQ(unsigned{customers[1].number}, 2u);
  EXPECT_EQ(unsigned{customers[1].current_tapes}, 0u);
  EXPECT_TRUE(shown(1, 1, " Enter Last Customer number or <ENTER> for 4 : 2"));
  EXPECT_TRUE(shown(1, 2, " <ENTER> to Fix whole FILE or type number to fix: "));
}

// The same scheme as for the tapes, with one scratch file. Write 4 is the last of the four
// customers, and the flush and close cases fail after all records are written but before the
// original is replaced.
TEST_F(CustomerRewriteTest, EveryFailureLeavesTheFilesAsTheyWere) {
  write_store(store);
  const Files before = data_files();
  struct Case {
    FileOp op;
    int nth;
    const char* message;
    int escs;
  };
  // Opens: "cust" counted, "cust", "TEMPV". The close of TEMPV follows the count's.
  const Case cases[] = {
      {FileOp::open, 2, " Cannot open customer file ", 1},
      {FileOp::open, 3, " Cannot open TEMP file ", 1},
      {FileOp::read, 1, " customer file read error, <ESC> to continue ", 1},
      {FileOp::seek, 1, " customer file read error, <ESC> to continue ", 3},
      {FileOp::write, 1, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::write, 4, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::flush, 1, " Temp file write error, <ESC> to continue ", 1},
      {FileOp::close, 2, " Temp file write error, <ESC> to continue ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SCOPED_TRACE(c.nth);
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type("Y\r");
    for (int i = 0; i < c.escs; ++i) keys.key(key::kEsc);
    fail_file_op(c.op, c.nth);

    run([] { edit_cust(kWholeFile); });

    EXPECT_TRUE(message_shown(c.message));
    EXPECT_SAME_FILES(data_files(), before);
    clear_file_faults();
  }
}

// ---- both rewrites ----

TEST_F(RewriteTest, AnyAnswerButYChangesNothing) {
  add_customer_record(store, "SMITH");
  // Both records need mending, a count over 100 and a wrong tape number, so a rewrite started by
  // mistake would change the bytes and be noticed.
  store.customer(1).current_tapes = 101;
  add_tape_record(store, "ROCKY");
  store.tape(1).number = 9;
  write_store(store);
  const Files before = all_files();
  // A plain no, an empty answer, a "Y" that is not the first letter, and ESC.
  for (const char* answer : {"N\r", "\r", "NY\r", "\x1b"}) {
    for (bool tapes : {true, false}) {
      SCOPED_TRACE(answer);
      window_stack_reset();
      keys = HeadlessBackend();
      keys.type(answer);

      run([&] { tapes ? edit_tapes(kWholeFile) : edit_cust(kWholeFile); });

      EXPECT_SAME_FILES(all_files(), before);  // no scratch file either
    }
  }
}

TEST_F(RewriteTest, MissingFilesAreCreatedEmptyByTheCountAndRewrittenEmpty) {
  // No store is written here, so "cust" does not exist when the command starts. A file of no
  // records must still pass through the whole rewrite, down to the copy at the end.
  keys.type("Y\r");
  run([] { edit_cust(kWholeFile); });
  EXPECT_EQ(file_bytes("cust"), std::vector<uint8_t>{});
  EXPECT_TRUE(shown(1, 8, kCopied));
}

// ---- the editors of one record ----

class RecordEditorTest : public RewriteTest {
 protected:
  // Three tapes and two customers, with tape 2 out to customer 2. The shown fields of tape 2 hold
  // mostly different values, which helps tell from a prompt which field it printed.
  void SetUp() override {
    RewriteTest::SetUp();
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    add_tape_record(store, "ROCKY");
    add_tape_record(store, "SHOLAY");
    add_tape_record(store, "DEEWAR");
    // Taken after the last tape is added, because adding a record to the vector may move the
    // others and leave the reference dangling.
    VIDEO_STRUCT& sholay = store.tape(2);
    sholay.times_rented = 4;
    sholay.status = kRented;
    sholay.cust_number = 2;
    sholay.last_rented_to = 1;
    sholay.next_name = 3;
    CUST_STRUCT& mary = store.customer(2);
    mary.current_tapes = 1;
    mary.index_into_rented = 1;
    write_store(store);
  }
};

TEST_F(RecordEditorTest, ATapesFieldsShownAndPatched) {
  // Tape 2: times rented kept, status 49 (in store), number kept, renter 0, last
  // renter 2, the extra field kept; a letter and a value over 16 bits are refused.
  keys.type("\r2\r\r49\r\rX\r0\r65536\r2\r\r");

  run([] { edit_tapes(kAskFirst); });

  StoreRecords expected = store;
  expected.tape(2).status = kInStore;
  expected.tape(2).cust_number = 0;
  expected.tape(2).last_rented_to = 2;
  EXPECT_SAME_FILES(data_files(), store_files(expected));
  // Just the two refusals, "X" and 65536, which is one more than 16 bits hold. Patching a single
  // record asks for no confirmation, so there is no beep for that.
  EXPECT_EQ(beeps(), 2);
  EXPECT_TRUE(shown(1, 3, "NAME :SHOLAY "));
  const std::vector<std::string> labels = {
      "Number of times rented= 4 = ",
      "status=50 (49=INSTORE, 50=RENTED,52=DELETED)= 49",
      "Tape Number= 2 = ",
      "Rented to cust num= 2 = 0",
      "Last rented to= 1 = 2",
      "Exta= 3 = ",
  };
  // One field to a row, from window row 4 on. Each shows the old value and then what was typed; a
  // field passed with Enter has nothing after its last sign.
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(shown(1, static_cast<int>(4 + i), labels[i])) << labels[i];
  // One record is patched in place, without going through a scratch file.
  EXPECT_FALSE(fs::exists("TEMPV"));
}

TEST_F(RecordEditorTest, ACustomersFieldsShownAndPatched) {
  // Enter for the last number, customer 2, Enter to keep the number, then status 1, no tapes and
  // index 0.
  keys.type("\r2\r\r1\r0\r0\r");

  run([] { edit_cust(kAskFirst); });

  StoreRecords expected = store;
  expected.customer(2).status = 1;
  expected.customer(2).current_tapes = 0;
  expected.customer(2).index_into_rented = 0;
  EXPECT_SAME_FILES(data_files(), store_files(expected));
  EXPECT_EQ(row(3, 69), "NAME :MARY JONES");
  const std::vector<std::string> labels = {
      "Cust number= 2 = ",
      "Cust status= 1 (1=ACTIVE, 2=DELETED)= 1",
      "Have current tapes= 1 0",
      "Index to rental 1= 0",
  };
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(shown(1, static_cast<int>(4 + i), labels[i])) << labels[i];
}

// Unlike a bad last number, which is asked again, a bad record number ends the command with a
// message. The limit is the last number typed, not the length of the file: after "1" tape 2 is
// refused although it exists. "00" is read as zero and refused like "0".
TEST_F(RecordEditorTest, ANumberThatNamesNoRecordIsRefused) {
  const Files before = all_files();
  struct Case {
    const char* what;
    const char* script;
    bool tapes;
  };
  const Case cases[] = {
      {"a tape above the last", "\r4\r", true},
      {"a tape above a smaller last number", "1\r2\r", true},
      {"tape 0", "\r0\r", true},
      {"not a number", "\rX\r", true},
      {"a customer above the last", "\r3\r", false},
      {"customer 0", "\r00\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type(c.script).key(key::kEsc);

    run([&] { c.tapes ? edit_tapes(kAskFirst) : edit_cust(kAskFirst); });

    EXPECT_TRUE(message_shown(" Invalid number entered, hit <ESC> to go back"));
    EXPECT_SAME_FILES(all_files(), before);
  }
}

// ESC in any field must drop the fields already answered too, so nothing may be written before the
// last one is done.
TEST_F(RecordEditorTest, EscAtEveryQuestionLeavesEveryFile) {
  const Files before = all_files();
  std::vector<std::pair<std::string, bool>> scripts = {{"\x1b", true}, {"\r\x1b", true}, {"\r\r\x1b", true},
                                                       {"\x1b", false}, {"\r\x1b", false}, {"\r\r\x1b", false}};
  // Passes `field` prompts with Enter and gives ESC at the next: six fields for a tape, four for a
  // customer.
  for (int field = 0; field < 6; ++field) scripts.push_back({"\r2\r" + std::string(field, '\r') + "\x1b", true});
  for (int field = 0; field < 4; ++field) scripts.push_back({"\r1\r" + std::string(field, '\r') + "\x1b", false});
  for (const auto& [script, asks_tapes] : scripts) {
    // A plain copy for the lambda below, since not every compiler lets a lambda capture a
    // structured binding.
    const bool tapes = asks_tapes;
    SCOPED_TRACE(script.size());
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type(script);

    run([&] { tapes ? edit_tapes(kAskFirst) : edit_cust(kAskFirst); });

    EXPECT_SAME_FILES(all_files(), before);
    // Two Enters lead to the confirmation of the whole-file rewrite, the only question on these
    // paths that beeps.
    EXPECT_EQ(beeps(), script == "\r\r\x1b" ? 1 : 0);
  }
}

// An editor writes straight into the data file, so not every failure leaves it as it was. A failed
// read or write changes nothing, but when the flush, sync or close fails the record has already
// been handed over: the error is reported and the new value is in the file.
TEST_F(RecordEditorTest, FailuresOfTheEditors) {
  StoreRecords tape_patched = store, customer_patched = store;
  tape_patched.tape(2).times_rented = 7;
  customer_patched.customer(2).current_tapes = 7;
  const Files before = data_files();
  const Files after_tape = store_files(tape_patched);
  const Files after_customer = store_files(customer_patched);
  struct Case {
    bool tapes;
    FileOp op;
    int nth;
    const char* message;
    bool changed;  // whether the record reached the file all the same
  };
  // Opens: the count, then the file itself; the closes: the count's, then the file's.
  const Case cases[] = {
      {true, FileOp::open, 2, " Cannot open videotapes file ", false},
      {true, FileOp::read, 1, " video file read error, <ESC> to continue ", false},
      {true, FileOp::write, 1, " video file write error, <ESC> to continue ", false},
      {true, FileOp::flush, 1, " video file write error, <ESC> to continue ", true},
      {true, FileOp::sync, 1, " video file write error, <ESC> to continue ", true},
      {true, FileOp::close, 2, " video file write error, <ESC> to continue ", true},
      {false, FileOp::open, 2, " CUST file read ERROR", false},
      {false, FileOp::read, 1, " customer file read error, <ESC> to continue ", false},
      {false, FileOp::write, 1, " customer file write error, <ESC> to continue ", false},
      {false, FileOp::sync, 1, " customer file write error, <ESC> to continue ", true},
      {false, FileOp::close, 2, " customer file write error, <ESC> to continue ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Needed in each round, because the cases marked as changed leave a patched file behind.
    write_store(store);
    window_stack_reset();
    keys = HeadlessBackend();
    // Each script sets one field to 7 and keeps the rest: the first field of the tape, the third
    // of the customer. When the open or read fails before the fields are asked, the message has to
    // swallow the remaining keys up to the ESC, since run() allows none to be left.
    keys.type(c.tapes ? "\r2\r7\r\r\r\r\r\r" : "\r2\r\r\r7\r\r").key(key::kEsc);
    fail_file_op(c.op, c.nth);

    run([&] { c.tapes ? edit_tapes(kAskFirst) : edit_cust(kAskFirst); });

    EXPECT_TRUE(message_shown(c.message));
    EXPECT_SAME_FILES(data_files(), c.changed ? (c.tapes ? after_tape : after_customer) : before);
    clear_file_faults();
  }
}

// ---- the fee change ----

class FeeChangeTest : public RewriteTest {
 protected:
  void SetUp() override {
    RewriteTest::SetUp();
    // One tape for each of the ten types, then a second of type 3 and one of type 12, which has no
    // prompt. The old fee of 9.99 is typed in no test, so a tape that was passed over stands out.
    for (int rating : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 12}) {
      uint16_t t = add_tape_record(store, "TAPE " + std::to_string(rating));
      store.tape(t).rating = static_cast<uint8_t>(rating);
      store.tape(t).fee = 9.99f;
    }
    // The second tape of type 3 is deleted; it is expected to take the new fee all the same.
    store.tape(11).status = kDeleted;
    write_store(store);
  }
};

TEST_F(FeeChangeTest, EachTapeTakesTheFeeOfItsType) {
  // Ten answers for types 0 to 9 in order. The fractions used are exact in binary, so the fees can
  // be compared byte for byte.
  keys.type("0.5\r1\r2.25\r3\r4\r5\r6\r7\r8\r9.75\r");

  run(change_fees);

  const float fees[] = {0.5f, 1, 2.25f, 3, 4, 5, 6, 7, 8, 9.75f};
  StoreRecords expected = store;
  for (VIDEO_STRUCT& tape : expected.tapes) {
    // A type from 0 to 9 picks the fee typed at that place, so both tapes of type 3 get 3; type 12
    // lies outside the table and gets 1.00.
    int rating = tape.rating;
    tape.fee = rating < 10 ? fees[rating] : 1.00f;
  }
  EXPECT_SAME_FILES(data_files(), store_files(expected));
  EXPECT_EQ(text_at(16, 1, 13), " Change fees ");
  const char* const prompts[] = {"Songs Tape Fee:     ", "Indian Tape Fee:    ", "Pakistani Tape Fee: ",
                                 "Drama Tape Fee:     ", "Bengali Tape Fee:   ", "Gujrati Tape Fee:   ",
                                 "Tamil Tape Fee:     ", "Others Tape Fee:    ", "Mal Tape Fee:       ",
                                 "Kan Tape Fee:       "};
  // The prompts stand on screen rows 2 to 11, one for each type in order.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(text_at(3, 2 + i, 20), prompts[i]) << i;
  EXPECT_EQ(row(1, 40), "Songs Tape Fee:     0.5");
  EXPECT_EQ(text_at(3, 12, 24), "Rating 12 fee=1.00      ");  // the last tape's
  EXPECT_EQ(row(12, 40), kCopied);
}

// Enter here means a fee of 0, not "keep the old one" as in the record editors. Type 12 is never
// asked about and still gets 1.00.
TEST_F(FeeChangeTest, EnterAtEveryPromptSetsEveryFeeToNothing) {
  keys.type(std::string(10, '\r'));

  run(change_fees);

  for (const VIDEO_STRUCT& tape : read_records<VIDEO_STRUCT>("tapes")) {
    int rating = tape.rating;
    float fee = tape.fee;
    EXPECT_EQ(fee, rating == 12 ? 1.00f : 0.0f) << rating;
  }
}

TEST_F(FeeChangeTest, EscAtAnyPromptChangesNothing) {
  const Files before = all_files();
  // ESC at each of the ten prompts in turn, after Enter at those before it. Comparing all files
  // also shows that no scratch file is made until the last fee is in.
  for (int prompt = 0; prompt < 10; ++prompt) {
    SCOPED_TRACE(prompt);
    window_stack_reset();
    keys = HeadlessBackend();
    keys.type(std::string(static_cast<size_t>(prompt), '\r')).key(key::kEsc);

    run(change_fees);

    EXPECT_SAME_FILES(all_files(), before);
  }
}

// The new records go to a scratch file first, so even a failure at write 12, the last tape, or at
// the closing of that file leaves the old fees in place.
TEST_F(FeeChangeTest, EveryFailureLeavesTheFeesAsTheyWere) {
  const Files before = data_files();
  struct Case {
    FileOp op;
    int nth;
    const char* message;
    bool prompts;  // whether the fees were asked
  };
  // Opens: "tapes", the count, "TEMPV"; the closes: the count's, then TEMPV's.
  const Case cases[] = {
      {FileOp::open, 1, " Cannot open videotapes file ", false},
      {FileOp::open, 3, " Cannot open TEMP file ", true},
      {FileOp::read, 1, " Video file read error, <ESC> to go back", true},
      {FileOp::write, 1, " Video file write error, <ESC> to continue ", true},
      {FileOp::write, 12, " Video file write error, <ESC> to continue ", true},
      {FileOp::flush, 1, " Video file write error, <ESC> to continue ", true},
      {FileOp::close, 2, " Video file write error, <ESC> to continue ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    window_stack_reset();
    keys = HeadlessBackend();
    // When the first open fails no fee is asked for, and the script is then just the ESC for the
    // message.
    if (c.prompts) keys.type("1\r2\r3\r4\r5\r6\r7\r8\r9\r1\r");
    keys.key(key::kEsc);
    fail_file_op(c.op, c.nth);

    run(change_fees);

    EXPECT_TRUE(message_shown(c.message));
    EXPECT_SAME_FILES(data_files(), before);
    // A file that cannot be opened closes the window with the message.
    EXPECT_EQ(widx(), c.prompts ? 1 : 0);
    clear_file_faults();
  }
}

// ---- the menu ----

TEST_F(RewriteTest, TheMenuEntriesOpenTheirWindows) {
  struct Case {
    int entry;
    int title_x;
    const char* title;
  };
  const Case cases[] = {{0, 30, " FIX CUSTOMERS "}, {1, 31, " FIX VIDEOTAPES "}, {2, 16, " Change fees "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    console_reset();
    window_stack_reset();
    keys = HeadlessBackend();
    // Moves down from the first entry to the one under test: no step for customers, one for tapes,
    // two for fees.
    for (int i = 0; i < c.entry; ++i) keys.extended(key::kDown);
    // The entry, ESC at its first question, then EXIT.
    keys.key(key::kEnter).key(key::kEsc).extended(key::kUp).key(key::kEnter);
    write_store(store);

    run(repair_main);

    EXPECT_TRUE(was_shown_at(c.title_x, 1, c.title));
  }
}

}  // namespace
