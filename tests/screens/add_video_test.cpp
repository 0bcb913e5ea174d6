/*
 * Drives the add-video command with scripted keys and checks the form, the beeps and the bytes of
 * the tapes and star files. One title becomes a pair of records per copy, one in each file under
 * the same number, so most tests compare both files. A title is typed by hand or taken from a
 * reference catalogue, then counted, confirmed, possibly corrected and saved, after which the
 * command asks for the next title; Esc ends it. Keys and planted failures must be in place before
 * add_video() starts. The parameterized suites each vary one stage and keep the rest of the title
 * at its defaults.
 */
#include "store/add_video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "store/menus.h"
#include "tests/support/harness.h"

namespace {

// The window's text area starts at screen column 7, row 3, and is 53 columns wide.
int sx(int x) { return x + 6; }
int sy(int y) { return y + 2; }
// Expected rows are padded to this width so that leftovers of an earlier entry show up: a prompt
// of 20 characters is followed by 33 blanks.
constexpr int kRowWidth = 53;

// Where the message window shows its line.
constexpr int kMessageX = 7, kMessageY = 11;

constexpr const char* kVideoWriteError = " Video file write error, <ESC> to continue ";
constexpr const char* kStarWriteError = " Star file write error, <ESC> to continue ";

// Kept as a string, not a character, so that it can be given to keys.type() and joined to other
// scripted keys.
const char* const kEsc = "\x1b";

// One title as the clerk types it, every entry followed by Enter.
struct TypedTitle {
  std::string name = "SHOLAY";
  std::string star1 = "AMITABH", star2 = "DHARMENDRA", star3 = "HEMA MALINI";
  // Each value is sent as typed text with an Enter after it, so a \r inside a value makes several
  // entries of one field: "12\r\r9" is 12, then an empty entry, then 9.
  std::string type = "1", category = "A", fee = "2.50", count = "1";
};

// What the tape and star records of a title hold.
struct TitleValues {
  std::string name = "SHOLAY";
  std::string star1 = "AMITABH", star2 = "DHARMENDRA", star3 = "HEMA MALINI";
  // The defaults agree with those of TypedTitle, so a test changes only the values it is about.
  // The rating holds the digit typed as the video type.
  uint8_t rating = 1;
  char category = 'A';
  float fee = 2.5f;
};

// Writes the low byte first: 65531, which is 0xFFFB, becomes FB, FF. Both bytes must lie inside
// the buffer.
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies no terminator; the zero-filled buffer supplies it. The caller keeps the text shorter than
// its field, since a longer one would run into the next.
void put_text(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  std::memcpy(&b[at], text.data(), text.size());
}

// A new tape's 53 bytes, laid out by hand: in store, never rented, no customer.
std::vector<uint8_t> tape_bytes(const TitleValues& v, uint16_t number) {
  // The bytes not set below must be zero in a new tape, so comparing the whole record also proves
  // that no rental data came along.
  std::vector<uint8_t> b(53, 0);
  put_text(b, 0, v.name);
  b[32] = static_cast<uint8_t>(v.category);
  // The status is the character '1', not the number 1.
  b[35] = '1';
  put_u16(b, 36, number);
  b[38] = v.rating;
  // The fee lies at the odd offset 39 because the record has no padding; memcpy writes it there
  // without needing an aligned float.
  std::memcpy(&b[39], &v.fee, 4);
  return b;
}

// The record begins with the tape's number, then three names of 16 bytes each, at 2, 18 and 34.
// That leaves 15 characters and a terminator for each, and the last 4 bytes stay zero.
std::vector<uint8_t> star_bytes(const TitleValues& v, uint16_t number) {
  std::vector<uint8_t> b(54, 0);
  put_u16(b, 0, number);
  put_text(b, 2, v.star1);
  put_text(b, 18, v.star2);
  put_text(b, 34, v.star3);
  return b;
}

// Records count from 1: number 3 of the 53-byte tapes covers bytes 106 to 158. Number 0 must not
// be passed, as the subtraction would wrap.
std::vector<uint8_t> record_at(const std::vector<uint8_t>& file, size_t size, size_t number) {
  // A file too short gives an empty vector, so the comparison fails in the test's report instead
  // of reading past the end.
  if (file.size() < number * size) return {};
  return std::vector<uint8_t>(file.begin() + static_cast<long>((number - 1) * size),
                              file.begin() + static_cast<long>(number * size));
}

// Serves every case type with a name field. Google Test makes the name part of the test's own, so
// it must be unique in its suite and hold only letters, digits and underscores.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// The parameter is the key itself, and an Esc character cannot stand in a test name.
std::string answer_name(const ::testing::TestParamInfo<const char*>& param) {
  return param.param[0] == 27 ? "Esc" : "N";
}

// Keeps the two files open as the command's globals and offers helpers that queue keys, run the
// command and read back screen or disk. Tests usually queue keys, call run() or
// run_until_keys_run_out(), then compare.
class AddVideoTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    open_data_files("w+b");
  }

  // The mode decides what becomes of the contents: w+b empties both files, r+b keeps them. Old
  // handles are closed first, since the globals are about to be replaced.
  void open_data_files(const char* mode) {
    close_all_files();
    video_fp = file_open("tapes", mode);
    star_fp = file_open("star", mode);
    // A failed ASSERT leaves only this helper; the calling test would carry on.
    ASSERT_NE(video_fp, nullptr);
    ASSERT_NE(star_fp, nullptr);
  }

  // Files that already hold `count` tapes (only their length matters here).
  void files_holding(size_t count) {
    // Both files get the same number of records because the next title's number must fit both. The
    // added bytes are zeros, and resize_file needs the files to exist, which SetUp has seen to.
    close_all_files();
    std::filesystem::resize_file(dir / "tapes", count * sizeof(VIDEO_STRUCT));
    std::filesystem::resize_file(dir / "star", count * sizeof(VIDEO2_STRUCT));
    open_data_files("r+b");
  }

  // An empty string here is a bare Enter, which the refusal tests use.
  void type_entries(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) keys.type(e).key(13);
  }

  // The order is that of the form's eight questions. The answer to the confirmation is not
  // included.
  void type_title(const TypedTitle& t) {
    type_entries({t.name, t.star1, t.star2, t.star3, t.type, t.category, t.fee, t.count});
  }

  // The video menu's window around the command, as the menu opens it.
  static void open_window() { display_menu(7); }

  // Runs the command to its end: the script must end with the key that ends it.
  void run() {
    // The window must be open first, because the command draws inside it. A script that is too
    // short throws out of add_video() and fails the test; one that is too long leaves keys over
    // and fails the check below.
    open_window();
    add_video();
    EXPECT_EQ(keys.keys_left(), 0u);
  }

  // Runs the command until the key script runs out, leaving the screen as it was
  // while the command waited.
  void run_until_keys_run_out() {
    open_window();
    EXPECT_THROW(add_video(), KeyScriptExhausted);
  }

  // Reads one row in window coordinates. Without a length it reads up to the right edge: from
  // column 35 that is 53 - 35 + 1 = 19 cells.
  static std::string row_text(int y, int x = 1, int length = -1) {
    if (length < 0) length = kRowWidth - x + 1;
    return text_at(sx(x), sy(y), length);
  }
  static std::string blank_row() { return std::string(kRowWidth, ' '); }

  // Record `number` of a file, read alone: the files near the last tape number are large.
  std::vector<uint8_t> record_of(const char* file, size_t size, size_t number) {
    std::vector<uint8_t> b(size);
    std::ifstream in(dir / file, std::ios::binary);
    // Numbers count from 1, so record 1 starts at byte 0. A read that falls short returns an empty
    // vector, which matches no expected record.
    in.seekg(static_cast<std::streamoff>((number - 1) * size));
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(size));
    if (!in) return {};
    return b;
  }
  size_t size_of(const char* file) { return static_cast<size_t>(std::filesystem::file_size(dir / file)); }

  std::vector<uint8_t> tape_file() { return file_bytes("tapes"); }
  std::vector<uint8_t> star_file() { return file_bytes("star"); }

  // Writes the reference catalogue into the current folder. It must run before the command, which
  // offers a title from it once a name is entered.
  void write_titles(const std::vector<CatalogueTitle>& titles) {
    std::string error;
    ASSERT_TRUE(write_catalogue(".", titles, &error)) << error;
  }
};

// ---------------------------------------------------------------------------
// The typed path.

TEST_F(AddVideoTest, TypedTitleGetsOneRecordPairPerCopyNumberedFromOne) {
  TypedTitle t;
  t.name = "sholay";  // entries are upper-cased by the line editor
  t.count = "3";
  type_title(t);
  // The y saves; the Esc is read by the next title's name question and ends the command.
  keys.type("y").type(kEsc);
  run();

  TitleValues v;
  std::vector<uint8_t> tapes = tape_file(), stars = star_file();
  ASSERT_EQ(tapes.size(), 3 * 53u);
  ASSERT_EQ(stars.size(), 3 * 54u);
  for (uint16_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(record_at(tapes, 53, n), tape_bytes(v, n)) << "tape " << n;
    EXPECT_EQ(record_at(stars, 54, n), star_bytes(v, n)) << "stars " << n;
  }
  EXPECT_EQ(beeps(), 0);
  // Looked up in what was shown earlier, because the screen has been cleared by the time the
  // command returns.
  EXPECT_TRUE(was_shown_at(sx(1), sy(13), "Assigned Number(s): 1 2 3 "));
  // After the save the window is cleared and the next title is asked for.
  EXPECT_EQ(row_text(1), "1. Enter movie name:" + std::string(kRowWidth - 20, ' '));
  for (int y = 2; y <= 16; ++y) EXPECT_EQ(row_text(y), blank_row()) << "row " << y;
}

TEST_F(AddVideoTest, FormShowsPromptsAndListsInTheirColours) {
  // The count is left out, so the command stops at that question with the whole form still on the
  // screen.
  type_entries({"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", "1", "A", "2.50"});
  run_until_keys_run_out();

  struct Expected {
    int row;
    const char* text;
    int fore;
  };
  const Expected rows[] = {
      {1, "1. Enter movie name: SHOLAY", 7},
      {2, "2. Enter Starring #1: AMITABH", 7},
      {3, "3. Enter Starring #2: DHARMENDRA", 7},
      {4, "4. Enter Starring #3: HEMA MALINI", 7},
      {5, "5. Select VIDEO TYPE and <Enter>: 1", 7},
      {6, "1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj", 14},
      {7, "6=Tam 7=Others 8=Mal 9=Kan 0=Songs", 14},
      {8, "6. Select movie category and <Enter>: A", 7},
      {9, "(A) Action   (B) Family     (C) Comedy", 14},
      {10, "(D) Suspense (E) Romantic   (F) Social", 14},
      {11, "(G) Classics (H) Horror     (X) Offbeat", 14},
      {12, "7. Enter the rental fee: 2.50", 7},
      {13, " How many tapes of same title: ", 2},
  };
  for (const Expected& e : rows) {
    const std::string text = e.text;
    EXPECT_EQ(row_text(e.row, 1, static_cast<int>(text.size())), text) << "row " << e.row;
    EXPECT_EQ(fore_at(sx(1), sy(e.row)), e.fore) << "row " << e.row;
    EXPECT_EQ(back_at(sx(1), sy(e.row)), 1) << "row " << e.row;
  }
  // The number of tapes is read just after its question.
  EXPECT_EQ(wherex(), 32);
  // The question fills 31 columns, so its answer starts at column 32. wherex() and wherey() count
  // inside the window and need no sx or sy.
  EXPECT_EQ(wherey(), 13);
  EXPECT_EQ(tape_file().size(), 0u);
}

TEST_F(AddVideoTest, ConfirmationShowsTheNumbersTheCopiesWillGet) {
  // With four tapes on file the two copies must be announced as 5 and 6. The heading takes 20
  // columns and the numbers with their blanks 4, hence the 24 in the padding.
  files_holding(4);
  TypedTitle t;
  t.count = "2";
  type_title(t);
  run_until_keys_run_out();

  EXPECT_EQ(row_text(13), "Assigned Number(s): 5 6 " + std::string(kRowWidth - 24, ' '));
  EXPECT_EQ(fore_at(sx(1), sy(13)), 3);
  EXPECT_EQ(row_text(15, 1, 37), "Is ABOVE information correct? (Y/N): ");
  EXPECT_EQ(fore_at(sx(1), sy(15)), 7);
  EXPECT_EQ(wherex(), 38);
  EXPECT_EQ(wherey(), 15);
  EXPECT_EQ(tape_file().size(), 4 * 53u) << "nothing written before Y";
}

// Entries refused and read again at the same place, with the value finally stored.
struct EntryCase {
  // The entries function alters what is typed and the stored function alters what is expected,
  // both starting from the matching defaults. Beeps counts the refusals in between.
  const char* name;
  std::function<void(TypedTitle&)> entries;  // refused entries joined by "\r" before the kept one
  int beeps;
  std::function<void(TitleValues&)> stored;
};

// Google Test finds this overload through the type's namespace and prints the case's name; without
// it a failure would show the raw bytes of the structure.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryCheckTest : public AddVideoTest, public ::testing::WithParamInterface<EntryCase> {};

// After the refused entries the same question must take the good one. If the form had moved on,
// the following entries would land in the wrong fields and the records would differ.
TEST_P(EntryCheckTest, RefusesBadEntriesAndStoresTheGoodOne) {
  const EntryCase& c = GetParam();
  TypedTitle t;
  c.entries(t);
  type_title(t);
  keys.type("y").type(kEsc);
  run();

  TitleValues v;
  c.stored(v);
  EXPECT_EQ(beeps(), c.beeps);
  EXPECT_EQ(record_at(tape_file(), 53, 1), tape_bytes(v, 1));
  EXPECT_EQ(record_at(star_file(), 54, 1), star_bytes(v, 1));
}

// The beeps equal the refused entries. For the category, I, AB and an empty entry give three
// before H is taken, while XYZ passes as X. For the fee, 0, 0.00, ABC and an empty entry give four
// before 1.75.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryCheckTest,
    ::testing::Values(
        EntryCase{"EmptyNameRefused", [](TypedTitle& typed) { typed.name = "\rDEEWAR"; }, 1,
                  [](TitleValues& values) { values.name = "DEEWAR"; }},
        EntryCase{"LongestNameKept", [](TypedTitle& typed) { typed.name = std::string(31, 'N'); }, 0,
                  [](TitleValues& values) { values.name = std::string(31, 'N'); }},
        EntryCase{"StarOf16Refused15Kept", [](TypedTitle& typed) { typed.star1 = "ABCDEFGHIJKLMNOP\rABCDEFGHIJKLMNO"; },
                  1, [](TitleValues& values) { values.star1 = "ABCDEFGHIJKLMNO"; }},
        EntryCase{"EmptyStarsRefused",
                  [](TypedTitle& typed) {
                    // One bare Enter before the second star and two before the third add up to the
                    // three beeps expected.
                    typed.star2 = "\rPRAN";
                    typed.star3 = "\r\rJAYA";
                  },
                  3,
                  [](TitleValues& values) {
                    values.star2 = "PRAN";
                    values.star3 = "JAYA";
                  }},
        EntryCase{"TypeOfTwoDigitsOrNoneRefused", [](TypedTitle& typed) { typed.type = "12\r\r9"; }, 2,
                  [](TitleValues& values) { values.rating = 9; }},
        EntryCase{"TypeLetterIsSongs", [](TypedTitle& typed) { typed.type = "A"; }, 0,
                  [](TitleValues& values) { values.rating = 0; }},
        EntryCase{"TypeZeroIsSongs", [](TypedTitle& typed) { typed.type = "0"; }, 0,
                  [](TitleValues& values) { values.rating = 0; }},
        EntryCase{"CategoryXWithMoreStoresX", [](TypedTitle& typed) { typed.category = "XYZ"; }, 0,
                  [](TitleValues& values) { values.category = 'X'; }},
        EntryCase{"CategoryOutsideAToHRefused", [](TypedTitle& typed) { typed.category = "I\rAB\r\rH"; }, 3,
                  [](TitleValues& values) { values.category = 'H'; }},
        EntryCase{"FeeOfZeroOrNoNumberRefused", [](TypedTitle& typed) { typed.fee = "0\r0.00\rABC\r\r1.75"; }, 4,
                  [](TitleValues& values) { values.fee = 1.75f; }},
        EntryCase{"FeeThatIsNoFiniteAmountRefused", [](TypedTitle& typed) { typed.fee = "INF\rNAN\r1E999\r3"; }, 3,
                  [](TitleValues& values) { values.fee = 3.0f; }},
        EntryCase{"NegativeFeeStored", [](TypedTitle& typed) { typed.fee = "-2"; }, 0,
                  [](TitleValues& values) { values.fee = -2.0f; }},
        EntryCase{"FeeReadUpToItsNumber", [](TypedTitle& typed) { typed.fee = "3.5 DOLLARS"; }, 0,
                  [](TitleValues& values) { values.fee = 3.5f; }}),
    case_name<EntryCase>);

TEST_F(AddVideoTest, RefusedEntryIsClearedAndReadAgainAtItsPlace) {
  type_entries({"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", "12"});
  // The 7 is typed without Enter, so the script ends in mid-entry. It must stand at column 35,
  // right after the 34-column prompt, with nothing left of the refused 12 and the cursor at column
  // 36.
  keys.type("7");
  run_until_keys_run_out();

  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(row_text(5), "5. Select VIDEO TYPE and <Enter>: 7" + std::string(kRowWidth - 35, ' '));
  EXPECT_EQ(wherex(), 36);
  EXPECT_EQ(wherey(), 5);
}

TEST_F(AddVideoTest, LongRefusedEntryLeavesTheListBelowIntact) {
  // 34 characters of prompt and 31 of entry run 12 characters into the list row.
  type_entries({"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", std::string(31, 'Q')});
  run_until_keys_run_out();

  EXPECT_EQ(beeps(), 1);
  // The refused text covered the first 12 cells of this row, so both the list's words and its
  // colour have to be put back.
  EXPECT_EQ(row_text(6, 1, 34), "1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj  ");
  EXPECT_EQ(fore_at(sx(1), sy(6)), 14);
  EXPECT_EQ(row_text(5), "5. Select VIDEO TYPE and <Enter>: " + std::string(kRowWidth - 34, ' '));
}

// ---------------------------------------------------------------------------
// The number of tapes.

TEST_F(AddVideoTest, CountOfZeroShowsTheHintOneAndWaitsRightAfterIt) {
  // A zero is not refused with a beep. The question is asked again with a 1 shown after it, and
  // the cursor stands at column 33, behind that 1 and not on it.
  TypedTitle t;
  t.count = "0";
  type_title(t);
  run_until_keys_run_out();

  EXPECT_EQ(row_text(13), " How many tapes of same title: 1" + std::string(kRowWidth - 32, ' '));
  EXPECT_EQ(wherex(), 33);
  EXPECT_EQ(wherey(), 13);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(AddVideoTest, HintCountsForNothing) {
  TypedTitle t;
  t.count = "0";
  type_title(t);
  type_entries({"", "ABC", "2"});  // an empty entry and letters give the hint again
  keys.type("y").type(kEsc);
  run();

  // The 2 typed behind the hint reads as 12 on the screen, yet only the typed 2 counts: two pairs
  // of records are written, not twelve.
  EXPECT_TRUE(was_shown_at(sx(1), sy(13), " How many tapes of same title: 12"));
  EXPECT_EQ(tape_file().size(), 2 * 53u);
  EXPECT_EQ(star_file().size(), 2 * 54u);
  EXPECT_EQ(beeps(), 0);
}

// With -1 the list of assigned numbers is empty, and a y on it writes nothing. The next title
// therefore still gets number 1, which shows that no number was used up.
TEST_F(AddVideoTest, NegativeCountWritesNothingAndGoesOnToTheNextTitle) {
  TypedTitle t;
  t.count = "-1";
  type_title(t);
  keys.type("y");
  t.name = "DEEWAR";
  t.count = "1";
  type_title(t);
  keys.type("y").type(kEsc);
  run();

  EXPECT_TRUE(was_shown_at(sx(1), sy(13), "Assigned Number(s):  " + std::string(kRowWidth - 21, ' ')));
  TitleValues v;
  v.name = "DEEWAR";
  EXPECT_EQ(tape_file(), tape_bytes(v, 1));
  EXPECT_EQ(star_file(), star_bytes(v, 1));
}

TEST_F(AddVideoTest, CountPastTheLastTapeNumberIsRefused) {
  files_holding(65530);
  TypedTitle t;
  t.count = "6\r5";  // 65531 + 6 - 1 does not fit a tape number
  type_title(t);
  keys.type("y").type(kEsc);
  run();

  EXPECT_EQ(beeps(), 1);
  // The refused 6 would have needed number 65536; the 5 fills the files to exactly 65535 records.
  ASSERT_EQ(size_of("tapes"), 65535 * 53u);
  ASSERT_EQ(size_of("star"), 65535 * 54u);
  // The first new tape and the last new star record are read singly to show that the numbers
  // neither wrap nor slip at the upper end.
  EXPECT_EQ(record_of("tapes", 53, 65531), tape_bytes(TitleValues{}, 65531));
  EXPECT_EQ(record_of("star", 54, 65535), star_bytes(TitleValues{}, 65535));
}

TEST_F(AddVideoTest, FullFileIsReportedBeforeTheCount) {
  files_holding(65535);
  // The count is left out on purpose: with no number free, the message must come in its place, and
  // the Esc that closes it is the last key.
  type_entries({"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", "1", "A", "2.50"});
  keys.type(kEsc);  // leaves the message; the command ends
  run();

  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, "VIDEO FILE PROBLEM"));
  EXPECT_EQ(size_of("tapes"), 65535 * 53u);
  EXPECT_EQ(size_of("star"), 65535 * 54u);
}

// ---------------------------------------------------------------------------
// The reference catalogue.

class CatalogueTest : public AddVideoTest {
 protected:
  void SetUp() override {
    AddVideoTest::SetUp();
    // Gives the command two titles to find. Entering SHOLAY or the beginning of the second title
    // therefore leads to the catalogue's offer, which the other tests never meet.
    write_titles({{"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", 1, 'A', 2.5f},
                  {"STAR WARS A NEW HOPE", "MARK HAMILL", "HARRISON FORD", "CARRIE FISHER", 7, 'G', 3.25f}});
  }

  static TitleValues star_wars() {
    return {"STAR WARS A NEW HOPE", "MARK HAMILL", "HARRISON FORD", "CARRIE FISHER", 7, 'G', 3.25f};
  }
};

TEST_F(CatalogueTest, AcceptedTitleIsStoredWholeAsANewTapeInStore) {
  files_holding(2);
  // The catalogue's record as a tape that was out: none of that may come with it.
  std::vector<VIDEO_STRUCT> ref = read_records<VIDEO_STRUCT>("tapes.ref");
  for (VIDEO_STRUCT& r : ref) {
    // Each of these fields gets a value other than the one tape_bytes expects of a new tape, so
    // copying the catalogue's record unchanged would fail the comparison.
    r.status = kRented;
    r.times_rented = 5;
    r.date_rented = 1700000000;
    r.cust_number = 9;
    r.last_rented_to = 4;
    r.next_name = 3;
  }
  write_records("tapes.ref", ref);

  // STAR is enough to find STAR WARS A NEW HOPE. The first y accepts the offer, 2 is the number of
  // copies, and the second y saves them.
  type_entries({"STAR"});
  keys.type("y");
  type_entries({"2"});
  keys.type("y").type(kEsc);
  run();

  std::vector<uint8_t> tapes = tape_file(), stars = star_file();
  ASSERT_EQ(tapes.size(), 4 * 53u);
  ASSERT_EQ(stars.size(), 4 * 54u);
  // Two tapes were on file, so the copies are 3 and 4. They carry the catalogue's full name and
  // not the STAR that was typed.
  for (uint16_t n = 3; n <= 4; ++n) {
    EXPECT_EQ(record_at(tapes, 53, n), tape_bytes(star_wars(), n)) << "tape " << n;
    EXPECT_EQ(record_at(stars, 54, n), star_bytes(star_wars(), n)) << "stars " << n;
  }
  EXPECT_TRUE(was_shown_at(sx(1), sy(13), "Assigned Number(s): 3 4 "));
}

TEST_F(CatalogueTest, AcceptedTitleGoesStraightToTheCountWithOnlyTheNameShown) {
  type_entries({"STAR"});
  keys.type("y");
  run_until_keys_run_out();

  EXPECT_EQ(row_text(1), "1. Enter movie name: STAR" + std::string(kRowWidth - 25, ' '));
  // The title's other lines are known but not drawn, so rows 2 to 12 stay blank and the first
  // question after the offer is the count.
  for (int y = 2; y <= 12; ++y) EXPECT_EQ(row_text(y), blank_row()) << "row " << y;
  EXPECT_EQ(row_text(13, 1, 31), " How many tapes of same title: ");
  // Only the menu's own window may remain on the stack.
  EXPECT_EQ(widx(), 1) << "the catalogue window is closed";
}

class DeclinedCatalogueTest : public CatalogueTest, public ::testing::WithParamInterface<const char*> {};

// An n and an Esc both turn down the offer, and here Esc does not end the command. The typed name
// is kept, so the script goes on with the first star.
TEST_P(DeclinedCatalogueTest, DeclinedTitleIsTypedByHand) {
  type_entries({"STAR"});
  keys.type(GetParam());
  type_entries({"LUKE", "HAN", "LEIA", "3", "B", "1.50", "1"});
  keys.type("y").type(kEsc);
  run();

  TitleValues v{"STAR", "LUKE", "HAN", "LEIA", 3, 'B', 1.5f};
  EXPECT_EQ(tape_file(), tape_bytes(v, 1));
  EXPECT_EQ(star_file(), star_bytes(v, 1));
}

INSTANTIATE_TEST_SUITE_P(Answers, DeclinedCatalogueTest, ::testing::Values("n", "\x1b"), answer_name);

TEST_F(CatalogueTest, LineOffTheScreenIsCorrectedAtItsPlace) {
  type_entries({"STAR"});
  keys.type("y");
  type_entries({"1"});
  keys.type("n3");
  type_entries({"PETER CUSHING"});
  keys.type("y").type(kEsc);
  run();

  EXPECT_TRUE(was_shown_at(sx(1), sy(3), "                      PETER CUSHING"));
  TitleValues v = star_wars();
  v.star2 = "PETER CUSHING";
  EXPECT_EQ(tape_file(), tape_bytes(v, 1));
  EXPECT_EQ(star_file(), star_bytes(v, 1));
}

// ---------------------------------------------------------------------------
// ESC ends the command and writes nothing of the title in progress.

struct EscCase {
  // One point at which the Esc is pressed: some whole entries, then loose keys that get no Enter
  // of their own.
  const char* name;
  std::vector<std::string> entries;  // each followed by Enter, then the keys below
  const char* keys_before_esc;
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class EscTest : public AddVideoTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscTest, EndsTheCommandKeepingEarlierTitles) {
  // An earlier title is saved first, so the test shows both that it survives and that nothing of
  // the unfinished one is added, not even when all its entries were complete.
  TypedTitle first;
  first.name = "DEEWAR";
  type_title(first);
  keys.type("y");
  type_entries(GetParam().entries);
  keys.type(GetParam().keys_before_esc).type(kEsc);
  run();

  TitleValues v;
  v.name = "DEEWAR";
  EXPECT_EQ(tape_file(), tape_bytes(v, 1));
  EXPECT_EQ(star_file(), star_bytes(v, 1));
}

const std::vector<std::string> kWholeTitle = {"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA MALINI", "1", "A", "2.50", "2"};

// The number of entries picks the question that is waiting: 4 gives the name and three stars, so
// the type is asked next. It must not exceed the eight entries of the whole title.
std::vector<std::string> first_entries(size_t n) {
  return std::vector<std::string>(kWholeTitle.begin(), kWholeTitle.begin() + static_cast<long>(n));
}

// The loose keys lead further into a question. "12\r" is a refused type, "0\r" brings up the
// count's hint, and "n6B\rn" corrects the category to B and then asks for a second line, where the
// Esc arrives.
INSTANTIATE_TEST_SUITE_P(
    Stages, EscTest,
    ::testing::Values(EscCase{"Name", {}, ""}, EscCase{"Star1", first_entries(1), ""},
                      EscCase{"Star2", first_entries(2), ""}, EscCase{"Star3", first_entries(3), ""},
                      EscCase{"Type", first_entries(4), ""}, EscCase{"Category", first_entries(5), ""},
                      EscCase{"Fee", first_entries(6), ""}, EscCase{"Count", first_entries(7), ""},
                      EscCase{"AfterARefusedEntry", first_entries(4), "12\r"},
                      EscCase{"CountAfterTheHint", first_entries(7), "0\r"}, EscCase{"Confirmation", kWholeTitle, ""},
                      EscCase{"LineNumber", kWholeTitle, "n"}, EscCase{"CorrectedName", kWholeTitle, "n1"},
                      EscCase{"CorrectedStar", kWholeTitle, "n4"}, EscCase{"CorrectedType", kWholeTitle, "n5"},
                      EscCase{"CorrectedFee", kWholeTitle, "n7"}, EscCase{"SecondCorrection", kWholeTitle, "n6B\rn"}),
    case_name<EscCase>);

// ---------------------------------------------------------------------------
// The confirmation and the corrections of lines 1 to 7.

struct CorrectionCase {
  // The keys start at the confirmation question and must lead back to it, because the test adds
  // the final y itself.
  const char* name;
  std::string keys;  // after the question, before the final Y
  int beeps;
  std::function<void(TitleValues&)> stored;
};

void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.name; }

class CorrectionTest : public AddVideoTest, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionTest, CorrectedLineIsSaved) {
  const CorrectionCase& c = GetParam();
  TypedTitle t;
  // Two copies, so that a correction has to reach every record pair and not just the first.
  t.count = "2";
  type_title(t);
  keys.type(c.keys).type("y").type(kEsc);
  run();

  TitleValues v;
  c.stored(v);
  EXPECT_EQ(beeps(), c.beeps);
  std::vector<uint8_t> tapes = tape_file(), stars = star_file();
  ASSERT_EQ(tapes.size(), 2 * 53u);
  for (uint16_t n = 1; n <= 2; ++n) {
    EXPECT_EQ(record_at(tapes, 53, n), tape_bytes(v, n)) << "tape " << n;
    EXPECT_EQ(record_at(star_file(), 54, n), star_bytes(v, n)) << "stars " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CorrectionTest,
    ::testing::Values(
        CorrectionCase{"Name", "n1\rDEEWAR\r", 1, [](TitleValues& values) { values.name = "DEEWAR"; }},
        CorrectionCase{"Star1", "n2rajesh\r", 0, [](TitleValues& values) { values.star1 = "RAJESH"; }},
        CorrectionCase{"EmptyStarKeepsIt", "n3\r", 1, [](TitleValues&) {}},
        CorrectionCase{"StarOf16IsRefusedAndKept", "n4ABCDEFGHIJKLMNOP\r", 1, [](TitleValues&) {}},
        CorrectionCase{"StarOf15", "n4ABCDEFGHIJKLMNO\r", 0,
                       [](TitleValues& values) { values.star3 = "ABCDEFGHIJKLMNO"; }},
        CorrectionCase{"Type", "n512\r\r9\r", 2, [](TitleValues& values) { values.rating = 9; }},
        CorrectionCase{"Category", "n6I\rXQ\r", 1, [](TitleValues& values) { values.category = 'X'; }},
        CorrectionCase{"Fee", "n70\rABC\r4.75\r", 2, [](TitleValues& values) { values.fee = 4.75f; }},
        CorrectionCase{"TwoLines", "n1DEEWAR\rn6C\r", 0,
                       [](TitleValues& values) {
                         // Each correction returns to the confirmation question, so the second
                         // line needs another n in the script.
                         values.name = "DEEWAR";
                         values.category = 'C';
                       }},
        CorrectionCase{"LineNumberOutOfRangeBeeps", "n80\r73\r", 3, [](TitleValues& values) { values.fee = 3.0f; }},
        CorrectionCase{"OtherKeyAtTheQuestionBeeps", "q ", 2, [](TitleValues&) {}},
        CorrectionCase{"ExtendedKeyAtTheQuestionBeepsOnce", std::string("\0H", 2), 1, [](TitleValues&) {}}),
    case_name<CorrectionCase>);

TEST_F(AddVideoTest, CorrectionScreenAndReturnToTheQuestion) {
  type_title(TypedTitle{});
  keys.type("n");
  run_until_keys_run_out();
  EXPECT_EQ(row_text(16, 1, 34), "Type line number to be corrected: ");
  EXPECT_EQ(fore_at(sx(1), sy(16)), 15);
  // The line question takes 34 columns in colour 15; the answer's place at column 35 is already
  // back in the form's colour 7.
  EXPECT_EQ(fore_at(sx(35), sy(16)), 7);
}

TEST_F(AddVideoTest, EmptyStarCorrectionClearsTheFieldAndReturnsToTheQuestion) {
  type_title(TypedTitle{});
  keys.type("n3").key(13);
  run_until_keys_run_out();

  // The field is blank on the screen although the star stays in the title, as the EmptyStarKeepsIt
  // case proves from the saved bytes.
  EXPECT_EQ(row_text(3), "3. Enter Starring #2: " + std::string(kRowWidth - 22, ' '));
  EXPECT_EQ(row_text(16), blank_row());
  EXPECT_EQ(wherex(), 38);
  EXPECT_EQ(wherey(), 15);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(AddVideoTest, LongStarCorrectionShowsTheNoticeBelowTheQuestion) {
  type_title(TypedTitle{});
  keys.type("n2ABCDEFGHIJKLMNOP\r");
  run_until_keys_run_out();

  EXPECT_TRUE(was_shown_at(sx(1), sy(16), " Exceeded maximum string length "));
  // The notice uses the row of the line question and must be wiped again before the confirmation
  // question waits.
  EXPECT_EQ(row_text(16), blank_row());
  EXPECT_EQ(row_text(2), "2. Enter Starring #1: " + std::string(kRowWidth - 22, ' '));
}

// ---------------------------------------------------------------------------
// Write failures.

struct WriteFailureCase {
  // The last two values are how many whole records each file holds afterwards, which tells how far
  // the save got before it stopped.
  const char* name;
  FileOp op;
  int nth;
  const char* message;
  size_t tapes_written, stars_written;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class WriteFailureTest : public AddVideoTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, ShowsTheMessageAndEndsTheCommand) {
  const WriteFailureCase& c = GetParam();
  TypedTitle t;
  t.count = "2";
  type_title(t);
  keys.type("y");
  keys.type(kEsc);  // leaves the message; the command ends, no next title
  fail_file_op(c.op, c.nth);
  // run() also checks that no key is left, so the Esc must have been taken by the message, with no
  // further title asked for.
  run();

  EXPECT_TRUE(was_shown_at(kMessageX, kMessageY, c.message));
  // Closing passes on what is still buffered, so the sizes count the records written even when it
  // was the flush that failed.
  close_all_files();
  EXPECT_EQ(tape_file().size(), c.tapes_written * 53);
  EXPECT_EQ(star_file().size(), c.stars_written * 54);
}

// With two copies the writes alternate: tape 1, stars 1, tape 2, stars 2. A failed fourth write
// thus leaves two tapes and one star record. Flushes 1 and 2 come once the first pair is written,
// 5 and 6 once both pairs are, the tapes before the stars each time.
INSTANTIATE_TEST_SUITE_P(Failures, WriteFailureTest,
                         ::testing::Values(WriteFailureCase{"FirstTape", FileOp::write, 1, kVideoWriteError, 0, 0},
                                           WriteFailureCase{"FirstStars", FileOp::write, 2, kStarWriteError, 1, 0},
                                           WriteFailureCase{"SecondTape", FileOp::write, 3, kVideoWriteError, 1, 1},
                                           WriteFailureCase{"SecondStars", FileOp::write, 4, kStarWriteError, 2, 1},
                                           WriteFailureCase{"TapeFlush", FileOp::flush, 1, kVideoWriteError, 1, 1},
                                           WriteFailureCase{"StarFlush", FileOp::flush, 2, kStarWriteError, 1, 1},
                                           WriteFailureCase{"LastTapeFlush", FileOp::flush, 5, kVideoWriteError, 2, 2},
                                           WriteFailureCase{"LastStarFlush", FileOp::flush, 6, kStarWriteError, 2, 2}),
                         case_name<WriteFailureCase>);

}  // namespace
