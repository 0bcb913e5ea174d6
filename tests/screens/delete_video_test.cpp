/*
 * Plays key scripts through the delete-videotape command and compares the window, the beeps and
 * the resulting file bytes with what the in-memory store predicts. SetUp() prepares tapes in
 * store, rented, late and deleted; a test may alter them before start() writes the files, takes
 * the snapshot and opens the window. run() expects the command to finish with the script used up,
 * while run_until_waiting() stops it at a question to inspect the screen. Reading the files back
 * closes them, so further commands have to run before that or after a new start().
 */
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/delete_video.h"
#include "store/menus.h"
#include "store/rent.h"
#include "store/video_status.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The " Delete A Videotape " window's text area starts at screen column 7, row 3.
constexpr int kAreaLeft = 7, kAreaTop = 3, kAreaWidth = 55;
// Where the number is typed: after " Enter Videotape number : " on row 2.
constexpr int kEntryX = 27;
constexpr int32_t kDay = 86400;

// The files whose bytes are compared around the command. Besides the tapes they cover customers,
// rentals and setup, so a side effect outside the tape file is caught too.
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist", "setup"};

// Keeps the store and the snapshot that the expectations are derived from. Tape 1 is the one in
// store that most tests delete, tape 2 is rented, tape 3 deleted and tape 4 late; changing these
// roles in SetUp() breaks tests that name them by number.
class DeleteVideoTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (int n = 1; n <= 100; ++n) add_tape_record(store, "TAPE " + std::to_string(n));
    VIDEO_STRUCT& rocky = store.tape(1);
    copy_field(rocky.name, "ROCKY");
    rocky.rating = 3;
    rocky.category = 'D';
    // 2.5 has an exact binary form, so the "2.50" on the screen does not hinge on rounding.
    rocky.fee = 2.5f;
    rocky.times_rented = 4;
    copy_field(store.tape(2).name, "SHOLAY");
    store.tape(3).status = kDeleted;
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    // Out for three days: due back one day after the rental, on 30 December.
    rent_tape(store, 1, 2, now_seconds() - 3 * kDay);
    rent_tape(store, 2, 4, now_seconds() - 2 * kDay);
    // Set by hand after renting, so the tape keeps its customer and date and differs from tape 2
    // only in being marked late.
    store.tape(4).status = kLate;
  }

  // The files as the command finds them, and the window the video menu opens.
  void start() {
    // A looping test arrives here with files and windows of its last round still open; both are
    // cleared before the records are written again.
    close_all_files();
    window_stack_reset();
    write_store(store);
    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 5;
    write_records("setup", std::vector<SETUP_STRUCT>{setup});
    open_store_files();
    setup_fp = file_open("setup", "r+b");
    // On failure this leaves start() but not the calling test, which would go on without a
    // snapshot or a window.
    ASSERT_NE(setup_fp, nullptr);
    // Has to follow write_store() and precede the command: it is the state that a refused or
    // cancelled deletion must leave behind.
    before = snapshot();
    display_menu(8);
  }
  // Runs the command on the queued keys; it must end by itself with every key used.
  void run() {
    del_video();
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  // The script ends while the command still wants a key, and the exception unwinds out of
  // del_video(). What was on the screen at that moment stays there for the checks.
  void run_until_waiting() { EXPECT_THROW(del_video(), KeyScriptExhausted); }

  static std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : kDataFiles) files[name] = file_bytes(name);
    return files;
  }
  // Every data file after the handles are closed.
  static std::map<std::string, std::vector<uint8_t>> files_after() {
    // A write may still sit in a stream's buffer; closing pushes it to the file, so the bytes read
    // next are final.
    close_all_files();
    return snapshot();
  }
  // The files as they were with `change` made to the tape records.
  std::map<std::string, std::vector<uint8_t>> before_with(const std::function<void(StoreRecords&)>& change) const {
    // The change is applied to a copy, so the same store can serve the next round unchanged.
    StoreRecords expected = store;
    change(expected);
    auto files = before;
    const auto* p = reinterpret_cast<const uint8_t*>(expected.tapes.data());
    // Only the tape file is rebuilt from the changed copy. A `change` that touched customers or
    // rentals would have no effect on the result.
    files["tapes"].assign(p, p + expected.tapes.size() * sizeof(VIDEO_STRUCT));
    return files;
  }

  // Window rows and columns count from 1, so row(8) is read from screen row 10. The row is trimmed
  // at the right; checks of a trailing blank go through text_at() with the full length.
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  static int fore(int x, int y) { return fore_at(kAreaLeft + x - 1, kAreaTop + y - 1); }
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }
  // A notice at the number entry exactly as long as `text`: the cursor stood right
  // after it while it was shown, so a trailing blank counts.
  bool notice_shown(const std::string& text) const {
    // The entry starts at screen column 7 + 27 - 1 = 33 in row 4.
    const int x = kAreaLeft + kEntryX - 1, y = kAreaTop + 1;
    for (const Frame& f : keys.frames) {
      // Length is checked through the cursor: " Invalid Videotape Number " has 26 characters and
      // ends with the cursor at column 59, the same text without its last blank at 58. Comparing
      // the characters alone would accept the shorter text for both.
      if (f.cursor_x != x + static_cast<int>(text.size()) || f.cursor_y != y) continue;
      bool same = true;
      for (size_t i = 0; i < text.size() && same; ++i)
        same = f.cells[y - 1][x - 1 + static_cast<int>(i)].ch == static_cast<unsigned char>(text[i]);
      if (same) return true;
    }
    return false;
  }

  // Whether a message window ever showed its prompt in row 25.
  bool message_window_opened() const { return was_shown_at(31, 25, "<ESC> to go Back"); }

  StoreRecords store;
  std::map<std::string, std::vector<uint8_t>> before;
};

TEST_F(DeleteVideoTest, AsksForThePasswordInRedShowingAnXPerKey) {
  start();
  // Without Enter the password question is still open, so three keys give three X marks and the
  // number's row stays empty.
  keys.type("own");
  run_until_waiting();
  EXPECT_EQ(row(1), " Type Password and <Enter>: XXX");
  EXPECT_EQ(fore(2, 1), 4);
  EXPECT_EQ(row(2), "");
}

TEST_F(DeleteVideoTest, ShowsATapeInStoreAndAsksWhetherToDeleteIt) {
  start();
  keys.type("owner\r1\r");
  run_until_waiting();
  EXPECT_EQ(row(1), " Type Password and <Enter>: XXXXX");
  EXPECT_EQ(row(2), " Enter Videotape number : 1");
  EXPECT_EQ(fore(2, 2), 7);
  EXPECT_EQ(row(3), " Movie Name : ROCKY");
  EXPECT_EQ(row(4), " Rating : Drama");
  EXPECT_EQ(row(5), " Category : Suspense/Thrill");
  // Reads exactly 21 columns so that the blank after the amount is part of the check, which row()
  // would trim away.
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 5, 21), " Rental Fee : $ 2.50 ");
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 6, 28), " Number of times rented : 4 ");
  EXPECT_EQ(row(8), " Status: INSTORE");
  EXPECT_EQ(fore(2, 8), 2);
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(text_at(kAreaLeft, kAreaTop + 9, 33), " Are You SURE to Delete ? (Y/N): ");
  EXPECT_EQ(fore(2, 10), 4);
  // The question fills 33 columns, its leading blank included, so the cursor waits in column 34 of
  // row 10.
  EXPECT_EQ(wherex(), 34);
  EXPECT_EQ(wherey(), 10);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(DeleteVideoTest, NamesEveryVideoTypeAndCategoryInItsOwnWords) {
  const struct {
    int rating;
    int category;
    const char* rating_row;
    const char* category_row;
  } cases[] = {
      {0, 'A', " Rating : Songs", " Category : Action"},   {1, 'B', " Rating : Ind", " Category : Family"},
      {2, 'C', " Rating : Pak", " Category : Comedy"},     {4, 'E', " Rating : Bungl", " Category : Children"},
      {5, 'F', " Rating : Gujrt", " Category : American"}, {6, 'G', " Rating : Tamil", " Category : Classics"},
      {7, 'H', " Rating : Others", " Category : Horror"},  {8, 'X', " Rating : Mal", " Category : Adult"},
      {9, 'Z', " Rating : Kan", " Category : Invalid Category"},
      {10, 'a', " Rating : Invalid Rating", " Category : Invalid Category"},
  };
  // Rating 3 and category D are left to the test above. Rating 10 lies past the last known one,
  // and the categories Z and lower-case a show that letters outside the list, or in the wrong
  // case, get the invalid text instead of failing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rating);
    store.tape(1).rating = static_cast<uint8_t>(c.rating);
    store.tape(1).category = static_cast<uint8_t>(c.category);
    start();
    // Answering N closes the command but leaves the details on the screen, and the tape is still
    // there for the next round.
    keys.type("OWNER\r1\rN");
    run();
    EXPECT_EQ(row(4), c.rating_row);
    EXPECT_EQ(row(5), c.category_row);
  }
}

TEST_F(DeleteVideoTest, YesMarksOnlyTheTapesStatusDeleted) {
  for (const char* yes : {"Y", "y"}) {
    SCOPED_TRACE(yes);
    start();
    keys.type("OWNER\r1\r").type(yes);
    run();
    // Expects a single status change in the tape file: name, fee and rental count stay in the
    // record, and the record keeps its place.
    EXPECT_EQ(files_after(), before_with([](StoreRecords& s) { s.tape(1).status = kDeleted; }));
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, AnyOtherAnswerLeavesEveryFileAsItWas) {
  const std::vector<std::function<void(HeadlessBackend&)>> answers = {
      [](HeadlessBackend& k) { k.type("n"); },        [](HeadlessBackend& k) { k.type("N"); },
      [](HeadlessBackend& k) { k.type(" "); },        [](HeadlessBackend& k) { k.key(key::kEnter); },
      [](HeadlessBackend& k) { k.extended(21); },     // Alt-Y is no Y
  };
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    start();
    keys.type("OWNER\r1\r");
    // The answer is queued after the number, so it meets the yes/no question. Each of them ends
    // the command without asking again, as run() allows no key to be left over.
    answers[i](keys);
    run();
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, AWrongOrCancelledPasswordEndsTheCommandAtOnceSilently) {
  const std::vector<std::function<void(HeadlessBackend&)>> passwords = {
      [](HeadlessBackend& k) { k.type("OWNEX\r"); },
      [](HeadlessBackend& k) { k.type("OWNERS\r"); },
      [](HeadlessBackend& k) { k.type("\r"); },
      [](HeadlessBackend& k) { k.type("OWN").key(key::kEsc); },
      [](HeadlessBackend& k) { k.type("OWNER123x"); },  // eight keys: too long, whatever follows
  };
  for (size_t i = 0; i < passwords.size(); ++i) {
    SCOPED_TRACE(i);
    start();
    // Drops the frames of earlier rounds and of start(), so that the check for a message window
    // sees this run only.
    keys.frames.clear();
    int beeps_before = beeps();
    passwords[i](keys);
    run();
    EXPECT_EQ(row(2), "") << "no number is asked for";
    EXPECT_FALSE(message_window_opened()) << "nothing is said";
    EXPECT_EQ(widx(), 1);
    EXPECT_EQ(beeps(), beeps_before);
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, RefusesEntriesThatNameNoTapeAndAsksAgain) {
  // 100 tapes: 101 is the next free number. Leading zeros and trailing letters fail
  // the number-entry check; "12345" names no tape of this store.
  for (const char* entry : {"0012", "12A", "12345", "0", "101", "", "-1", "ABC", "000001", "65537"}) {
    SCOPED_TRACE(entry);
    start();
    keys.frames.clear();
    int beeps_before = beeps();
    // ESC answers the question that follows the refusal. The entry's row is then blank again after
    // its prompt, which shows that the notice was wiped.
    keys.type("OWNER\r").type(entry).key(key::kEnter).key(key::kEsc);
    run();
    EXPECT_TRUE(notice_shown(" Invalid Videotape Number ")) << "with its blank at the end";
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_EQ(row(2), " Enter Videotape number :");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(files_after(), before);
  }
}

TEST_F(DeleteVideoTest, AcceptsNumbersThatPassTheNumberEntryCheck) {
  const struct {
    const char* entry;
    const char* name_row;
  } cases[] = {
      {"10", " Movie Name : TAPE 10"},
      {"099", " Movie Name : TAPE 99"},
      {"100", " Movie Name : TAPE 100"},
      {"25A", " Movie Name : TAPE 25"},
      {"00100", " Movie Name : TAPE 100"},
  };
  // Together with the refusals above this pins down the entry check: "099", "00100" and "25A" pass
  // and lead to tapes 99, 100 and 25, while "0012" and "12A" do not. The name row proves which
  // tape was found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    start();
    keys.type("OWNER\r").type(c.entry).type("\rN");
    run();
    EXPECT_EQ(row(3), c.name_row);
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(DeleteVideoTest, TapesFromTenThousandOnCanBeDeletedToo) {
  while (store.tapes.size() < 10000) add_tape_record(store, "TAPE " + std::to_string(store.tapes.size() + 1));
  start();
  // A five-digit number works as soon as the tape exists; "12345" is refused in the smaller store
  // only because no such tape is there.
  keys.type("OWNER\r10000\rY");
  run();
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(files_after(), before_with([](StoreRecords& s) { s.tape(10000).status = kDeleted; }));
  EXPECT_STORE_SOUND();
}

TEST_F(DeleteVideoTest, ATapeAlreadyDeletedIsRefusedLikeAnInvalidNumber) {
  start();
  keys.type("OWNER\r3\r").key(key::kEsc);
  run();
  EXPECT_TRUE(notice_shown(" Invalid Videotape Number")) << "without a blank at the end";
  // The missing blank tells this refusal from the one for a number out of range, so both checks
  // are needed: the words are the same.
  EXPECT_FALSE(notice_shown(" Invalid Videotape Number "));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(files_after(), before);

  // And asked again: the next number is taken.
  start();
  // The refused 3 does not end the command. The 1 typed next is taken, and only tape 1 changes;
  // tape 3 was deleted beforehand and stays so.
  keys.type("OWNER\r3\r1\rY");
  run();
  EXPECT_EQ(files_after(), before_with([](StoreRecords& s) { s.tape(1).status = kDeleted; }));
  EXPECT_STORE_SOUND();
}

TEST_F(DeleteVideoTest, ATapeOutWithACustomerIsShownAndNeverDeleted) {
  // Tape 2 rented, tape 4 late; the key after the notice, even Y, deletes nothing.
  const struct {
    const char* number;
    const char* status_row;
  } cases[] = {
      {"2", " Status: Rented by Customer 1 due back 12-30-2025"},
      {"4", " Status: Rented by Customer 2 due back 12-31-2025"},
  };
  // Both are due one day after the rental. Tape 2 went out three days ago and is due on 30
  // December, tape 4 two days ago and is due on 31 December, which fixes the test clock at 1
  // January 2026. Another start date for the clock would change these rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    start();
    keys.type("OWNER\r").type(c.number).type("\ry");
    // Queuing keys makes no sound, so the count may be taken after typing; the one beep comes from
    // the notice during the run.
    int beeps_before = beeps();
    run();
    EXPECT_EQ(row(8), c.status_row);
    EXPECT_EQ(fore(2, 8), 4);
    EXPECT_EQ(row(10), "Videotape is currently rented" "Y") << "the key is echoed";
    EXPECT_EQ(fore(1, 10), 4);
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, EscapeAtEveryQuestionLeavesEveryFileAsItWas) {
  // The scripts end in turn at the password, within it, at the number, within it, at the number
  // asked again, at the yes/no question and at the notice for a rented tape. In the last case ESC
  // is simply the key that closes the notice.
  for (const char* script : {"", "OWN", "OWNER\r", "OWNER\r1", "OWNER\r0\r", "OWNER\r1\r", "OWNER\r2\r"}) {
    SCOPED_TRACE(script);
    start();
    keys.type(script).key(key::kEsc);
    run();
    EXPECT_EQ(files_after(), before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, ReportsEveryFailureAndEnds) {
  struct Case {
    const char* name;
    FileOp op;
    // Position of the failing operation among those of its kind, starting at 1 for the first one
    // the command makes.
    int nth;
    const char* script;
    std::vector<const char*> messages;
    // True where the error is reported although the deletion still reaches the disk; the expected
    // bytes depend on it.
    bool deleted_afterwards;
  };
  // Reads: the setup record for the password, then the tape. Positions: the same two.
  const Case cases[] = {
      {"setup unreadable", FileOp::read, 1, "OWNER\r", {" Setup file read error, <ESC> to continue "}, false},
      {"tape unreadable", FileOp::read, 2, "OWNER\r1\r", {" video file read error, <ESC> to continue "}, false},
      {"tape out of place",
       FileOp::seek,
       2,
       "OWNER\r1\r",
       {"Fetal error detected, <ESC> and Run (Fix Database)", " video file read error, <ESC> to continue "},
       false},
      {"tape not written", FileOp::write, 1, "OWNER\r1\rY", {" video file write error, <ESC> to continue "}, false},
      // The record stays in the stream's buffer, and reaches the file when it is closed.
      {"tape not flushed", FileOp::flush, 1, "OWNER\r1\rY", {" video file write error, <ESC> to continue "}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    keys.frames.clear();
    // Armed once start() is done, so the first read counted is the setup record that holds the
    // password.
    fail_file_op(c.op, c.nth);
    keys.type(c.script);
    // One ESC for each message window, one more after a damaged file's.
    for (size_t i = 0; i < c.messages.size(); ++i) keys.key(key::kEsc);
    // The failed seek brings two messages, and the command still waits for a key after them, so
    // this case needs three ESC in all. With too few keys run() would end in an exception, with
    // too many it would report the rest.
    if (c.op == FileOp::seek) keys.key(key::kEsc);
    run();
    // Removed before files_after(), so that a fault cannot strike the comparison's own file work.
    clear_file_faults();
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_TRUE(message_window_opened());
    EXPECT_EQ(files_after(),
              c.deleted_afterwards ? before_with([](StoreRecords& s) { s.tape(1).status = kDeleted; }) : before);
    EXPECT_STORE_SOUND();
  }
}

TEST_F(DeleteVideoTest, AFullTapeFileIsAFileProblem) {
  start();
  close_all_files();
  // Sets the length to 65535 records, the highest value of a 16-bit number. The snapshot no longer
  // matches this length, so the test looks at the message alone.
  truncate_file("tapes", 65535L * static_cast<long>(sizeof(VIDEO_STRUCT)));
  open_store_files();
  setup_fp = file_open("setup", "r+b");
  keys.type("OWNER\r1\r").key(key::kEsc);
  run();
  EXPECT_TRUE(message_window_was_shown(keys, "VIDEO FILE PROBLEM"));
}

TEST_F(DeleteVideoTest, ADeletedTapeIsRefusedByTheStatusScreenAndByRenting) {
  start();
  keys.type("OWNER\r1\rY");
  run();
  // run() leaves the delete window open; it is taken off before the next screen opens its own.
  pop_window();

  display_menu(9);
  keys.frames.clear();
  keys.type("1\r").key(key::kEsc);
  video_stat();
  // This prompt has 26 characters, so the notice begins at column 7 + 26 = 33.
  EXPECT_TRUE(was_shown_at(kAreaLeft + 26, kAreaTop, " Invalid Number "));
  EXPECT_EQ(keys.keys_left(), 0u);
  pop_window();

  // Customer 1 is asked for, then the tape; ESC at the line asked again.
  display_menu(13);
  keys.frames.clear();
  keys.type("1\r1\r").key(key::kEsc);
  rent_video();
  // The " RENT TAPES " window's text area starts at column 4, row 3; the first tape
  // line's entry follows "1. Enter Videotape Number : " on its row 2.
  EXPECT_TRUE(was_shown_at(4 + 28, 3 + 1, " Invalid Videotape Number"));
  EXPECT_EQ(keys.keys_left(), 0u);
  // Neither screen may alter the deleted tape or rent it to customer 1: after both have run, its
  // status is the only difference from the first snapshot.
  EXPECT_EQ(files_after(), before_with([](StoreRecords& s) { s.tape(1).status = kDeleted; }));
  EXPECT_STORE_SOUND();
}

}  // namespace
