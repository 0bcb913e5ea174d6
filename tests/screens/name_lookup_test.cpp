/*
 * Checks two name lookups against files written by the tests: find_matching over the sorted
 * customer and tape indexes, and get_video over the reference catalogue. A test writes records and
 * indexes, damages them where the case needs it, queues keys and calls browse or lookup, wrappers
 * that also check that the window is closed, the screen restored and resources released.
 * keys.frames holds a picture of the screen from each wait for a key, so pages are read there
 * after the window has gone, and no frames means that nothing waited. For find_matching,
 * open_library_files has to come after the files are written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "store/name_lookup.h"
#include "store/sort_index.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace {

// The list window's text area starts at screen column 3, row 3, and is 74 wide.
constexpr int kListLeft = 3, kListTop = 3, kListWidth = 74;
// The catalogue window's text area starts at column 6, row 7.
constexpr int kTitleLeft = 6, kTitleTop = 7;
// Where the message window shows its line.
constexpr int kMessageX = 7, kMessageY = 11;

const std::string kPrompt = "                                             <Pg Up> or <Pg Dn> or <ESC>   ";

// x and y count from 1, the cells from 0. The read stops at the screen's last column, so too large
// a length gives a shorter string instead of running off the row.
std::string frame_text(const Frame& f, int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length && x + i <= kScreenCols; ++i) s += static_cast<char>(f.cells[y - 1][x - 1 + i].ch);
  return s;
}

// The low four bits of an attribute are the text colour and the bits above them the background:
// 0x75 is colour 5 on 7.
int frame_fore(const Frame& f, int x, int y) { return f.cells[y - 1][x - 1].attr & 15; }

std::string without_trailing_blanks(std::string s) {
  // For an all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased and the result is empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A list row as it should read: each text at its column (1-based in the window).
std::string row_of(const std::vector<std::pair<int, std::string>>& parts) {
  std::string row;
  for (const auto& [column, text] : parts) {
    // Pads up to the column before the text: after "4" the row grows to 5 characters, so a name
    // for column 6 lands there. Columns must ascend and leave room, since resize would cut a row
    // that is already longer.
    row.resize(static_cast<size_t>(column - 1), ' ');
    row += text;
  }
  return row;
}

// Row `row` of the list window in frame `f`, trailing blanks dropped.
std::string list_row(const Frame& f, int row) {
  return without_trailing_blanks(frame_text(f, kListLeft, kListTop + row - 1, kListWidth));
}

// The numbers in the first column of a list page, as "first-last", "" for none.
std::string page_numbers(const Frame& f) {
  std::string first, last;
  for (int row = 1; row <= 20; ++row) {
    // Five columns hold the number, as the next text starts at column 6. The first row without a
    // number ends the page. A single entry 400 reads "400-400", a full page from 1 reads "1-20".
    std::string number = without_trailing_blanks(frame_text(f, kListLeft, kListTop + row - 1, 5));
    if (number.empty()) break;
    if (first.empty()) first = number;
    last = number;
  }
  return first.empty() ? "" : first + "-" + last;
}

// Names table cases after their `name` field.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& test) {
  return test.param.name;
}

class NameLookupTest : public HeadlessTest {
 protected:
  // What stood on the screen before a lookup, to see that it is put back.
  void draw_main_screen() {
    // Row 10 lies under both the list window and the catalogue window, so a window that fails to
    // put back what it covered changes screen_text().
    gotoxy(1, 10);
    cputs("MAIN SCREEN");
    screen_before = screen_text();
  }

  // find_matching, checking what must hold on every way out.
  int browse(const char* match, int file) {
    // The screen is saved before the call and compared after it. Zero keys left means that a test
    // must queue exactly the keys the lookup will read: none when it finds nothing silently, one
    // more when a message has to be closed before the list.
    draw_main_screen();
    int result = find_matching(match, file);
    EXPECT_EQ(cbuff, nullptr) << "browse buffer released";
    EXPECT_EQ(widx(), 0) << "window closed";
    EXPECT_EQ(screen_text(), screen_before) << "screen put back";
    EXPECT_EQ(keys.keys_left(), 0u);
    return result;
  }

  bool message_shown(const std::string& message) const { return was_shown_at(kMessageX, kMessageY, message); }

  std::string screen_before;
};

// Customers and tapes as a sort leaves them, the handles open.
void write_small_libraries() {
  // Record numbers do not follow name order: the customers sort as 2, 3, 4, 5, 6, 1 and the tapes
  // as 4, 2, 3, 1. The numbers on a page thus tell whether the list went through the index or
  // straight through the records.
  write_indexed_customers({make_customer(1, "SMITH", "JOHN", "555-0101"), make_customer(2, "ADAMS", "MARY", "555-0202"),
                           make_customer(3, "BAKER", "TOM", "555-0303"),
                           make_customer(4, "BAKERSFIELD", "ANN", "555-0404"), make_customer(5, "BALL", "EVE"),
                           make_customer(6, "MACPHERSONSTONE", "IAN")});
  write_indexed_tapes({make_tape(1, "STARWARS EPISODE"), make_tape(2, "2001 SPACE ODYSSEY"), make_tape(3, "ALIEN"),
                       make_tape(4, "007 GOLDENEYE")},
                      {make_stars(1, "HAMILL"), make_stars(2, "DULLEA"), make_stars(3, "WEAVER"),
                       make_stars(4, "BROSNAN")});
}

TEST_F(NameLookupTest, CustomerListStartsAtTheFirstMatchAndLeavesWithEsc) {
  write_small_libraries();
  open_library_files();
  keys.key(key::kEsc);

  EXPECT_EQ(browse("BAKERS", 0), 0);

  // Loading runs on past the typed initial; the page starts at the match.
  const Frame& page = keys.frames.back();
  EXPECT_EQ(list_row(page, 1), row_of({{1, "4"}, {6, "BAKERSFIELD, ANN"}, {40, " (555-0404)"}}));
  EXPECT_EQ(list_row(page, 2), row_of({{1, "5"}, {6, "BALL, EVE"}, {40, " ()"}}));
  EXPECT_EQ(list_row(page, 3), row_of({{1, "6"}, {6, "MACPHERSONSTONE, IAN"}, {40, " ()"}}));
  EXPECT_EQ(list_row(page, 4), row_of({{1, "1"}, {6, "SMITH, JOHN"}, {40, " (555-0101)"}}));
  EXPECT_EQ(list_row(page, 5), "");

  EXPECT_EQ(frame_fore(page, kListLeft, kListTop), 5);       // number
  EXPECT_EQ(frame_fore(page, kListLeft + 5, kListTop), 6);   // name
  EXPECT_EQ(frame_fore(page, kListLeft + 40, kListTop), 1);  // phone
  EXPECT_EQ(page.cells[kListTop - 1][kListLeft - 1].attr >> 4, 7);

  EXPECT_NE(frame_text(page, 1, 2, 80).find(" INFORMATION "), std::string::npos);
  EXPECT_EQ(frame_fore(page, 1, 2), 14);
  EXPECT_EQ(frame_text(page, 3, 25, static_cast<int>(kPrompt.size())), kPrompt);
}

TEST_F(NameLookupTest, TapeRowsMarkWhatIsOnTheShelf) {
  // A blank sorts before S, so the index order is ALIEN, ALIEN NATION, ALIEN WORLD, ALIENS and
  // tape 2 comes last. Of the four states kInStore alone reads IN, and missing stars still leave
  // their commas.
  write_indexed_tapes({make_tape(1, "ALIEN", kInStore), make_tape(2, "ALIENS", kRented),
                       make_tape(3, "ALIEN NATION", kLate), make_tape(4, "ALIEN WORLD", kDeleted)},
                      {make_stars(1, "WEAVER", "HURT", "HOLM"), make_stars(2, "WEAVER", "BIEHN"),
                       make_stars(3, "CAAN"), make_stars(4, "", "", "")});
  open_library_files();
  keys.key(key::kEsc);

  EXPECT_EQ(browse("ALIEN", 1), 0);

  const Frame& page = keys.frames.back();
  EXPECT_EQ(list_row(page, 1), "1    (IN ) ALIEN(WEAVER,HURT,HOLM)");
  EXPECT_EQ(list_row(page, 2), "3    (OUT) ALIEN NATION(CAAN,,)");
  EXPECT_EQ(list_row(page, 3), "4    (OUT) ALIEN WORLD(,,)");
  EXPECT_EQ(list_row(page, 4), "2    (OUT) ALIENS(WEAVER,BIEHN,)");
  // The columns mark the coloured stretches of row 1: the number at 1, the shelf mark and its
  // blank from 6 to 11, ALIEN from 12 to 16, and the stars from the bracket at 17 to the last
  // letter of HOLM at 33.
  struct {
    int column;
    int colour;
  } const colours[] = {{1, 5}, {6, 6}, {11, 6}, {12, 1}, {16, 1}, {17, 0}, {33, 0}};
  for (const auto& c : colours)
    EXPECT_EQ(frame_fore(page, kListLeft + c.column - 1, kListTop), c.colour) << "column " << c.column;
}

// A tape row fills the list's 74 columns to the last cell, on the window's last row
// too, without wrapping or scrolling the list; a longer one is cut there.
TEST_F(NameLookupTest, TapeRowsFillTheListWidthToTheLastCell) {
  struct Row {
    std::string title, star1, star2, star3;
    size_t length;  // of the whole row: "NN   (IN ) " (11), title, "(s1,s2,s3)"
  };
  // With 11 characters before a 31-character title and 4 for brackets and commas, stars of 29
  // letters give 75, one more than fits, and stars of 28 give exactly 74.
  const Row long_rows[] = {
      {"T117" + std::string(27, 'X'), std::string(10, 'A'), std::string(10, 'B'), std::string(9, 'C'), 75},
      {"T118" + std::string(27, 'X'), std::string(15, 'A'), std::string(15, 'B'), std::string(15, 'C'), 91},
      {"T119" + std::string(27, 'X'), std::string(10, 'A'), std::string(9, 'B'), std::string(9, 'C'), 74},
      {"T120" + std::string(27, 'X'), std::string(10, 'A'), std::string(9, 'B'), std::string(9, 'C'), 74},
  };
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  // Sixteen short rows push the four long ones to rows 17 to 20, so the last of them ends in the
  // bottom right cell, where ordinary output could scroll the window.
  for (uint16_t n = 1; n <= 16; ++n) {
    tapes.push_back(make_tape(n, "T" + std::to_string(100 + n)));
    stars.push_back(make_stars(n, "STAR"));
  }
  std::vector<std::string> full_rows;
  for (const Row& r : long_rows) {
    auto n = static_cast<uint16_t>(tapes.size() + 1);
    tapes.push_back(make_tape(n, r.title));
    stars.push_back(make_stars(n, r.star1, r.star2, r.star3));
    full_rows.push_back(std::to_string(n) + "   (IN ) " + r.title + "(" + r.star1 + "," + r.star2 + "," + r.star3 + ")");
    ASSERT_EQ(full_rows.back().size(), r.length);
  }
  write_indexed_tapes(tapes, stars);
  open_library_files();
  keys.key(key::kEsc);

  EXPECT_EQ(browse("T", 1), 0);

  const Frame& page = keys.frames.back();
  EXPECT_EQ(list_row(page, 1), "1    (IN ) T101(STAR,,)");
  for (size_t i = 0; i < full_rows.size(); ++i) {
    SCOPED_TRACE(full_rows[i]);
    EXPECT_EQ(frame_text(page, kListLeft, kListTop + 16 + static_cast<int>(i), kListWidth),
              full_rows[i].substr(0, kListWidth));
  }
  // Screen row 23 is the window's lower border. It must still be an unbroken line, which it would
  // not be had a long row spilled over.
  EXPECT_EQ(frame_text(page, kListLeft, kListTop + 20, kListWidth), std::string(kListWidth, '\xC4'));
}

// file is 0 for customers and 1 for tapes. A result of 0 means that a list was shown and left, 1
// that there was none.
struct MatchCase {
  const char* name;
  int file;
  const char* match;
  int result;
  const char* first_number;  // of the page shown, when one is
};

class NameLookupMatchTest : public NameLookupTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(NameLookupMatchTest, FindsTheFirstKeptNameBeginningWithTheWholeText) {
  const MatchCase& c = GetParam();
  write_small_libraries();
  open_library_files();
  if (c.result == 0) keys.key(key::kEsc);

  EXPECT_EQ(browse(c.match, c.file), c.result);

  if (c.result == 0) {
    // The dash is compared too, so that an expected "1" does not accept a page starting at 10. For
    // MACPHERSON the page reads "6-1", and its first two characters are "6-".
    EXPECT_EQ(page_numbers(keys.frames.back()).substr(0, std::string(c.first_number).size() + 1),
              std::string(c.first_number) + "-");
  } else {
    EXPECT_TRUE(keys.frames.empty()) << "nothing waited for a key: no message";
  }
}

// The index keeps 10 characters of a customer's name and 8 of a title. MACPHERSONS has 11, so it
// finds nothing although the full name begins that way; the same goes for STARWARS with a blank
// after it.
INSTANTIATE_TEST_SUITE_P(
    Matches, NameLookupMatchTest,
    ::testing::Values(MatchCase{"LetterWithoutEntries", 0, "Q", 1, ""},
                      MatchCase{"NothingBeginsSo", 0, "BX", 1, ""},
                      MatchCase{"TenCharactersKept", 0, "MACPHERSON", 0, "6"},
                      MatchCase{"OneMoreThanKept", 0, "MACPHERSONS", 1, ""},
                      MatchCase{"EightCharactersKeptOfATitle", 1, "STARWARS", 0, "1"},
                      MatchCase{"OneMoreThanKeptOfATitle", 1, "STARWARS ", 1, ""},
                      // Not a letter: searched from the first entry on.
                      MatchCase{"DigitsSecond", 1, "2001", 0, "2"},
                      MatchCase{"DigitsFirst", 1, "007", 0, "4"},
                      MatchCase{"DigitWithoutEntries", 1, "9", 1, ""},
                      MatchCase{"TitleNothingBeginsSo", 1, "ALX", 1, ""}),
    case_name<MatchCase>);

// Customers CASE00 to CASE44, numbered 1 to 45 in name order.
void write_numbered_customers(int count) {
  std::vector<CUST_STRUCT> customers;
  for (int i = 0; i < count; ++i) {
    char name[16];
    // Two digits keep name order and number order the same, CASE09 before CASE10, so the numbers
    // on a page are also positions in the list.
    std::snprintf(name, sizeof name, "CASE%02d", i);
    customers.push_back(make_customer(static_cast<uint16_t>(i + 1), name, "X"));
  }
  write_indexed_customers(customers);
}

struct PagingCase {
  const char* name;
  int customers;
  std::vector<int> keys;  // plain keys, or -scan for an extended key
  std::vector<std::string> pages;  // the page shown before each key
};

class NameLookupPagingTest : public NameLookupTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(NameLookupPagingTest, PagesThroughTheLoadedEntries) {
  const PagingCase& c = GetParam();
  write_numbered_customers(c.customers);
  open_library_files();
  for (int k : c.keys) k < 0 ? keys.extended(-k) : keys.key(k);

  EXPECT_EQ(browse("CASE", 0), 0);

  std::vector<std::string> pages;
  for (const Frame& f : keys.frames) pages.push_back(page_numbers(f));
  EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Paging, NameLookupPagingTest,
    ::testing::Values(
        PagingCase{"FortyFive",
                   45,
                   {-key::kPgDn, 'Q', -key::kPgDn, -key::kDown, 'x', key::kEnter, -key::kPgUp, 'I', -key::kPgUp,
                    key::kEsc},
                   {"1-20", "21-40", "26-45", "26-45", "26-45", "26-45", "26-45", "6-25", "1-20", "1-20"}},
        PagingCase{"Five", 5, {-key::kPgDn, -key::kPgUp, 'Q', 'I', key::kEsc}, {"1-5", "1-5", "1-5", "1-5", "1-5"}}),
    case_name<PagingCase>);

// 450 titles M000 to M449, numbered 1 to 450 in name order: more than one lookup loads.
void write_many_tapes() {
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  for (int i = 0; i < 450; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d", i);
    auto number = static_cast<uint16_t>(i + 1);
    tapes.push_back(make_tape(number, name));
    stars.push_back(make_stars(number, "STAR"));
  }
  write_indexed_tapes(tapes, stars);
}

TEST_F(NameLookupTest, BrowseBufferHoldsFourHundredEntriesFromTheInitial) {
  write_many_tapes();
  open_library_files();

  keys.extended(key::kPgDn).extended(key::kPgUp).key(key::kEsc);
  EXPECT_EQ(browse("M", 1), 0);
  ASSERT_EQ(keys.frames.size(), 3u);
  EXPECT_EQ(page_numbers(keys.frames[0]), "1-20");
  EXPECT_EQ(page_numbers(keys.frames[1]), "21-40");
  EXPECT_EQ(page_numbers(keys.frames[2]), "1-20");

  // Near the end of the buffer the last page ends at its 400th entry.
  keys.frames.clear();
  keys.extended(key::kPgDn).key(key::kEsc);
  // M390 is entry 391, so ten entries are left and the page is short. Page Down then goes to the
  // last full page, which starts at 400 - 20 + 1 = 381, before the match.
  EXPECT_EQ(browse("M390", 1), 0);
  ASSERT_EQ(keys.frames.size(), 2u);
  EXPECT_EQ(page_numbers(keys.frames[0]), "391-400");
  EXPECT_EQ(page_numbers(keys.frames[1]), "381-400");

  keys.frames.clear();
  keys.key(key::kEsc);
  EXPECT_EQ(browse("M399", 1), 0);
  EXPECT_EQ(page_numbers(keys.frames.back()), "400-400");

  // Indexed, but beyond the 400 entries loaded from the first M.
  EXPECT_EQ(browse("M400", 1), 1);
}

TEST_F(NameLookupTest, EntriesLeftBeyondTheLastIndexedOneAreNeverShown) {
  // The index ends at BATMAN; three entries of an older, longer build follow it, and
  // tapes 3 and 4 were added after the sort. The letter Z still points at the old
  // build's ZORRO, past the last position the tape file can have.
  write_tapes({make_tape(1, "ALIEN"), make_tape(2, "BATMAN"), make_tape(3, "BATMAN RETURNS"), make_tape(4, "9 TO 5")},
              {make_stars(1, "A"), make_stars(2, "B"), make_stars(3, "C"), make_stars(4, "D")});
  std::vector<CUST_INDEX> entries = index_entries({{"ALIEN", 1}, {"BATMAN", 2}});
  // index_entries puts a head record first, so the old entries are added from their second on. The
  // file then holds the head, ALIEN at 2, BATMAN at 3, BATMAN RETURNS at 4, 9 TO 5 at 5 and ZORRO
  // at 6.
  std::vector<CUST_INDEX> stale = index_entries({{"BATMAN RETURNS", 3}, {"9 TO 5", 4}, {"ZORRO", 4}});
  entries.insert(entries.end(), stale.begin() + 1, stale.end());
  write_name_index("video.index", entries);
  LetterPositions tapes{};
  // Positions count from 1 with the head included. Four tapes and a head allow 5 at most, so the 6
  // for Z is out of range.
  tapes['A' - 'A'] = 2;
  tapes['B' - 'A'] = 3;
  tapes['Z' - 'A'] = 6;
  write_letter_table("alpha.ind", {}, tapes);
  open_library_files();

  keys.key(key::kEsc);
  EXPECT_EQ(browse("BATMAN", 1), 0);
  EXPECT_EQ(page_numbers(keys.frames.back()), "2-2");

  EXPECT_EQ(browse("BATMAN R", 1), 1);
  EXPECT_EQ(browse("9", 1), 1);
  EXPECT_EQ(browse("Z", 1), 1);
}

struct FailureCase {
  const char* name;
  int file;
  const char* match;
  std::function<void()> damage;
  const char* message;
};

class NameLookupFailureTest : public NameLookupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NameLookupFailureTest, UnusableIndexIsReportedAndEndsTheLookup) {
  const FailureCase& c = GetParam();
  write_indexed_customers({make_customer(1, "SMITH"), make_customer(2, "ADAMS"), make_customer(3, "BAKER")});
  write_indexed_tapes({make_tape(1, "ZORRO"), make_tape(2, "ALIEN"), make_tape(3, "BATMAN")},
                      {make_stars(1, "A"), make_stars(2, "B"), make_stars(3, "C")});
  // The damage is done before the handles are opened, so the lookup meets it. The one ESC queued
  // below is for the message; no list follows.
  c.damage();
  open_library_files();
  keys.key(key::kEsc);

  EXPECT_EQ(browse(c.match, c.file), 1);
  EXPECT_TRUE(message_shown(c.message));
}

// An index record takes 38 bytes and the head is the first. Cut to 2 * 38, an index keeps the head
// and its first name, so the letter S or Z points past the end. Cut to 3 * 38, the start for ADAMS
// is still there and the loading breaks off after BAKER.
INSTANTIATE_TEST_SUITE_P(
    Failures, NameLookupFailureTest,
    ::testing::Values(
        FailureCase{"CustomerLetterTableShort", 0, "SMITH", [] { truncate_file("alpha.ind", 3 * 7); },
                    " Alpha index file read error, <ESC> and sort the databse"},
        FailureCase{"TapeLetterTableShort", 1, "ZORRO", [] { truncate_file("alpha.ind", 3 * 7); },
                    " Alpha index file read error, <ESC> and sort the database"},
        FailureCase{"CustomerLetterBeyondIndex", 0, "SMITH", [] { truncate_file("cust.index", 2 * 38); },
                    " Cust index read error, <ESC> and sort the database"},
        FailureCase{"TapeLetterBeyondIndex", 1, "ZORRO", [] { truncate_file("video.index", 2 * 38); },
                    " Tapes index read error, <ESC> and sort the database"},
        FailureCase{"CustomerIndexEndsWhileLoading", 0, "ADAMS", [] { truncate_file("cust.index", 3 * 38); },
                    " Cust index read error, <ESC> and sort the database"}),
    case_name<FailureCase>);

// Gives the second entry of a name index a number its data file does not hold.
void renumber_second_entry(const std::string& index_name) {
  std::vector<CUST_INDEX> entries;
  {
    std::FILE* fp = std::fopen(index_name.c_str(), "rb");
    CUST_INDEX e;
    while (std::fread(&e, sizeof e, 1, fp) == 1) entries.push_back(e);
    std::fclose(fp);
  }
  // Element 0 is the head and element 1 the first name, so 2 is the second. The data files written
  // by the test have three records, and 9 is beyond them.
  entries[2].number = 9;
  write_name_index(index_name, entries);
}

struct DrawCase {
  const char* name;
  int file;
  std::function<void()> damage;
  const char* message;
};

class NameLookupDrawTest : public NameLookupTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(NameLookupDrawTest, ReadErrorEndsThePageButNotTheList) {
  const DrawCase& c = GetParam();
  write_indexed_customers({make_customer(1, "ADAMS"), make_customer(2, "BAKER"), make_customer(3, "CLARK")});
  write_indexed_tapes({make_tape(1, "ALIEN"), make_tape(2, "BATMAN"), make_tape(3, "CLUE")},
                      {make_stars(1, "A"), make_stars(2, "B"), make_stars(3, "C")});
  c.damage();
  open_library_files();
  keys.key(key::kEsc).key(key::kEsc);  // the message, then the list

  // The index itself is readable, so the trouble shows when a row is drawn and the lookup still
  // ends as a normal one, with 0. The page stops there: row 2 is blank down to its number, and row
  // 3 stays blank even where its record is intact.
  EXPECT_EQ(browse("A", c.file), 0);

  EXPECT_TRUE(message_shown(c.message));
  const Frame& page = keys.frames.back();
  EXPECT_EQ(list_row(page, 1).substr(0, 1), "1");
  EXPECT_EQ(list_row(page, 2), "");
  EXPECT_EQ(list_row(page, 3), "");
}

INSTANTIATE_TEST_SUITE_P(
    Draw, NameLookupDrawTest,
    ::testing::Values(DrawCase{"Customer", 0, [] { renumber_second_entry("cust.index"); },
                               " Cust file read error, <ESC> to continue "},
                      DrawCase{"Tape", 1, [] { renumber_second_entry("video.index"); },
                               " Video file read error, <ESC> to continue "},
                      DrawCase{"Stars", 1, [] { truncate_file("star", 54); },
                               " Star file read error, <ESC> to continue "}),
    case_name<DrawCase>);

// ---------------------------------------------------------------------------
// The reference catalogue.

class CatalogueLookupTest : public NameLookupTest {
 protected:
  void SetUp() override {
    NameLookupTest::SetUp();
    write_default_titles();
  }

  // Records stay in the order given here while the index is sorted, so ALIEN is record 1 but
  // stands third in the index, after the head and 007 GOLDENEYE.
  void write_default_titles() {
    write_titles({{"ALIEN", "S WEAVER", "JOHN HURT", "IAN HOLM", 3, 'H', 2.5f},
                  {"ALIENS", "S WEAVER", "MICHAEL BIEHN", "", 3, 'A', 3.0f},
                  {"BATMAN", "MICHAEL KEATON", "JACK NICHOLSON", "KIM BASINGER", 7, 'A', 2.0f},
                  {"ZORRO", "BANDERAS", "", "", 1, 'A', 2.0f},
                  {"007 GOLDENEYE", "PIERCE BROSNAN", "", "", 7, 'A', 2.0f}});
  }

  void write_titles(const std::vector<CatalogueTitle>& titles) {
    std::string error;
    ASSERT_TRUE(write_catalogue(".", titles, &error)) << error;
  }

  // get_video, checking that every way out closes its window and its four files.
  int lookup(const char* name) {
    // Unlike browse, this leaves unread keys unchecked, because one test queues an extra key to
    // see how much get_video took. The descriptors are compared around the call, so files that
    // were open before it do not matter.
    draw_main_screen();
    int descriptors = open_descriptor_count();
    int result = get_video(name);
    EXPECT_EQ(open_descriptor_count(), descriptors) << "catalogue files closed";
    EXPECT_EQ(widx(), 0) << "window closed";
    EXPECT_EQ(screen_text(), screen_before) << "screen put back";
    return result;
  }

  // Changes catalogue tape record `number` in place.
  void patch_tape(size_t number, const std::function<void(VIDEO_STRUCT&)>& change) {
    // Numbers count from 1 and the vector from 0. The tape file is read, changed and written back,
    // which leaves the other records and the index as they were.
    std::vector<VIDEO_STRUCT> tapes = read_records<VIDEO_STRUCT>("tapes.ref");
    change(tapes[number - 1]);
    write_records("tapes.ref", tapes);
  }

  std::string title_row(int row) const {
    return without_trailing_blanks(frame_text(keys.frames.back(), kTitleLeft, kTitleTop + row - 1, 47));
  }
};

TEST_F(CatalogueLookupTest, MissingFileFindsNothingWithoutAWindow) {
  for (const char* missing : {"tapes.ref", "star.ref", "ralpha.ind", "rvideo.ind"}) {
    SCOPED_TRACE(missing);
    std::filesystem::remove(missing);
    EXPECT_EQ(lookup("ALIEN"), -3);
    EXPECT_TRUE(keys.frames.empty()) << "no window waited for a key";
    write_default_titles();
  }
}

TEST_F(CatalogueLookupTest, TitleNotInTheCatalogueFindsNothingSilently) {
  // Among these are C, a letter without titles between B and Z, texts longer than the title they
  // start like, such as ALIENSX, and ZORRO with a blank, which counts as a character to match.
  for (const char* name : {"Q", "C", "ALX", "ALIENSX", "BATMANS", "9", "0071", "ZORRO "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lookup(name), -3);
  }
  EXPECT_TRUE(keys.frames.empty()) << "no message, no question";
}

TEST_F(CatalogueLookupTest, AcceptedTitleIsHandedBackAsANewTape) {
  // The stored record is made to look rented, so the kInStore and the zeros expected below show
  // that get_video resets these fields.
  patch_tape(1, [](VIDEO_STRUCT& t) {
    t.status = kRented;
    t.times_rented = 7;
    t.last_rented_to = 9;
  });
  keys.type("y");

  EXPECT_EQ(lookup("ALI"), 0);

  const Frame& shown = keys.frames.back();
  EXPECT_EQ(title_row(1), "ALIEN");
  EXPECT_EQ(title_row(2), "S WEAVER");
  EXPECT_EQ(title_row(3), "JOHN HURT");
  EXPECT_EQ(title_row(4), "IAN HOLM");
  EXPECT_EQ(title_row(5), "Video Type : Drama");
  EXPECT_EQ(title_row(6), "");
  EXPECT_EQ(title_row(7), "Do You Wish to store this? (Y/N)");
  EXPECT_EQ(frame_fore(shown, kTitleLeft, kTitleTop), 15);
  EXPECT_EQ(frame_fore(shown, kTitleLeft, kTitleTop + 1), 1);
  EXPECT_EQ(frame_fore(shown, kTitleLeft, kTitleTop + 3), 1);
  EXPECT_EQ(frame_fore(shown, kTitleLeft, kTitleTop + 6), 15);
  EXPECT_EQ(shown.cells[kTitleTop - 1][kTitleLeft - 1].attr >> 4, 6);
  EXPECT_NE(frame_text(shown, 4, 6, 52).find(" INFORMATION "), std::string::npos);
  EXPECT_EQ(frame_text(shown, 3, 25, static_cast<int>(kPrompt.size())), kPrompt);

  EXPECT_STREQ(rvideo.name, "ALIEN");
  const VIDEO_STRUCT found = rvideo;
  EXPECT_EQ(int{found.category}, 'H');
  EXPECT_EQ(int{found.rating}, 3);
  EXPECT_FLOAT_EQ(float{found.fee}, 2.5f);
  EXPECT_EQ(int{found.status}, kInStore);
  EXPECT_EQ(int{found.times_rented}, 0);
  EXPECT_EQ(int{found.last_rented_to}, 0);
  EXPECT_STREQ(rstar.star1, "S WEAVER");
  EXPECT_STREQ(rstar.star2, "JOHN HURT");
  EXPECT_STREQ(rstar.star3, "IAN HOLM");
}

TEST_F(CatalogueLookupTest, FindsTheFirstTitleBeginningWithTheWholeText) {
  const struct {
    const char* typed;
    const char* found;
  } cases[] = {{"ALIEN", "ALIEN"},  {"ALIENS", "ALIENS"}, {"ZOR", "ZORRO"},  // the index's last entry
               {"007", "007 GOLDENEYE"}, {"B", "BATMAN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    keys.type("Y");
    EXPECT_EQ(lookup(c.typed), 0);
    EXPECT_STREQ(rvideo.name, c.found);
  }
}

TEST_F(CatalogueLookupTest, AnyKeyButYDeclines) {
  const std::vector<std::function<void(HeadlessBackend&)>> answers = {
      [](HeadlessBackend& k) { k.type("N"); }, [](HeadlessBackend& k) { k.key(key::kEnter); },
      [](HeadlessBackend& k) { k.key(key::kEsc); }, [](HeadlessBackend& k) { k.extended(key::kUp); }};
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    answers[i](keys);
    // The Z queued behind the answer is a marker. If get_video read just half of an extended key,
    // getch() would give the scan code in its place.
    keys.type("Z");
    EXPECT_EQ(lookup("BATMAN"), -3);
    // The answer is used up, an extended key's scan code too.
    EXPECT_EQ(getch(), 'Z');
  }
}

TEST_F(CatalogueLookupTest, ShowsTheVideoTypeByName) {
  const std::vector<std::pair<int, std::string>> types = {
      {0, "Songs"}, {1, "Ind"}, {2, "Pak"},    {3, "Drama"}, {4, "Bungl"},           {5, "Gujrt"},
      {6, "Tamil"}, {7, "Others"}, {8, "Mal"}, {9, "Kan"},   {12, " Invalid Rating =12)"}};
  for (const auto& [rating, shown] : types) {
    SCOPED_TRACE(rating);
    write_titles({{"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA", 0, 'A', 1.0f}});
    // The init-capture is there because a C++17 lambda cannot capture a structured binding by its
    // own name. Type 12 has no name, so its number is printed instead.
    patch_tape(1, [type = rating](VIDEO_STRUCT& t) { t.rating = static_cast<uint8_t>(type); });
    keys.type("N");
    EXPECT_EQ(lookup("SHOLAY"), -3);
    EXPECT_EQ(title_row(5), "Video Type : " + shown);
  }
}

TEST_F(CatalogueLookupTest, DamagedCatalogueFindsNothingSilently) {
  // Index positions: 1 head, 2 007 GOLDENEYE, 3 ALIEN, 4 ALIENS, 5 BATMAN, 6 ZORRO.
  const struct {
    const char* what;
    const char* typed;
    // For the index, 3 * 38 bytes leave the head, 007 GOLDENEYE and ALIEN, so the search for
    // ALIENS runs out inside the letter A; 38 bytes leave the head alone.
    std::function<void()> damage;
  } cases[] = {
      {"star record missing", "ALIEN", [] { truncate_file("star.ref", 0); }},
      {"tape record missing", "ALIEN", [] { truncate_file("tapes.ref", 0); }},
      {"letter table short", "ALIEN", [] { truncate_file("ralpha.ind", 0); }},
      {"index ends inside a letter", "ALIENS", [] { truncate_file("rvideo.ind", 3 * 38); }},
      {"index ends before the first entry", "007", [] { truncate_file("rvideo.ind", 38); }},
      {"entry numbers no record", "ALIEN",
       [] {
         std::vector<VIDEO_INDEX> index = read_records<VIDEO_INDEX>("rvideo.ind");
         // Element 2 is position 3, ALIEN. Record numbers start at 1, so 0 names none.
         index[2].number = 0;
         write_records("rvideo.ind", index);
       }},
      {"read fails", "ALIEN", [] { fail_file_op(FileOp::read, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // get_video opens the files itself, so it meets the damage done here. Afterwards the fault is
    // cleared before the titles are rewritten, so that one still armed cannot spoil the next case.
    c.damage();
    EXPECT_EQ(lookup(c.typed), -3);
    EXPECT_TRUE(keys.frames.empty()) << "no message";
    clear_file_faults();
    write_default_titles();
  }
}

}  // namespace
