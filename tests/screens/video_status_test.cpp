/*
 * Runs the videotape status command, video_stat(), on scripted keys and real data files, and
 * checks the screen, the beeps and the bytes of the tape and star files. The fixture holds the
 * records in memory; a test adjusts them, then start() writes them out, opens the files and opens
 * the window the command draws in. The same in-memory records, copied and changed where a
 * correction is expected, serve as the expected file contents. A script ending in ESC lets the
 * command return, while one that runs out of keys freezes the screen at the prompt under test. A
 * test that starts afresh must first close the files and reset the windows.
 */
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/entry_screen.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "store/video_status.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"

namespace {

// The " Videotape Status " window's text area starts at screen column 7, row 3.
constexpr int kAreaLeft = 7, kAreaTop = 3, kAreaWidth = 51;

// Three tapes and three customers, with tape 2 given recognisable values because most scripts look
// at that one. The helpers take positions inside the window, counted from 1, and convert them to
// screen positions.
class VideoStatusTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    add_tape_record(store, "ROCKY", "STALLONE");
    add_tape_record(store, "CASABLANCA", "BOGART", "BERGMAN", "RAINS");
    add_tape_record(store, "CASINO", "DE NIRO");
    // Taken after the third tape is added, since a growing vector may move its elements and leave
    // an earlier reference dangling.
    VIDEO_STRUCT& t = store.tape(2);
    t.rating = 3;
    t.category = 'C';
    t.fee = 2.5f;
    t.times_rented = 4;
    // No customer has the number 9, so this row cannot be confused with the current renter, who is
    // customer 3 in the rental tests.
    t.last_rented_to = 9;
    add_customer_record(store, "SMITH");
    add_customer_record(store, "JONES");
    add_customer_record(store, "BROWN");
  }

  // The files as the command finds them, and the status window the video menu opens.
  void start() {
    // The order matters: the records must be in the files before the handles are opened on them.
    // Changes made to the store after this point do not reach the files.
    write_store(store);
    open_store_files();
    display_menu(9);
  }
  // Like start(), but also writes the title index, which the tests that look a tape up by name
  // need.
  void start_indexed() {
    write_store(store);
    write_indexed_tapes(store.tapes, store.stars);
    open_store_files();
    display_menu(9);
  }
  // Runs the command until it waits for a key the script does not hold: the screen is
  // then what the clerk sees at that moment.
  void run_until_waiting() { EXPECT_THROW(video_stat(), KeyScriptExhausted); }
  // Files as written, after the handles are closed.
  static std::vector<uint8_t> file_after(const std::string& name) {
    // Closing pushes out whatever the streams still buffer, so the bytes are the final ones. It
    // also means that the test has to call start() again before another command.
    close_all_files();
    return file_bytes(name);
  }
  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  // The foreground colour at a window position: fore(5, 2) looks at screen column 7 + 5 - 1 = 11
  // and row 3 + 2 - 1 = 4.
  static int fore(int x, int y) { return fore_at(kAreaLeft + x - 1, kAreaTop + y - 1); }
  // Searches the recorded frames and not just the final screen, so it also finds a notice that has
  // since been cleared. Tests clear the frames first where an older notice could match.
  bool shown(int x, int y, const std::string& text) const {
    return was_shown_at(kAreaLeft + x - 1, kAreaTop + y - 1, text);
  }
  // The message window's first line, at screen column 7, row 11.
  bool message_shown(const std::string& text) const { return was_shown_at(7, 11, text); }

  // Both the source of the files and the basis of the expected contents. Tests that need a
  // variation per case work on a copy.
  StoreRecords store;
};

TEST_F(VideoStatusTest, NumberPromptAsksForANumberOrEnter) {
  start();
  run_until_waiting();
  EXPECT_EQ(row(1), " Enter Videotape number :");
  EXPECT_EQ(row(2), "    ( Enter a valid number or just <ENTER>..)");
  EXPECT_EQ(fore(5, 2), 15);
  // The prompt is 25 characters long and one blank follows it, which puts the cursor on column 27.
  // The refusal notice for a bad number appears at this same column.
  EXPECT_EQ(wherex(), 27);
  EXPECT_EQ(wherey(), 1);
}

TEST_F(VideoStatusTest, ShowsEveryRowOfATapeInStore) {
  start();
  // ESC at the question ends the command but leaves the window as it was, so the rows can be read
  // after video_stat() returns.
  keys.type("2\r").key(key::kEsc);
  video_stat();
  EXPECT_EQ(row(1), "INFORMATION FOR VIDEOTAPE # 2");
  EXPECT_EQ(fore(1, 1), 14);
  EXPECT_EQ(row(2), " 1. Movie Name : CASABLANCA");
  EXPECT_EQ(fore(2, 2), 7);
  EXPECT_EQ(row(3), " 2. Starring #1: BOGART");
  EXPECT_EQ(row(4), " 3. Starring #2: BERGMAN");
  EXPECT_EQ(row(5), " 4. Starring #3: RAINS");
  EXPECT_EQ(row(6), " 5. Video Type : Drama");
  EXPECT_EQ(row(7), " 6. Category  : Comedy");
  EXPECT_EQ(row(8), " 7. Rental fee: $ 2.50");
  EXPECT_EQ(row(9), " Number of times rented: 4");
  EXPECT_EQ(row(10), " Status:  INSTORE");
  // The state begins at column 11 here, and its colour differs from the one used for a rented
  // tape.
  EXPECT_EQ(fore(11, 10), 3);
  EXPECT_EQ(row(11), " Last CUSTOMER Rented to: 9");
  EXPECT_EQ(fore(2, 11), 14);
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(fore(1, 13), 6);
  EXPECT_EQ(beeps(), 0);
  // Looking at a tape without correcting it must leave both files byte for byte as they were.
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
  EXPECT_EQ(file_after("star"), bytes_of(store.stars));
}

TEST_F(VideoStatusTest, NamesEveryVideoTypeAndCategory) {
  struct Case {
    int rating;
    char category;
    const char* type_row;
    const char* category_row;
  };
  // Ratings 0 to 9 have names and 10 is the first without one. Categories run from A to H plus X;
  // Z is refused, and so is a small 'a', which shows that case matters.
  const Case cases[] = {
      {0, 'A', " 5. Video Type : Songs", " 6. Category  : Action"},
      {1, 'B', " 5. Video Type : Ind", " 6. Category  : Family"},
      {2, 'C', " 5. Video Type : Pak", " 6. Category  : Comedy"},
      {3, 'D', " 5. Video Type : Drama", " 6. Category  : Suspense"},
      {4, 'E', " 5. Video Type : Bungl", " 6. Category  : Children"},
      {5, 'F', " 5. Video Type : Gujrt", " 6. Category  : Social"},
      {6, 'G', " 5. Video Type : Tamil", " 6. Category  : Classics"},
      {7, 'H', " 5. Video Type : Others", " 6. Category  : Horror"},
      {8, 'X', " 5. Video Type : Mal", " 6. Category  : Offbeat"},
      {9, 'Z', " 5. Video Type : Kan", " 6. Category  :  Invalid Category"},
      {10, 'a', " 5. Video Type :  Invalid Rating =10)", " 6. Category  :  Invalid Category"},
  };
  // Starting from an empty store makes the tape numbers run from 1 in the order of the table, so
  // that the counter below can address the cases.
  store = StoreRecords{};
  for (const Case& c : cases) {
    uint16_t n = add_tape_record(store, "TITLE");
    store.tape(n).rating = static_cast<uint8_t>(c.rating);
    store.tape(n).category = static_cast<uint8_t>(c.category);
  }
  start();
  int number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_row);
    keys.type(std::to_string(number++) + "\r").key(key::kEsc);
    video_stat();
    EXPECT_EQ(row(6), c.type_row);
    EXPECT_EQ(row(7), c.category_row);
  }
}

// An entry can fail by its value, by the state of the tape or by its form. "000002" has six
// characters, one more than is accepted, although its value names a tape. "65537" would become 1
// if cut to 16 bits and would then show tape 1.
TEST_F(VideoStatusTest, RefusesNumbersThatNameNoTape) {
  store.tape(3).status = kDeleted;
  store.tapes.push_back(make_tape(4, "ODD STATE", '9'));
  // The star records run in step with the tapes, so the tape added by hand needs one too.
  store.stars.push_back(make_stars(4, ""));
  start();
  // Five tapes would be needed for 5; 3 is deleted and 4 has no known state.
  for (const char* entry : {"0", "5", "3", "4", "000002", "-1", "ABC", "65537"}) {
    SCOPED_TRACE(entry);
    int beeps_before = beeps();
    keys.frames.clear();
    keys.type(entry).key(key::kEnter).key(key::kEsc);
    video_stat();
    EXPECT_EQ(beeps(), beeps_before + 1);
    EXPECT_TRUE(shown(27, 1, " Invalid Number "));
    // The notice was on the screen for a while, but by now the row holds only the prompt again.
    EXPECT_EQ(row(1), " Enter Videotape number :");
  }
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
}

TEST_F(VideoStatusTest, AcceptsANumberOfFiveCharactersWithLeadingZeros) {
  start();
  // Five characters is the longest entry accepted, and the leading zeros do not change its value
  // of 2.
  keys.type("00002\r").key(key::kEsc);
  video_stat();
  EXPECT_EQ(row(1), "INFORMATION FOR VIDEOTAPE # 2");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(VideoStatusTest, RentedTapeShowsItsRenterAndADueDateOneDayAfterTheRental) {
  struct Case {
    const char* name;
    int32_t rented;
    std::time_t now;
    uint8_t status;
    const char* status_row;
  };
  const std::time_t jan_5_1992 = local_date(1992, 1, 5, 12);
  // The due date is the rental's calendar day plus one, whatever the hour: the first and the last
  // second of 31 December 1991 both give 1-1-1992, carrying into the next month and year. A late
  // tape reads the same as a rented one.
  const Case cases[] = {
      {"rented at midnight", local_date(1991, 12, 31), jan_5_1992, kRented,
       " Status: Rented by Customer 3 due back 1-1-1992"},
      {"rented a second before midnight", local_date(1991, 12, 31, 23, 59, 59), jan_5_1992, kRented,
       " Status: Rented by Customer 3 due back 1-1-1992"},
      {"late", local_date(2026, 2, 27, 18), local_date(2026, 3, 10), kLate,
       " Status: Rented by Customer 3 due back 2-28-2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the rental made here does not carry over to the next
    // one.
    StoreRecords s = store;
    rent_tape(s, 3, 2, c.rented);
    // Set after rent_tape(), so that the state wanted by the case is the one that gets written.
    s.tape(2).status = c.status;
    keys.set_time(c.now);
    close_all_files();
    window_stack_reset();
    write_store(s);
    open_store_files();
    display_menu(9);
    keys.type("2\r").key(key::kEsc);
    video_stat();
    EXPECT_EQ(row(10), c.status_row);
    EXPECT_EQ(fore(10, 10), 15);
    // The last customer stays 9 although customer 3 has the tape now, so the two rows come from
    // different data.
    EXPECT_EQ(row(11), " Last CUSTOMER Rented to: 9");
    EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
  }
}

TEST_F(VideoStatusTest, MarksARentalOfMoreThanAThousandDaysAsAnError) {
  // A minute more than the whole days, so that the days out come to exactly that.
  for (int days : {1000, 1001}) {
    SCOPED_TRACE(days);
    StoreRecords s = store;
    // The extra minute keeps the division clear of the boundary: 86,400,060 seconds divided by
    // 86,400 is 1000 whole days, also when a few seconds pass before the command reads the clock.
    rent_tape(s, 3, 2, now_seconds() - days * 86400 - 60);
    close_all_files();
    window_stack_reset();
    write_store(s);
    open_store_files();
    display_menu(9);
    keys.type("2\r").key(key::kEsc);
    video_stat();
    if (days == 1000) {
      // Only the 39 characters before the date are compared, since the date depends on the clock.
      // With a date of at most ten characters the row needs 49 of the window's 51 columns and
      // stays on one line.
      EXPECT_EQ(row(10).substr(0, 39), " Status: Rented by Customer 3 due back ");
      EXPECT_EQ(row(11), " Last CUSTOMER Rented to: 9");
      EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
    } else {
      // Too long for the window: it runs on into the next row, which pushes the rows
      // below it down rather than being overwritten by them.
      EXPECT_EQ(row(10).substr(0, 46), " Status: (Error)Rented by Customer 3 due back ");
      // The error mark makes the fixed part 46 characters long. Even the shortest date, eight
      // characters, brings it to 54, so the row fills its 51 columns and the rest moves to the
      // next one.
      EXPECT_EQ(row(10).size(), 51u);
      EXPECT_NE(row(11), "");
      EXPECT_EQ(row(12), " Last CUSTOMER Rented to: 9");
      EXPECT_EQ(row(14), "Is ABOVE information CORRECT? (Y/N)");
    }
  }
}

TEST_F(VideoStatusTest, EnterAloneLooksTheNameUpAndThenTakesTheNumberFound) {
  start_indexed();
  // Enter alone leads to the name prompt, and "CAS" opens the list. The first ESC only closes the
  // list and returns to the number prompt; the second, at the question, ends the command.
  keys.key(key::kEnter).type("CAS\r").key(key::kEsc).type("3\r").key(key::kEsc);
  video_stat();
  EXPECT_TRUE(shown(1, 2, " Enter movie name : "));
  // The browse list, its first row at screen row 3: the number, then state and title.
  EXPECT_TRUE(was_shown_at(8, 3, "(IN ) CASABLANCA"));
  EXPECT_TRUE(was_shown_at(8, 4, "(IN ) CASINO"));
  EXPECT_EQ(row(1), "INFORMATION FOR VIDEOTAPE # 3");
  EXPECT_EQ(row(2), " 1. Movie Name : CASINO");
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
  EXPECT_EQ(file_after("star"), bytes_of(store.stars));
}

TEST_F(VideoStatusTest, LeavingTheListStartsOverAtAClearedNumberPrompt) {
  start_indexed();
  keys.key(key::kEnter).type("CAS\r").key(key::kEsc);
  run_until_waiting();
  EXPECT_EQ(row(1), " Enter Videotape number :");
  EXPECT_EQ(row(2), "    ( Enter a valid number or just <ENTER>..)");
  // The list covered rows below the prompt, and none of its text may stay behind.
  for (int y = 3; y <= 16; ++y) EXPECT_EQ(row(y), "") << y;
}

TEST_F(VideoStatusTest, RefusesANameThatFindsNothing) {
  start_indexed();
  // Empty; a letter without titles; more than the eight characters the list keeps.
  for (const char* name : {"", "ZORRO", "CASABLANCA"}) {
    SCOPED_TRACE(name);
    int beeps_before = beeps();
    keys.frames.clear();
    keys.key(key::kEnter).type(name).key(key::kEnter).key(key::kEsc);
    video_stat();
    EXPECT_EQ(beeps(), beeps_before + 1);
    // The name prompt takes 20 characters, so the notice stands at column 21, where the name was
    // typed.
    EXPECT_TRUE(shown(21, 2, " Invalid Name "));
    EXPECT_EQ(row(2), " Enter movie name :");
  }
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
}

TEST_F(VideoStatusTest, CorrectsEachLineWithinItsLimits) {
  // The change function applies the expected result to copies of tape 2 and its stars; the beep
  // count is the number of entries refused on the way.
  struct Case {
    const char* name;
    std::string keys;  // the line number and what is typed for it
    std::function<void(VIDEO_STRUCT&, VIDEO2_STRUCT&)> change;
    int beeps;
  };
  const Case cases[] = {
      {"title", "1NEW TITLE\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { copy_field(v.name, "NEW TITLE"); }, 0},
      {"title asked until not empty", "1\rCASINO ROYALE\r",
       [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { copy_field(v.name, "CASINO ROYALE"); }, 1},
      {"star 1", "2HEPBURN\r", [](VIDEO_STRUCT&, VIDEO2_STRUCT& s) { copy_field(s.star1, "HEPBURN"); }, 0},
      {"star 2", "3GRANT\r", [](VIDEO_STRUCT&, VIDEO2_STRUCT& s) { copy_field(s.star2, "GRANT"); }, 0},
      {"star 3", "4LORRE\r", [](VIDEO_STRUCT&, VIDEO2_STRUCT& s) { copy_field(s.star3, "LORRE"); }, 0},
      {"star of 15 characters", "2ABCDEFGHIJKLMNO\r",
       [](VIDEO_STRUCT&, VIDEO2_STRUCT& s) { copy_field(s.star1, "ABCDEFGHIJKLMNO"); }, 0},
      {"star of 16 characters refused", "2ABCDEFGHIJKLMNOP\r", [](VIDEO_STRUCT&, VIDEO2_STRUCT&) {}, 1},
      {"empty star keeps the star", "3\r", [](VIDEO_STRUCT&, VIDEO2_STRUCT&) {}, 1},
      {"video type", "57\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.rating = 7; }, 0},
      {"two-digit type refused", "512\r4\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.rating = 4; }, 1},
      {"single letter type counts as Songs", "5A\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.rating = 0; }, 0},
      {"category", "6B\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.category = 'B'; }, 0},
      {"X with more after it", "6XYZ\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.category = 'X'; }, 0},
      {"other categories refused", "6I\rAB\r\rD\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.category = 'D'; }, 3},
      {"fee", "73.75\r", [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.fee = 3.75f; }, 0},
      {"zero fees refused, negative taken", "70\r0.00\rABC\r-2\r",
       [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.fee = -2.0f; }, 3},
      {"fees no amount can hold refused", "7INF\rNAN\r1E39\r1.5\r",
       [](VIDEO_STRUCT& v, VIDEO2_STRUCT&) { v.fee = 1.5f; }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all_files();
    window_stack_reset();
    start();
    int beeps_before = beeps();
    // Tape 2 is opened and N starts the correction. Y then confirms it and brings back the number
    // prompt, where ESC ends the command.
    keys.type("2\rN").type(c.keys).type("Y").key(key::kEsc);
    video_stat();
    EXPECT_EQ(beeps(), beeps_before + c.beeps);
    StoreRecords expected = store;
    c.change(expected.tape(2), expected.star(2));
    // Whole files are compared, so a correction that touched another field or a neighbouring tape
    // would fail as well.
    EXPECT_EQ(file_after("tapes"), bytes_of(expected.tapes));
    EXPECT_EQ(file_after("star"), bytes_of(expected.stars));
  }
}

TEST_F(VideoStatusTest, ATooLongStarShowsTheLengthNoticeAnEmptyOneOnlyClearsTheField) {
  start();
  // There is no ESC at the end, so the command is caught waiting at the question with the cleared
  // field still in view.
  keys.type("2\rN2ABCDEFGHIJKLMNOP\r");
  run_until_waiting();
  EXPECT_TRUE(shown(18, 3, " Exceeded maximum string length "));
  EXPECT_EQ(row(3), " 2. Starring #1:");
  EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");

  // An empty star only beeps and clears the field.
  keys.frames.clear();
  close_all_files();
  window_stack_reset();
  start();
  keys.type("2\rN3\r");
  run_until_waiting();
  EXPECT_FALSE(shown(18, 4, " Exceeded"));
  EXPECT_EQ(row(4), " 3. Starring #2:");
}

TEST_F(VideoStatusTest, AsksForTheLineToCorrectAndRefusesOtherKeys) {
  start();
  keys.type("2\rN");
  run_until_waiting();
  EXPECT_EQ(row(13), "Type line number to be corrected:");
  EXPECT_EQ(fore(1, 13), 15);

  int beeps_before = beeps();
  close_all_files();
  window_stack_reset();
  start();
  keys.type("2\rN08x").key(key::kEsc);
  video_stat();
  EXPECT_EQ(beeps(), beeps_before + 3);
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
}

TEST_F(VideoStatusTest, ListsTheChoicesOfTypeAndCategoryUnderTheQuestionWhileTheyAreRead) {
  start();
  keys.type("2\rN5");
  run_until_waiting();
  EXPECT_EQ(row(15), "1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj");
  EXPECT_EQ(row(16), "6=Tam 7=Others 8=Mal 9=Kan 0=Songs");
  EXPECT_EQ(fore(1, 15), 15);
  // The label of the type row is 16 characters long and a blank follows, so the value is typed at
  // column 18 of row 6, above the list.
  EXPECT_EQ(wherex(), 18);
  EXPECT_EQ(wherey(), 6);

  close_all_files();
  window_stack_reset();
  start();
  keys.type("2\rN6");
  run_until_waiting();
  // The category list needs three rows and starts on row 14, directly under the question; the type
  // list leaves that row free.
  EXPECT_EQ(row(14), "(A) Action   (B) Family     (C) Comedy");
  EXPECT_EQ(row(15), "(D) Suspense (E) Children's (F) Social");
  EXPECT_EQ(row(16), "(G) Classics (H) Horror     (X) Offbeat");
  EXPECT_EQ(fore(1, 16), 15);
  EXPECT_EQ(wherey(), 7);

  // Once read, the lists go and the typed value stays until the next screen.
  close_all_files();
  window_stack_reset();
  start();
  // Two corrections in a row: each returns to the question, where N starts the next. The rows then
  // show the raw entries 7 and B, not the names they stand for.
  keys.type("2\rN57\rN6B\r");
  run_until_waiting();
  EXPECT_EQ(row(6), " 5. Video Type : 7");
  EXPECT_EQ(row(7), " 6. Category  : B");
  for (int y : {14, 15, 16}) EXPECT_EQ(row(y), "") << y;
  EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
}

TEST_F(VideoStatusTest, OtherKeysAtTheQuestionBeepAndAskAgain) {
  start();
  // The letter, the blank and Enter give one beep each, and ESC then ends the command.
  keys.type("2\rx ").key(key::kEnter).key(key::kEsc);
  video_stat();
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(row(13), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
}

TEST_F(VideoStatusTest, EscapeAnywhereEndsTheCommandWritingNothing) {
  // Each script stops at a different prompt, and the last two already hold an accepted title. That
  // correction exists only in memory until Y is pressed, so the files must still be unchanged.
  const std::vector<std::string> scripts = {
      "",            // at the number
      "\r",          // at the name
      "2\r",         // at the question
      "2\rN",        // at the line number
      "2\rN1",       // in the title
      "2\rN3",       // in a star
      "2\rN5",       // in the type
      "2\rN6",       // in the category
      "2\rN7",       // in the fee
      "2\rN1NEW\r",  // at the question after a correction
      "2\rN1NEW\rN7",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    close_all_files();
    window_stack_reset();
    start();
    keys.type(script).key(key::kEsc);
    video_stat();
    // One ESC has to be enough at each prompt. If it only went back a step, the command would ask
    // for another key and the exhausted script would throw.
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
    EXPECT_EQ(file_after("star"), bytes_of(store.stars));
  }
}

TEST_F(VideoStatusTest, WritesBackOnlyAfterACorrectionAndY) {
  // A star record whose number disagrees shows whether it was written.
  store.star(2).number = 0;
  start();
  // Y without a correction beforehand writes nothing, so the star record keeps its wrong number 0.
  keys.type("2\rY").key(key::kEsc);
  video_stat();
  EXPECT_EQ(file_after("tapes"), bytes_of(store.tapes));
  EXPECT_EQ(file_after("star"), bytes_of(store.stars));

  // A correction that changes nothing still writes both records, the star record
  // numbered after the tape; the next tape, only looked at, is not written.
  store.star(3).number = 0;
  window_stack_reset();
  start();
  // N, 3 and an empty entry leave the star as it is, yet Y still writes tape 2. Tape 3 is then
  // confirmed without a correction: its star number must stay 0, which shows that the need to
  // write does not carry over from one tape to the next.
  keys.type("2\rN3\rY3\rY").key(key::kEsc);
  video_stat();
  StoreRecords expected = store;
  expected.star(2).number = 2;
  EXPECT_EQ(file_after("tapes"), bytes_of(expected.tapes));
  EXPECT_EQ(file_after("star"), bytes_of(expected.stars));
}

TEST_F(VideoStatusTest, AConfirmedCorrectionIsInTheFilesBeforeTheNextKey) {
  start();
  keys.type("2\rN1NEW\rN2HEPBURN\rY");
  run_until_waiting();
  EXPECT_EQ(row(1), " Enter Videotape number :");

  // Read beside the open handles, while the screen waits for the next tape.
  StoreRecords expected = store;
  copy_field(expected.tape(2).name, "NEW");
  copy_field(expected.star(2).star1, "HEPBURN");
  // Uses file_bytes() and not file_after(), because closing the handles would push out buffered
  // data and hide a missing flush.
  EXPECT_EQ(file_bytes("tapes"), bytes_of(expected.tapes));
  EXPECT_EQ(file_bytes("star"), bytes_of(expected.stars));
  EXPECT_EQ(beeps(), 0);
}

TEST_F(VideoStatusTest, ReportsFailedReadsAndWritesAndEnds) {
  // The nth operation of a kind is made to fail. The two flags tell which records are expected in
  // the files after the close.
  struct Case {
    FileOp op;
    int nth;
    const char* script;
    const char* message;
    bool tape_written, star_written;
  };
  // The tape record comes before the star record both in reading and in writing, so the first
  // failure hits the tape and the second the star. When the star write fails, the tape record
  // already written stays; it is not taken back.
  const Case cases[] = {
      {FileOp::read, 1, "2\r", " Cannot read video file, <ESC> and run fixing program", false, false},
      {FileOp::read, 2, "2\r", " star  file read error, <ESC> to continue ", false, false},
      {FileOp::write, 1, "2\rN1NEW\rY", " Video file write error, <ESC> to continue ", false, false},
      {FileOp::write, 2, "2\rN1NEW\rY", " Star file write error, <ESC> to continue ", true, false},
      // A flush that fails leaves the record in the stream's buffer, which the close
      // may still write; the star record is not written after a failed tape record.
      {FileOp::flush, 1, "2\rN1NEW\rY", " Video file write error, <ESC> to continue ", true, false},
      {FileOp::flush, 2, "2\rN1NEW\rY", " Star file write error, <ESC> to continue ", true, true},
      // A tape count that cannot be learned is a file problem, not a refused number.
      {FileOp::size, 1, "2\r", "VIDEO FILE PROBLEM", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    close_all_files();
    window_stack_reset();
    start();
    keys.frames.clear();
    // Armed after start(), so that the operations of the setup are not counted.
    fail_file_op(c.op, c.nth);
    // The added ESC answers the message. The command must then end by itself, because a return to
    // a prompt would find no key left and throw.
    keys.type(c.script).key(key::kEsc);
    video_stat();
    // The faults have to be lifted before the files are closed and read for the comparison.
    clear_file_faults();
    EXPECT_TRUE(message_shown(c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    StoreRecords expected = store;
    if (c.tape_written) copy_field(expected.tape(2).name, "NEW");
    if (c.star_written) expected.star(2).number = 2;
    EXPECT_EQ(file_after("tapes"), bytes_of(expected.tapes));
    EXPECT_EQ(file_after("star"), bytes_of(expected.stars));
  }
}

}  // namespace
