// The owner's maintenance keys: the two bulk resets, each stopping at a failing
// record, and the raw editor of single records, field by field.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/maintenance.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"

namespace {

// The window the main loop opens for the three keys: its text area is screen columns
// 22 to 75, rows 5 to 7.
constexpr int kAreaLeft = 22, kAreaTop = 5, kAreaWidth = 54;

// The data files compared byte by byte after a command, including those it has no business with,
// so a stray write to another file fails the test too.
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist", "setup"};
using Files = std::map<std::string, std::vector<uint8_t>>;

// Shown when a record cannot be reached: a failed positioning or record number 0. The failing read
// or write then shows its own message, and closing the pair takes three ESC keys.
constexpr char kFatal[] = "Fetal error detected, <ESC> and Run (Fix Database)";
constexpr char kWarning[] = " WARNING: Do you REALLY want to do this ";

// `value` as the `width` little-endian bytes of a record field.
std::vector<uint8_t> le(uint32_t value, size_t width) {
  // Lowest byte first, and bits above the width are dropped: le(300, 2) gives 0x2C, 0x01.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}
// Pads with zeros to the full width, so a comparison also catches remains of a longer old text.
// `text` must not be longer than `width`.
std::vector<uint8_t> text_bytes(const char* text, size_t width) {
  std::vector<uint8_t> bytes(width, 0);
  std::memcpy(bytes.data(), text, std::strlen(text));
  return bytes;
}

// Keeps the records in memory, where a test may still change them; start() writes them out, opens
// the files and takes the snapshot `before`. A test then queues keys, runs the command and
// compares whole files with `before`, patched only where a change is expected, so that an
// unexpected byte anywhere in them shows up.
class MaintenanceTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Read once, so that the dates below are all relative to the same moment.
    const int32_t now = now_seconds();
    add_tape_record(store, "SHOLAY");
    add_tape_record(store, "DEEWAR");
    add_tape_record(store, "ROCKY");
    add_tape_record(store, "JAWS");
    add_tape_record(store, "ZANJEER");
    VIDEO_STRUCT& sholay = store.tape(1);
    // The fields a reset must clear get values other than the reset ones, and so do rating,
    // category and date, which it must keep; otherwise neither outcome could be told from doing
    // nothing.
    sholay.times_rented = 3;
    sholay.last_rented_to = 2;
    sholay.next_name = 7;
    sholay.fee = 2.5f;
    sholay.rating = 4;
    sholay.category = 'C';
    sholay.date_rented = now - 40 * 86400;
    store.tape(3).status = kDeleted;
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    add_customer_record(store, "KHAN", "AMIR");
    // Customer 1 takes tapes 2 and 5, which share rental record 1; customer 2 takes tape 4 in
    // record 2. The rental editor's labels quote record 1.
    rent_tape(store, 1, 2, now - 3600);
    rent_tape(store, 1, 5, now - 3600);
    rent_tape(store, 2, 4, now - 9 * 86400);
    // Set after the renting, which leaves a tape marked as rented. The tapes then cover rented (2
    // and 5), late (4) and deleted (3).
    store.tape(4).status = kLate;
    // Tape 2 is the record the tape editor opens, so these two values appear in the labels of
    // kEditors.
    store.tape(2).last_rented_to = 3;
    store.tape(2).next_name = 7;
    store.customer(2).paid = 1;
    store.customer(2).member = kMemberMark;
    store.customer(3).status = kCustDeleted;
    // Gives the deleted customer something to clear, so that a reset passing over deleted records
    // would be noticed.
    store.customer(3).counter = 6;

    // Five characters, longer than some of the passwords typed later, so that a tail left behind
    // by a shorter one would show.
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 5;
    setup.member_period = 7;
    setup.index_cust = 9;
    setup.index_tapes = 8;
  }

  // The files as the command finds them, in the window the main loop opens for it.
  void start(const char* title) {
    // The handles are closed before the files are rewritten, and the snapshot is taken once they
    // are open again, just before the command can touch anything. Keys have to be queued after
    // this call but before the command runs.
    close_all_files();
    window_stack_reset();
    write_store(store);
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(setup_fp, nullptr);
    before = snapshot();
    put_window1(4, 15, 20, 4, 78, 9, title, previous_menu_prompt());
    // Clearing comes last, so the frames searched later belong to the command alone.
    keys.frames.clear();
  }
  // Runs the command on the queued keys; it must end by itself with every key used.
  void run(void (*command)()) {
    command();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1) << "the window is the main loop's to close";
  }
  // Lets the key script run out in the middle of the command. The exception leaves the screen as
  // it stood while waiting, which is how the tests look at a half-finished entry.
  void run_until_waiting(void (*command)()) { EXPECT_THROW(command(), KeyScriptExhausted); }

  static Files snapshot() {
    Files files;
    for (const char* name : kDataFiles) files[name] = file_bytes(name);
    return files;
  }
  // Every data file after the handles are closed.
  static Files files_after() {
    // Closing writes out what the streams still buffer. A record whose flush was made to fail
    // therefore does appear in these bytes.
    close_all_files();
    return snapshot();
  }
  // The files as they were, with the given records in place of theirs.
  Files before_with(const std::vector<VIDEO_STRUCT>& tapes) const {
    // Replaces the whole tapes file in a copy of `before`; the other files must still match
    // exactly.
    Files files = before;
    files["tapes"] = bytes_of(tapes);
    return files;
  }
  Files before_with(const std::vector<CUST_STRUCT>& customers) const {
    Files files = before;
    files["cust"] = bytes_of(customers);
    return files;
  }

  // Trailing blanks are cut off, so an empty row compares equal to "". Row 2 is screen row 5 + 2 -
  // 1 = 6.
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // Searches the recorded frames rather than the present screen, so it also finds text that was
  // overwritten since.
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }
  // Whether a frame showed `label` from the start of row 2 (wrapping onto row 3 as a
  // long one does) with the cursor right after it, waiting for the entry: so its
  // trailing blanks count.
  bool label_shown(const std::string& label) const {
    // The cursor position follows from the label's length. The tape status label has 55 characters
    // in an area 54 wide: 55 % 54 = 1 puts the cursor at column 23, and 55 / 54 = 1 moves it down
    // to screen row 7.
    const int x = kAreaLeft + static_cast<int>(label.size()) % kAreaWidth;
    const int y = kAreaTop + 1 + static_cast<int>(label.size()) / kAreaWidth;
    for (const Frame& f : keys.frames) {
      if (f.cursor_x != x || f.cursor_y != y) continue;
      // Joins rows 2 and 3 of the area into 108 characters, so that a wrapped label can be
      // compared in one piece. The cells count from 0, so index kAreaTop is already row 2.
      std::string rows;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < kAreaWidth; ++c) rows += static_cast<char>(f.cells[kAreaTop + r][kAreaLeft - 1 + c].ch);
      if (rows.compare(0, label.size(), label) == 0) return true;
    }
    return false;
  }
  // Looks at each screen line separately, anywhere on the screen; a text broken over two lines is
  // not found.
  bool ever_shown(const std::string& text) const {
    for (const Frame& f : keys.frames)
      for (const auto& line : f.cells) {
        std::string s;
        for (const Cell& c : line) s += static_cast<char>(c.ch);
        if (s.find(text) != std::string::npos) return true;
      }
    return false;
  }
  bool message_window_opened() const { return was_shown_at(31, 25, "<ESC> to go Back"); }

  // A tape as Ctrl-D leaves it.
  static VIDEO_STRUCT reset(VIDEO_STRUCT tape) {
    // The renter's number, the dates, the rating and the category are left alone on purpose: the
    // reset is expected to keep them.
    tape.times_rented = 0;
    tape.last_rented_to = 0;
    tape.next_name = 0;
    tape.status = kInStore;
    tape.fee = 1.00f;
    return tape;
  }
  // Status, paid mark and membership stay. Customer 3's counter goes from 6 to 0 although that
  // customer is deleted.
  static CUST_STRUCT reset(CUST_STRUCT cust) {
    cust.current_tapes = 0;
    cust.index_into_rented = 0;
    cust.counter = 0;
    return cust;
  }
  // The records with the first `count` reset, the others as they were.
  template <typename R>
  static std::vector<R> first_reset(std::vector<R> records, size_t count) {
    // Picks the reset() that fits the record type. A count of 0 returns the records as they are,
    // and a count beyond the end stops at the last record.
    for (size_t i = 0; i < count && i < records.size(); ++i) records[i] = reset(records[i]);
    return records;
  }

  // Changes made here reach the files only with the next start().
  StoreRecords store;
  // Starts out zeroed, so the bytes of fields not set in SetUp are defined and can be compared.
  SETUP_STRUCT setup{};
  // Taken by start(); the expected contents are built from copies of it.
  Files before;
};

// ---- Ctrl-D and Ctrl-E ----

struct Answer {
  const char* what;
  std::function<void(HeadlessBackend&)> type;
  bool resets;
};
// The first character of a finished entry decides: "OK YES" is a refusal although it contains YES,
// and an ESC after Y throws the entry away.
const std::vector<Answer> kAnswers = {
    {"N", [](HeadlessBackend& k) { k.type("N\r"); }, false},
    {"Enter alone", [](HeadlessBackend& k) { k.type("\r"); }, false},
    {"NO", [](HeadlessBackend& k) { k.type("no\r"); }, false},
    {"a word not starting with Y", [](HeadlessBackend& k) { k.type("OK YES\r"); }, false},
    {"ESC", [](HeadlessBackend& k) { k.key(key::kEsc); }, false},
    {"YES, typed after a Y cancelled", [](HeadlessBackend& k) { k.type("Y").key(key::kEsc); }, false},
    {"y", [](HeadlessBackend& k) { k.type("y\r"); }, true},
    {"YES", [](HeadlessBackend& k) { k.type("YES\r"); }, true},
    {"yes in lower case", [](HeadlessBackend& k) { k.type("yes\r"); }, true},
};

TEST_F(MaintenanceTest, ResetTapesAsksFirstAndAYesPutsEveryTapeInStoreWithTheFeeOne) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.what);
    start(" Reset Tapes ");
    // The count of beeps runs on through the loop, so each round measures from its own start.
    int beeps_before = beeps();
    a.type(keys);
    run(reset_tapes);
    EXPECT_TRUE(shown(1, 1, kWarning));
    EXPECT_EQ(beeps(), beeps_before);
    if (!a.resets) {
      // Names of reset records are shown on this row, so an empty row means that no record was
      // begun.
      EXPECT_EQ(row(3), "");
      EXPECT_EQ(files_after(), before);
      continue;
    }
    EXPECT_EQ(row(3), "ZANJEER") << "the last tape reset";
    // Rented, late and deleted tapes alike; each keeps its customer, date, type and category.
    EXPECT_EQ(files_after(), before_with(first_reset(store.tapes, store.tapes.size())));
    const std::vector<VIDEO_STRUCT> tapes = read_records<VIDEO_STRUCT>("tapes");
    ASSERT_EQ(tapes.size(), 5u);
    // Packed fields, compared by value.
    const uint8_t status = tapes[1].status, rating = tapes[0].rating, category = tapes[0].category;
    const float fee = tapes[1].fee;
    const uint16_t renter = tapes[1].cust_number;
    const int32_t date_rented = tapes[0].date_rented, date_before = store.tape(1).date_rented;
    EXPECT_EQ(status, kInStore);
    EXPECT_EQ(fee, 1.00f);
    EXPECT_EQ(renter, 1) << "a tape that was rented still names its customer";
    EXPECT_EQ(date_rented, date_before);
    EXPECT_EQ(rating, 4);
    EXPECT_EQ(category, 'C');
  }
}

TEST_F(MaintenanceTest, ResetCustWarnsWithABeepAndAYesClearsEveryCustomersRentalState) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.what);
    start(" Reset Cust ");
    int beeps_before = beeps();
    a.type(keys);
    run(reset_cust);
    EXPECT_TRUE(shown(1, 1, "Updating Cust Database, please Wait"));
    EXPECT_TRUE(shown(1, 2, kWarning));
    // The one beep belongs to the warning, so it is heard whatever the answer; the tapes reset
    // gives none.
    EXPECT_EQ(beeps(), beeps_before + 1);
    if (!a.resets) {
      EXPECT_EQ(row(3), "");
      EXPECT_EQ(files_after(), before);
      continue;
    }
    EXPECT_EQ(row(3), "AMIR") << "the last customer's first name";
    // Status, the unpaid mark and the membership stay; the rental file is not touched.
    EXPECT_EQ(files_after(), before_with(first_reset(store.customers, store.customers.size())));
  }
}

// A bulk reset reads, writes and flushes one record after another: each record
// takes two positionings (read, write), one read, one write and one flush.
TEST_F(MaintenanceTest, TheBulkResetsStopAtAFailingRecordLeavingTheRestUntouched) {
  // `nth` counts operations from the start of the command. With two positionings to a record,
  // record r uses seeks 2r - 1 for its read and 2r for its write: the third tape fails at 5 or 6,
  // the second customer at 3 or 4.
  struct Case {
    const char* what;
    void (*command)();
    const char* title;
    FileOp op;
    int nth;
    std::vector<const char*> messages;
    size_t changed;  // the records reset, from the first, as the files hold them afterwards
  };
  const Case cases[] = {
      {"first tape unreadable", reset_tapes, " Reset Tapes ", FileOp::read, 1,
       {" Video file read error, <ESC> to continue "}, 0},
      {"third tape unreadable", reset_tapes, " Reset Tapes ", FileOp::read, 3,
       {" Video file read error, <ESC> to continue "}, 2},
      {"third tape out of place for its read", reset_tapes, " Reset Tapes ", FileOp::seek, 5,
       {kFatal, " Video file read error, <ESC> to continue "}, 2},
      {"third tape out of place for its write", reset_tapes, " Reset Tapes ", FileOp::seek, 6,
       {kFatal, " Video file write error, <ESC> to continue "}, 2},
      {"third tape not written", reset_tapes, " Reset Tapes ", FileOp::write, 3,
       {" Video file write error, <ESC> to continue "}, 2},
      // The record stays in the stream's buffer, and reaches the file when it is closed.
      {"third tape not flushed", reset_tapes, " Reset Tapes ", FileOp::flush, 3,
       {" Video file write error, <ESC> to continue "}, 3},
      {"last tape unreadable", reset_tapes, " Reset Tapes ", FileOp::read, 5,
       {" Video file read error, <ESC> to continue "}, 4},
      {"first customer unreadable", reset_cust, " Reset Cust ", FileOp::read, 1,
       {" Cust file read error, <ESC> to continue "}, 0},
      {"second customer unreadable", reset_cust, " Reset Cust ", FileOp::read, 2,
       {" Cust file read error, <ESC> to continue "}, 1},
      {"second customer out of place for its read", reset_cust, " Reset Cust ", FileOp::seek, 3,
       {kFatal, " Cust file read error, <ESC> to continue "}, 1},
      {"second customer out of place for its write", reset_cust, " Reset Cust ", FileOp::seek, 4,
       {kFatal, " Cust file write error, <ESC> to go back"}, 1},
      {"second customer not written", reset_cust, " Reset Cust ", FileOp::write, 2,
       {" Cust file write error, <ESC> to go back"}, 1},
      {"second customer not flushed", reset_cust, " Reset Cust ", FileOp::flush, 2,
       {" Cust file write error, <ESC> to go back"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.title);
    keys.type("Y\r");
    for (size_t i = 0; i < c.messages.size(); ++i) keys.key(key::kEsc);
    // A seek case has two messages and so needs three ESC keys. With one too few the script would
    // run out, and with one too many run() would find a key left.
    if (c.op == FileOp::seek) keys.key(key::kEsc);  // one more after a damaged file's message
    // Armed after start(), whose own file operations would otherwise be counted.
    fail_file_op(c.op, c.nth);
    run(c.command);
    clear_file_faults();
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    // The command tells which file may change; the other is expected exactly as it was.
    const Files expected = c.command == reset_tapes ? before_with(first_reset(store.tapes, c.changed))
                                                    : before_with(first_reset(store.customers, c.changed));
    EXPECT_EQ(files_after(), expected);
  }
}

// ---- Ctrl-Z: the choice of record ----

TEST_F(MaintenanceTest, CtrlNStepsThroughTheFourKindsOfRecordAndEnterEditsTheChosenOne) {
  // The choice goes round five positions: none, then the four kinds. Steps 0 and 5 both stand on
  // none, where Enter ends the command, and step 6 is the same as step 1.
  struct Case {
    int steps;
    const char* choice_row;  // row 2 as the last step left it
    const char* opened;      // what the editor shows first; "" when nothing opens
  };
  const Case cases[] = {
      {0, "", ""},
      {1, "TAPES RECORD", " Enter video number :"},
      {2, "CUST RECORD", "Enter cust number :"},
      {3, "SETUP RECORD", ""},
      {4, "RENTAL RECORD", "Enter rental number :"},
      {5, "RENTAL RECORD", ""},  // none again: the row still shows the last kind
      {6, "TAPES RECORD", " Enter video number :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    start(" change record");
    for (int i = 0; i < c.steps; ++i) keys.key(key::kCtrlN);
    keys.key(key::kEnter);
    if (c.steps % 5 == 0) {
      run(change_record);
      EXPECT_EQ(row(1), "");
      EXPECT_EQ(row(2), c.choice_row);
      EXPECT_EQ(files_after(), before);
      continue;
    }
    // The chosen editor waits for its first entry and no key is left, so the command cannot return
    // normally here.
    run_until_waiting(change_record);
    // "TAPES RECORD" has 12 characters and gets 8 blanks, enough to cover the end of a longer kind
    // such as "RENTAL RECORD".
    EXPECT_TRUE(shown(1, 2, std::string(c.choice_row) + std::string(20 - std::strlen(c.choice_row), ' ')))
        << "padded to 20 characters";
    if (c.steps % 5 == 3) {
      EXPECT_TRUE(label_shown("pass=XXXXX= ")) << "the setup record has no number to ask";
    } else {
      EXPECT_EQ(row(1), c.opened);
    }
  }
}

TEST_F(MaintenanceTest, TheChoiceIgnoresOtherKeysAndEscLeavesIt) {
  start(" change record");
  // Only the two Ctrl-N presses count among these keys, so Enter opens the second kind, the
  // customers.
  keys.type("a1 ").key(key::kCtrlN).type("x").extended(key::kDown).key(key::kCtrlD).key(key::kCtrlN).key(key::kEnter);
  run_until_waiting(change_record);
  EXPECT_EQ(row(1), "Enter cust number :");
  EXPECT_EQ(beeps(), 0);

  // Leaves from no choice, from the first kind and from the last.
  for (int steps : {0, 1, 4}) {
    SCOPED_TRACE(steps);
    start(" change record");
    for (int i = 0; i < steps; ++i) keys.key(key::kCtrlN);
    keys.key(key::kEsc);
    run(change_record);
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(files_after(), before);
  }
}

// ---- Ctrl-Z: the four editors ----

// One field of an editor: its label with the fixture's value, an entry for it and the
// bytes that entry leaves at the field's place in the record.
struct EditedField {
  // `typed` and `stored` can differ: the customer status takes "2" and stays active. `label`
  // includes its trailing blanks, since label_shown expects the cursor right behind them.
  const char* label;
  const char* typed;
  size_t offset;
  std::vector<uint8_t> stored;
};

// Describes one path through Ctrl-Z, from choosing the kind to the place of the record in its
// file. Record numbers count from 1, and the setup file's single record is number 1.
struct Editor {
  const char* what;
  int steps;            // Ctrl-N presses that choose it
  const char* number;   // the record number typed, with its Enter; "" for the setup record
  const char* pause;    // the rental editor's entry before its fields
  const char* file;
  uint32_t record;      // the record it edits
  size_t record_size;
  std::vector<EditedField> fields;
};

// The tests pick editors by position: 0 tapes, 1 customers, 2 setup, 3 rental. The labels quote
// values set in SetUp for tape 2, customer 2, the setup record and rental 1, so a change there has
// to be repeated here.
const std::vector<Editor> kEditors = {
    {"tapes",
     1,
     "2\r",
     "",
     "tapes",
     2,
     sizeof(VIDEO_STRUCT),
     {
         {"# of times rented= 1 ", "12", offsetof(VIDEO_STRUCT, times_rented), le(12, 2)},
         {"status=50 (49=INSTORE, 50=RENTED, 51=LATE, 52=DELETED) ", "51", offsetof(VIDEO_STRUCT, status),
          le('3', 1)},
         {"Tape Number= 2 ", "65535", offsetof(VIDEO_STRUCT, number), le(65535, 2)},
         {"Rented to cust num=1  ", "3", offsetof(VIDEO_STRUCT, cust_number), le(3, 2)},
         {"Last rented to=3  ", "0", offsetof(VIDEO_STRUCT, last_rented_to), le(0, 2)},
         {"Next name=7  ", "400", offsetof(VIDEO_STRUCT, next_name), le(400, 2)},
     }},
    {"customers",
     2,
     "2\r",
     "",
     "cust",
     2,
     sizeof(CUST_STRUCT),
     {
         {"Cust number= 2  ", "20", offsetof(CUST_STRUCT, number), le(20, 2)},
         // An active customer stays active whatever is typed.
         {"Cust status=1 (1=ACTIVE, 2=DELETED) ", "2", offsetof(CUST_STRUCT, status), le(kCustActive, 1)},
         {"Have current tapes=1 ", "0", offsetof(CUST_STRUCT, current_tapes), le(0, 2)},
         {"Index to rental 2= ", "7", offsetof(CUST_STRUCT, index_into_rented), le(7, 2)},
         {"Paid 1= ", "0", offsetof(CUST_STRUCT, paid), le(0, 2)},
     }},
    {"setup",
     3,
     "",
     "",
     "setup",
     1,
     sizeof(SETUP_STRUCT),
     {
         {"pass=XXXXX= ", "new", offsetof(SETUP_STRUCT, password), text_bytes("NEW", 8)},
         {"Index_cust=9=", "1", offsetof(SETUP_STRUCT, index_cust), le(1, 2)},
         {"Index_tapes=8=", "300", offsetof(SETUP_STRUCT, index_tapes), le(300, 2)},
     }},
    {"rental",
     4,
     "1\r",
     "\r",
     "rental",
     1,
     sizeof(RENTED_STRUCT),
     {
         {"customer =1= ", "2", offsetof(RENTED_STRUCT, cust_number), le(2, 2)},
         {"tape1=2= ", "4", offsetof(RENTED_STRUCT, tape_out) + 0, le(4, 2)},
         {"tape2=5= ", "0", offsetof(RENTED_STRUCT, tape_out) + 2, le(0, 2)},
         {"tape3=0= ", "1", offsetof(RENTED_STRUCT, tape_out) + 4, le(1, 2)},
         {"tape4=0= ", "3", offsetof(RENTED_STRUCT, tape_out) + 6, le(3, 2)},
         {"tape5=0= ", "60000", offsetof(RENTED_STRUCT, tape_out) + 8, le(60000, 2)},
         {"pointer to next=0= ", "2", offsetof(RENTED_STRUCT, index_to_next), le(2, 2)},
     }},
};

// Adds to the fixture the way into an editor and the means to patch single bytes of the record it
// edits.
class EditorTest : public MaintenanceTest {
 protected:
  // Ctrl-Z's window, the editor chosen and its record named; the rental editor's
  // entry before its fields too unless `to_the_fields` is false.
  void open(const Editor& e, bool to_the_fields = true) {
    // start() has to come first, since it writes the files and clears the frames; the keys are
    // only queued here and are used when the test runs change_record.
    start(" change record");
    for (int i = 0; i < e.steps; ++i) keys.key(key::kCtrlN);
    keys.key(key::kEnter).type(e.number);
    if (to_the_fields) keys.type(e.pause);
  }
  // `files` with `bytes` at `offset` of the editor's record.
  static Files with_bytes(Files files, const Editor& e, size_t offset, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>& file = files[e.file];
    // Record 2 with its field at offset 4 lies at one record size + 4 from the start of the file.
    const size_t at = (e.record - 1) * e.record_size + offset;
    // at() throws when the place lies beyond the file, so a wrong record number or offset ends the
    // test instead of writing outside the vector.
    for (size_t i = 0; i < bytes.size(); ++i) file.at(at + i) = bytes[i];
    return files;
  }
  Files before_with_bytes(const Editor& e, size_t offset, const std::vector<uint8_t>& bytes) const {
    return with_bytes(before, e, offset, bytes);
  }
};

TEST_F(EditorTest, EnterOnEveryFieldShowsEachLabelWithItsValueAndWritesTheRecordBackUnchanged) {
  for (const Editor& e : kEditors) {
    SCOPED_TRACE(e.what);
    open(e);
    // One Enter for each field: an empty entry keeps the value, and the one after the last field
    // writes the record.
    for (size_t i = 0; i < e.fields.size(); ++i) keys.key(key::kEnter);
    run(change_record);
    for (const EditedField& f : e.fields) EXPECT_TRUE(label_shown(f.label)) << f.label;
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(EditorTest, ANumberReplacesItsFieldAloneAndEscOnAnyFieldWritesNothing) {
  for (const Editor& e : kEditors) {
    for (size_t i = 0; i < e.fields.size(); ++i) {
      SCOPED_TRACE(std::string(e.what) + ", field " + e.fields[i].label);
      // Typed at this field, Enter at the others.
      open(e);
      // An empty string followed by Enter leaves the other fields as they are, so exactly one
      // field's bytes may differ.
      for (size_t k = 0; k < e.fields.size(); ++k) keys.type(k == i ? e.fields[k].typed : "").key(key::kEnter);
      run(change_record);
      EXPECT_EQ(files_after(), before_with_bytes(e, e.fields[i].offset, e.fields[i].stored));

      // Every field before this one typed, ESC here.
      open(e);
      // The entries before the ESC were accepted, so this shows that they are held back until the
      // last field instead of being written one at a time.
      for (size_t k = 0; k < i; ++k) keys.type(e.fields[k].typed).key(key::kEnter);
      keys.key(key::kEsc);
      run(change_record);
      EXPECT_FALSE(message_window_opened());
      EXPECT_EQ(files_after(), before);
    }
  }
}

TEST_F(EditorTest, EveryFieldTypedIsWrittenTogetherUnderTheSameNumber) {
  for (const Editor& e : kEditors) {
    SCOPED_TRACE(e.what);
    open(e);
    for (const EditedField& f : e.fields) keys.type(f.typed).key(key::kEnter);
    run(change_record);
    // Patches the fields one after another into the same copy. The tape's number becomes 65535 and
    // the customer's 20, yet the record must stay in place 2: its position comes from the number
    // first asked for, not from the edited field.
    Files expected = before;
    for (const EditedField& f : e.fields) expected = with_bytes(expected, e, f.offset, f.stored);
    EXPECT_EQ(files_after(), expected);
  }
}

TEST_F(EditorTest, EntriesAreReadAsDecimalNumbersAndOnlyNumbersTheFieldHoldsAreTaken) {
  const Editor& tapes = kEditors[0];
  // `field` is an index into the tape editor's fields: 0 times rented, 1 status, 3 renter, 5 next
  // name. The refused values would look valid if cut short: 65537 would become 1 in 16 bits,
  // 4294967297 would become 1 in 32 and 305 would become 49 in one byte.
  struct Case {
    const char* what;
    size_t field;
    std::vector<const char*> entries;  // each with its Enter; all but the last refused
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {"letters give 0", 0, {"ABC"}, le(0, 2)},
      {"digits before letters", 0, {"12A"}, le(12, 2)},
      {"leading zeros", 3, {"0004"}, le(4, 2)},
      {"a 16-bit field's largest", 3, {"65535"}, le(65535, 2)},
      {"past 16 bits is no other number", 3, {"65537", "5"}, le(5, 2)},
      {"a negative number", 0, {"-1", "9"}, le(9, 2)},
      {"far past 32 bits", 5, {"4294967297", "2"}, le(2, 2)},
      {"the status byte as its code", 1, {"52"}, le(kDeleted, 1)},
      {"a status past one byte", 1, {"305", "49"}, le(kInStore, 1)},
      {"a status of 0", 1, {"0"}, le(0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(tapes);
    for (size_t k = 0; k < tapes.fields.size(); ++k) {
      if (k != c.field) {
        keys.key(key::kEnter);
        continue;
      }
      // A refused entry is followed by another for the same field, so this field may use several
      // Enters while the others use one each.
      for (const char* entry : c.entries) keys.type(entry).key(key::kEnter);
    }
    const int beeps_before = beeps();
    run(change_record);
    EXPECT_EQ(beeps() - beeps_before, static_cast<int>(c.entries.size()) - 1) << "one beep per refusal";
    EXPECT_EQ(files_after(), before_with_bytes(tapes, tapes.fields[c.field].offset, c.stored));
  }

  // The status label is longer than the row and wraps onto the next; the label after
  // it stands alone.
  open(tapes);
  // The first Enter passes over the times rented; 51 stays without its Enter, so the command stops
  // while the status is being typed.
  keys.type("\r").type("51");
  run_until_waiting(change_record);
  // The label's 55th character, a blank, has gone to row 3 and stands before the 51 there.
  EXPECT_EQ(row(2), "status=50 (49=INSTORE, 50=RENTED, 51=LATE, 52=DELETED)");
  EXPECT_EQ(row(3), " 51") << "after the label's last blank";
  open(tapes);
  keys.type("\r").type("51\r");
  run_until_waiting(change_record);
  EXPECT_EQ(row(2), "Tape Number= 2");
  // The wrapped part of the status entry must be gone, or it would seem to belong to this field.
  EXPECT_EQ(row(3), "");

  // A refused entry is cleared and asked for again right after the label.
  open(tapes);
  // Three Enters pass the first three fields; 70000 does not fit 16 bits and is refused at the
  // fourth.
  keys.type("\r\r\r").type("70000\r");
  run_until_waiting(change_record);
  EXPECT_EQ(row(2), "Rented to cust num=1");
  // The label with its two trailing blanks is 22 characters long, so the entry starts again at
  // column 23.
  EXPECT_EQ(wherex(), 23);
}

TEST_F(EditorTest, TheCustomerStatusFieldOnlyEverBringsADeletedCustomerBack) {
  struct Case {
    uint8_t status;
    const char* typed;
    uint8_t stored;
  };
  // Whatever is typed makes the customer active, even 99999, and nothing is refused with a beep;
  // an empty entry keeps the status, so a deleted customer stays deleted.
  const Case cases[] = {
      {kCustDeleted, "1", kCustActive}, {kCustDeleted, "2", kCustActive}, {kCustDeleted, "X", kCustActive},
      {kCustDeleted, "99999", kCustActive}, {kCustDeleted, "", kCustDeleted}, {kCustActive, "2", kCustActive},
  };
  const Editor& cust = kEditors[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("status ") + std::to_string(c.status) + ", typed '" + c.typed + "'");
    // Changed in memory before open(), which writes the records out.
    store.customer(2).status = c.status;
    open(cust);
    // The first Enter passes the number. Of the four at the end, one finishes the status and three
    // pass the remaining fields.
    keys.key(key::kEnter).type(c.typed).type("\r\r\r\r");
    int beeps_before = beeps();
    run(change_record);
    EXPECT_TRUE(label_shown("Cust status=" + std::to_string(c.status) + " (1=ACTIVE, 2=DELETED) "));
    EXPECT_EQ(beeps(), beeps_before);
    EXPECT_EQ(files_after(), before_with_bytes(cust, offsetof(CUST_STRUCT, status), le(c.stored, 1)));
  }
}

TEST_F(EditorTest, TheSetupEditorNeverShowsThePasswordAndTakesOneOfOneToSevenCharacters) {
  const Editor& setup_editor = kEditors[2];
  // The field is 8 bytes wide, so seven characters leave room for the closing zero. `type`
  // includes the entries that are refused, each of which gives one beep.
  struct Case {
    const char* what;
    std::function<void(HeadlessBackend&)> type;  // the password field, to its end
    const char* stored;
    int beeps;
  };
  const Case cases[] = {
      {"Enter keeps it", [](HeadlessBackend& k) { k.type("\r"); }, "OWNER", 0},
      {"seven characters", [](HeadlessBackend& k) { k.type("abc1234\r"); }, "ABC1234", 0},
      {"one character", [](HeadlessBackend& k) { k.type("z\r"); }, "Z", 0},
      {"backspace erases",
       [](HeadlessBackend& k) { k.type("ab").key(key::kBackspace).type("c\r"); }, "AC", 0},
      {"eight refused, then a good one", [](HeadlessBackend& k) { k.type("abcdefgh\rboss\r"); }, "BOSS", 1},
      {"eight refused, then Enter keeps it", [](HeadlessBackend& k) { k.type("abcdefghij\r\r"); }, "OWNER", 1},
      {"a blank refused", [](HeadlessBackend& k) { k.type("a b\rab\r"); }, "AB", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(setup_editor);
    c.type(keys);
    // Passes the two index fields, so that the record is written.
    keys.type("\r\r");
    int beeps_before = beeps();
    run(change_record);
    EXPECT_TRUE(label_shown("pass=XXXXX= "));
    EXPECT_FALSE(ever_shown("OWNER")) << "the current password is never shown";
    EXPECT_EQ(beeps() - beeps_before, c.beeps);
    // The whole field is compared: after "Z" seven zeros must follow, with nothing left of OWNER.
    EXPECT_EQ(files_after(), before_with_bytes(setup_editor, 0, text_bytes(c.stored, 8)));
  }

  // What is typed shows as an X per key, never in clear.
  open(setup_editor);
  // Without an Enter the command stops in the password field, where four keys have left four X's
  // behind the label.
  keys.type("boss");
  run_until_waiting(change_record);
  EXPECT_EQ(row(2), "pass=XXXXX= XXXX");
  EXPECT_FALSE(ever_shown("BOSS"));
}

TEST_F(EditorTest, ARecordNumberPastTheEndOrNoneAtAllIsAReadFailureAndZeroIsDamageFirst) {
  struct Case {
    const char* number;
    bool damage_first;
  };
  // 65537 and 4294967297 would both become 1 if cut to 16 or 32 bits and would open the first
  // record; a read failure shows that they are taken at their full value.
  const Case cases[] = {
      {"0", true},  {"ABC", true},  // letters count as 0
      {"99", false}, {"-1", false}, {"65537", false}, {"4294967297", false},
  };
  // The setup editor is absent because it asks for no number. `past_end` is one more than the
  // records in the file: five tapes, three customers and two rentals.
  const struct {
    size_t editor;
    const char* past_end;
    const char* message;
  } editors[] = {
      {0, "6", " Video file read error, <ESC> to continue "},
      {1, "4", " Cust file read error, <ESC> to continue "},
      {3, "3", " Rent file read error, <ESC> to continue "},
  };
  for (const auto& ed : editors) {
    const Editor& e = kEditors[ed.editor];
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({ed.past_end, false});
    for (const Case& c : all) {
      SCOPED_TRACE(std::string(e.what) + ", number " + c.number);
      start(" change record");
      for (int i = 0; i < e.steps; ++i) keys.key(key::kCtrlN);
      // The last key closes the read failure's message. Number 0 shows the damage message before
      // it, which takes the two further ESC keys queued below.
      keys.key(key::kEnter).type(c.number).key(key::kEnter).key(key::kEsc);
      if (c.damage_first) keys.key(key::kEsc).key(key::kEsc);
      run(change_record);
      EXPECT_EQ(message_window_was_shown(keys, kFatal), c.damage_first);
      EXPECT_TRUE(message_window_was_shown(keys, ed.message));
      EXPECT_FALSE(label_shown(e.fields[0].label)) << "no field is offered";
      EXPECT_EQ(files_after(), before);
    }
  }
}

TEST_F(EditorTest, AnEmptyRecordNumberNamesNoRecordAndIsAskedAgain) {
  // Positions in kEditors; the setup editor at 2 has no number to leave empty.
  for (size_t index : {0u, 1u, 3u}) {
    const Editor& e = kEditors[index];
    SCOPED_TRACE(e.what);
    start(" change record");
    for (int i = 0; i < e.steps; ++i) keys.key(key::kCtrlN);
    // The first Enter opens the editor, the next two are empty numbers with a beep each, and ESC
    // ends the asking.
    keys.key(key::kEnter).key(key::kEnter).key(key::kEnter).key(key::kEsc);
    int beeps_before = beeps();
    run(change_record);
    EXPECT_EQ(beeps() - beeps_before, 2);
    EXPECT_FALSE(message_window_opened()) << "neither damage nor a read failure";
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(EditorTest, EscBeforeAnyFieldWritesNothing) {
  for (const Editor& e : kEditors) {
    SCOPED_TRACE(e.what);
    // Each editor gets as many scripts as it has places to stop before its first field: one for
    // the setup, two for tapes and customers, three for the rental.
    std::vector<std::string> scripts = {""};  // ESC at the number, or at the setup password
    // Takes the digit without its Enter, so the ESC arrives while the number is still being typed.
    if (std::strlen(e.number) > 0) scripts.push_back(std::string(e.number, 1));  // while typing it
    if (std::strlen(e.pause) > 0) scripts.push_back(e.number);                    // the rental pause
    for (const std::string& script : scripts) {
      SCOPED_TRACE(script);
      start(" change record");
      for (int i = 0; i < e.steps; ++i) keys.key(key::kCtrlN);
      keys.key(key::kEnter).type(script).key(key::kEsc);
      run(change_record);
      EXPECT_FALSE(message_window_opened());
      EXPECT_EQ(files_after(), before);
    }
  }
}

TEST_F(EditorTest, TheRentalEditorWaitsForOneEntryBeforeItsFields) {
  const Editor& rental = kEditors[3];
  start(" change record");
  for (int i = 0; i < rental.steps; ++i) keys.key(key::kCtrlN);
  // The number is entered but nothing is queued for the pause, so the command stops there with the
  // record already chosen.
  keys.key(key::kEnter).type("1\r");
  run_until_waiting(change_record);
  EXPECT_EQ(row(1), "Enter rental number : 1");
  EXPECT_EQ(row(2), "RENTAL RECORD") << "no field is shown yet";

  // Any entry there goes on.
  open(rental);
  keys.type("GO\r");
  run_until_waiting(change_record);
  EXPECT_TRUE(label_shown("customer =1= "));
}

TEST_F(EditorTest, EveryFailureIsReportedAndEndsTheEditor) {
  // `editor` is a position in kEditors and `nth` counts the operations of the command. One record
  // is read and written, so read, write and flush fail at 1, while seek 1 belongs to the read and
  // seek 2 to the write.
  struct Case {
    const char* what;
    size_t editor;
    FileOp op;
    int nth;
    std::vector<const char*> messages;
    bool written;  // the changed record as the file holds it afterwards
  };
  const Case cases[] = {
      {"tape unreadable", 0, FileOp::read, 1, {" Video file read error, <ESC> to continue "}, false},
      {"tape out of place", 0, FileOp::seek, 1, {kFatal, " Video file read error, <ESC> to continue "}, false},
      {"tape not written", 0, FileOp::write, 1, {" Video file write error, <ESC> to continue "}, false},
      {"tape out of place for the write", 0, FileOp::seek, 2,
       {kFatal, " Video file write error, <ESC> to continue "}, false},
      // The record stays in the stream's buffer, and reaches the file when it is closed.
      {"tape not flushed", 0, FileOp::flush, 1, {" Video file write error, <ESC> to continue "}, true},
      {"customer unreadable", 1, FileOp::read, 1, {" Cust file read error, <ESC> to continue "}, false},
      {"customer out of place", 1, FileOp::seek, 1, {kFatal, " Cust file read error, <ESC> to continue "}, false},
      {"customer not written", 1, FileOp::write, 1, {" Cust file write error, <ESC> to go back"}, false},
      {"customer not flushed", 1, FileOp::flush, 1, {" Cust file write error, <ESC> to go back"}, true},
      {"setup unreadable", 2, FileOp::read, 1, {" Setup file read error, <ESC> to continue "}, false},
      {"setup not written", 2, FileOp::write, 1, {" Setup file write error, <ESC> to continue "}, false},
      {"setup not flushed", 2, FileOp::flush, 1, {" Setup file write error, <ESC> to continue "}, true},
      {"rental unreadable", 3, FileOp::read, 1, {" Rent file read error, <ESC> to continue "}, false},
      {"rental out of place", 3, FileOp::seek, 1, {kFatal, " Rent file read error, <ESC> to continue "}, false},
      {"rental not written", 3, FileOp::write, 1, {" Rent file write error, <ESC> to continue "}, false},
      {"rental not flushed", 3, FileOp::flush, 1, {" Rent file write error, <ESC> to continue "}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Editor& e = kEditors[c.editor];
    // A failure in reading ends the editor before any field is offered, so no field entries may be
    // queued for it.
    const bool fails_reading = c.op == FileOp::read || (c.op == FileOp::seek && c.nth == 1);
    // The rental editor's pause comes after its read, so its Enter is left out when the read
    // fails; it would otherwise be taken as a key for the message.
    open(e, !fails_reading);
    if (!fails_reading) {
      // The first field changed, so that a record written shows.
      keys.type(e.fields[0].typed).key(key::kEnter);
      for (size_t i = 1; i < e.fields.size(); ++i) keys.key(key::kEnter);
    }
    for (size_t i = 0; i < c.messages.size(); ++i) keys.key(key::kEsc);
    if (c.op == FileOp::seek) keys.key(key::kEsc);  // one more after a damaged file's message
    // Set after open(), so that writing and opening the files does not use up the count.
    fail_file_op(c.op, c.nth);
    run(change_record);
    // Removed before the files are closed and read back for the comparison.
    clear_file_faults();
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    // After a failed flush the first field's new value is expected in the file, since closing it
    // writes the buffer; the other failures must leave the files as they were.
    EXPECT_EQ(files_after(), c.written ? before_with_bytes(e, e.fields[0].offset, e.fields[0].stored) : before);
  }
}

}  // namespace
