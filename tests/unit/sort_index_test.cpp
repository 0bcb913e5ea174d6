// The files Sort Database writes, byte for byte: the name indexes and the letter table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/ui/window_stack.h"
#include "store/sort_index.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_u16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v & 0xFF));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

// One 38-byte index entry as it lies in the file; the name's unused bytes are zeros.
Bytes entry(uint16_t prev, const std::string& name, uint16_t next, uint16_t number) {
  Bytes b;
  put_u16(&b, prev);
  Bytes field(32, 0);
  std::memcpy(field.data(), name.data(), name.size());
  b.insert(b.end(), field.begin(), field.end());
  put_u16(&b, next);
  put_u16(&b, number);
  return b;
}

Bytes entries(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct LetterColumns {
  char letter;
  uint16_t cust, tapes;
};

// The 26 letter records, every position 0 except those listed.
Bytes letter_table(const std::vector<LetterColumns>& set) {
  Bytes b;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    uint16_t cust = 0, tapes = 0;
    for (const LetterColumns& s : set)
      if (s.letter == letter) {
        cust = s.cust;
        tapes = s.tapes;
      }
    b.push_back(static_cast<uint8_t>(letter));
    put_u16(&b, cust);
    put_u16(&b, tapes);
    put_u16(&b, 0);
  }
  return b;
}

class SortDatabase : public HeadlessTest {
 protected:
  // Creates whichever store files the test has not written, opens them and the
  // window Sort Database runs in.
  void open_store() {
    for (const char* name : {"cust", "tapes", "star", "cust.index", "video.index"})
      if (!file_exists(name)) write_file(name, "", 0);
    if (!file_exists("alpha.ind")) write_file("alpha.ind", letter_table({}).data(), 26 * 7);
    open_library_files();
    put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", prompt_line(20, "", 76).c_str());
  }
  // Sort Database as the main menu runs it.
  void sort_database() {
    ASSERT_EQ(make_index(0), 0);
    ASSERT_EQ(make_index(1), 0);
  }
};

TEST_F(SortDatabase, CustomersAreIndexedByNameWithTheirLetters) {
  write_customers({make_customer(1, "SMITH"), make_customer(2, "ADAMS"), make_customer(3, "BAKER")});
  // A letter table full of old positions: the customer build clears both columns.
  write_file("alpha.ind", letter_table({{'A', 9, 9}, {'M', 7, 8}, {'Z', 5, 5}}).data(), 26 * 7);
  open_store();

  EXPECT_EQ(make_index(0), 0);

  EXPECT_EQ(file_bytes("cust.index"), entries({entry(0, " ", 2, 0), entry(0, "ADAMS", 3, 2), entry(2, "BAKER", 1, 3),
                                               entry(3, "SMITH", 0, 1)}));
  EXPECT_EQ(file_bytes("alpha.ind"), letter_table({{'A', 2, 0}, {'B', 3, 0}, {'S', 4, 0}}));
  EXPECT_EQ(cbuff, nullptr);
}

TEST_F(SortDatabase, AnEmptyFileGivesTheHeadEntryOnly) {
  write_file("alpha.ind", letter_table({{'C', 4, 0}}).data(), 26 * 7);
  open_store();
  EXPECT_EQ(make_index(0), 0);
  EXPECT_EQ(file_bytes("cust.index"), entry(0, " ", 0, 0));
  EXPECT_EQ(file_bytes("alpha.ind"), letter_table({}));
}

TEST_F(SortDatabase, TapeIndexKeepsTheCustomerColumnAndFullTitles) {
  // Digits sort before the letters and have no letter record; deleted tapes are
  // indexed; the entry holds the whole title although only nine characters sort.
  write_tapes({make_tape(1, "ZORRO"), make_tape(2, "007 SPY"), make_tape(3, "ABBA FOREVER"),
               make_tape(4, "2 BROTHERS", kDeleted), make_tape(5, "THE GOOD THE BAD AND THE UGLY")},
              {});
  // M begins no title: its old tape position stays until the next full sort.
  write_file("alpha.ind", letter_table({{'A', 3, 9}, {'K', 2, 0}, {'M', 0, 8}}).data(), 26 * 7);
  open_store();

  EXPECT_EQ(make_index(1), 0);

  EXPECT_EQ(file_bytes("video.index"),
            entries({entry(0, " ", 2, 0), entry(0, "007 SPY", 4, 2), entry(2, "2 BROTHERS", 3, 4),
                     entry(4, "ABBA FOREVER", 5, 3), entry(3, "THE GOOD THE BAD AND THE UGLY", 1, 5),
                     entry(5, "ZORRO", 0, 1)}));
  EXPECT_EQ(file_bytes("alpha.ind"), letter_table({{'A', 3, 4}, {'K', 2, 0}, {'M', 0, 8}, {'T', 0, 5}, {'Z', 0, 6}}));
}

TEST_F(SortDatabase, SortDatabaseFillsBothColumns) {
  write_customers({make_customer(1, "SMITH"), make_customer(2, "ADAMS")});
  write_tapes({make_tape(1, "SHOLAY"), make_tape(2, "BOBBY"), make_tape(3, "AWARA")}, {});
  open_store();
  sort_database();
  EXPECT_EQ(file_bytes("alpha.ind"), letter_table({{'A', 2, 2}, {'B', 0, 3}, {'S', 3, 4}}));
}

TEST_F(SortDatabase, OnlyTheFirst4999RecordsAreIndexed) {
  std::vector<CUST_STRUCT> customers;
  for (uint16_t n = 1; n <= 6000; ++n)
    customers.push_back(make_customer(n, std::string(1, static_cast<char>('A' + n * 7 % 26)) + std::to_string(n)));
  write_customers(customers);
  open_store();

  ASSERT_EQ(make_index(0), 0);

  auto index = read_records<CUST_INDEX>("cust.index");
  ASSERT_EQ(index.size(), 5000u);
  std::set<uint16_t> numbers;
  for (size_t p = 1; p < index.size(); ++p) {
    uint16_t number = index[p].number;
    numbers.insert(number);
    EXPECT_STREQ(index[p].name, customers[number - 1u].last_name);
    if (p >= 2) {
      EXPECT_LE(std::strncmp(index[p - 1].name, index[p].name, 9), 0) << "position " << p + 1;
    }
  }
  EXPECT_EQ(numbers.size(), 4999u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 4999);
  EXPECT_EQ(+index.back().next, 0);
  EXPECT_EQ(+index.front().next, +index[1].number);

  // Every letter points at the first entry with its initial.
  auto letters = read_records<ALPHA_STRUCT>("alpha.ind");
  for (int k = 0; k < 26; ++k) {
    uint16_t position = letters[k].cust;
    ASSERT_GE(position, 2) << letters[k].alpha;
    EXPECT_EQ(index[position - 1u].name[0], 'A' + k);
    EXPECT_NE(index[position - 2u].name[0], 'A' + k);
  }
}

TEST_F(SortDatabase, ALongerEarlierIndexIsOverwrittenNotShortened) {
  Bytes old(6 * 38, 0xEE);
  write_file("cust.index", old.data(), old.size());
  write_customers({make_customer(1, "KHAN"), make_customer(2, "DAS")});
  open_store();

  ASSERT_EQ(make_index(0), 0);

  Bytes expected = entries({entry(0, " ", 2, 0), entry(0, "DAS", 1, 2), entry(2, "KHAN", 0, 1)});
  expected.insert(expected.end(), old.begin() + 3 * 38, old.end());
  EXPECT_EQ(file_bytes("cust.index"), expected);
}

TEST_F(SortDatabase, SortKeysAreNineCharactersAfterTheHeadsSpare) {
  write_customers({make_customer(1, "WASHINGTONIAN"), make_customer(2, ""), make_customer(3, "ADAMS")});
  open_store();
  SortBuffer buffer(4);
  RecordNames names;
  ASSERT_TRUE(buffer && reserve_names(names, 4));

  ASSERT_EQ(sort_by_name(4, 0, names), 0);

  struct Expected {
    const char* key;
    uint16_t number;
  } expected[] = {{"", 0}, {"", 2}, {"ADAMS", 3}, {"WASHINGTO", 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(cbuff[i].name, sizeof cbuff[i].name), std::string(expected[i].key) +
                                                                     std::string(10 - std::strlen(expected[i].key), '\0'))
        << i;
    EXPECT_EQ(cbuff[i].number, expected[i].number) << i;
  }
  // The full names stay by record number, as the index entries hold them.
  EXPECT_EQ(std::string(names.names[0], 32), "WASHINGTONIAN" + std::string(19, '\0'));
  EXPECT_EQ(std::string(names.names[2], 32), "ADAMS" + std::string(27, '\0'));
}

// Stores for comparing the store's build with the direct one: names drawn so that keys
// repeat, agree in their first nine characters only, are blank, begin with a digit,
// punctuation, a small letter or a byte above 127, fill their field without a
// terminator, or hold characters that move the cursor when shown; some records are
// deleted.
struct StoreShape {
  const char* what;
  uint16_t customers, tapes;
  bool renumbered = false;  // some records carry another record's number, as in a damaged file
  bool old_files = false;   // a longer earlier index, a letter table of old positions and more
  bool tapes_only = false;  // the tape build alone, as the tape list asks for it
  // A text area of two rows and 25 columns, where a long entry wraps and scrolls.
  bool narrow_window = false;
};

const StoreShape kShapes[] = {
    {"empty", 0, 0},
    {"one record", 1, 1},
    {"a few", 3, 5, false, true},
    {"hundreds", 300, 200},
    {"renumbered", 400, 700, true, true},
    {"tapes only", 900, 600, false, true, true},
    {"narrow window", 700, 800, true, false, false, true},
    {"the limit", 4999, 4999},
    {"past the limit", 5000, 6500, false, true},
    {"past the limit, renumbered", 6000, 5200, true},
};

std::string made_up_name(std::mt19937& rng, size_t field_size) {
  static const char* const kCommon[] = {"SMITH", "SMITHSONIAN", "SMITHSONIC", "SMITHSONIAN INSTITUTE", "ADAMS",
                                        "BAKER", "KHAN", "ZORRO", "THE GOOD THE BAD AND THE UGLY", "THE GOOD",
                                        "007 SPY", "2 BROTHERS", "A", "AB", "ABBA", "ZZ TOP"};
  static const char kAwkwardInitials[] = {' ', '!', '@', '[', '_', 'a', 'z', '~', '\x80', '\xE9', '\xFF'};
  static const char* const kCursorMovers[] = {"NEW\nLINE", "BACK\bSPACE", "RETURN\rHOME", "BELL\a", "\n"};
  auto letters = [&](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + rng() % 26);
    return text;
  };
  switch (rng() % 10) {
    case 0: return "";
    case 1: return letters(1 + rng() % (field_size - 1));
    case 2: return kAwkwardInitials[rng() % sizeof kAwkwardInitials] + letters(rng() % 12);
    case 3: return letters(field_size);  // the whole field, no terminator
    case 4: return kCursorMovers[rng() % std::size(kCursorMovers)];
    default: return kCommon[rng() % std::size(kCommon)];
  }
}

template <size_t N>
void put_name(char (&field)[N], const std::string& name) {
  std::memset(field, 0, N);
  std::memcpy(field, name.data(), std::min(N, name.size()));
}

// What a build left: the three files, the whole screen, and its file operations.
struct BuildOutcome {
  std::vector<uint8_t> cust_index, tape_index, letters;
  ConsoleState screen;
  long operations = 0;
};

class SortAgainstDirectBuild : public SortDatabase {
 protected:
  // Writes the shape's files; the same shape always gives the same bytes.
  static void write_store(const StoreShape& shape) {
    std::mt19937 rng(shape.customers * 7919u + shape.tapes);
    auto number_of = [&](uint16_t record, uint16_t records) {
      return shape.renumbered && rng() % 10 == 0 ? static_cast<uint16_t>(1 + rng() % records) : record;
    };
    std::vector<CUST_STRUCT> customers;
    for (uint16_t n = 1; n <= shape.customers; ++n) {
      CUST_STRUCT c = make_customer(number_of(n, shape.customers), "", "ASHA");
      put_name(c.last_name, made_up_name(rng, sizeof c.last_name));
      if (rng() % 8 == 0) c.status = kCustDeleted;
      customers.push_back(c);
    }
    std::vector<VIDEO_STRUCT> tapes;
    for (uint16_t n = 1; n <= shape.tapes; ++n) {
      VIDEO_STRUCT t = make_tape(number_of(n, shape.tapes), "", rng() % 8 == 0 ? kDeleted : kInStore);
      put_name(t.name, made_up_name(rng, sizeof t.name));
      tapes.push_back(t);
    }
    write_customers(customers);
    write_tapes(tapes, {});
    if (shape.old_files) {
      write_records("cust.index", std::vector<uint8_t>((shape.customers + 40u) * 38u, 0xEE));
      write_records("video.index", std::vector<uint8_t>((shape.tapes + 40u) * 38u, 0xDD));
      // Old positions in both columns, and records past the 26 letters.
      std::vector<uint8_t> letters(30 * 7);
      for (uint8_t& byte : letters) byte = static_cast<uint8_t>(rng());
      write_records("alpha.ind", letters);
    } else {
      write_file("cust.index", "", 0);
      write_file("video.index", "", 0);
      write_letter_table("alpha.ind", {}, {});
    }
  }

  BuildOutcome run_builds(const StoreShape& shape, int (*build)(int)) {
    write_store(shape);
    console_reset();
    window_stack_reset();
    open_library_files();
    put_window1(15, 1, 10, 5, shape.narrow_window ? 39 : 70, shape.narrow_window ? 9 : 12, " SORT MENU ",
                prompt_line(20, "", 76).c_str());
    BuildOutcome outcome;
    const long before = file_ops_made();
    if (!shape.tapes_only) {
      EXPECT_EQ(build(0), 0);
    }
    EXPECT_EQ(build(1), 0);
    outcome.operations = file_ops_made() - before;
    outcome.screen = console;
    close_all_files();
    outcome.cust_index = file_bytes("cust.index");
    outcome.tape_index = file_bytes("video.index");
    outcome.letters = file_bytes("alpha.ind");
    return outcome;
  }
};

void expect_same_screen(const ConsoleState& expected, const ConsoleState& actual) {
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenCols; ++x)
      EXPECT_EQ(expected.cells[y][x], actual.cells[y][x]) << "column " << x + 1 << ", row " << y + 1;
  EXPECT_EQ(expected.cursor_x, actual.cursor_x);
  EXPECT_EQ(expected.cursor_y, actual.cursor_y);
  EXPECT_EQ(expected.fore, actual.fore);
  EXPECT_EQ(expected.back, actual.back);
}

TEST_F(SortAgainstDirectBuild, LeavesTheFilesAndScreenOfTheDirectBuild) {
  for (const StoreShape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    const BuildOutcome direct = run_builds(shape, reference_make_index);
    const BuildOutcome sorted = run_builds(shape, make_index);
    EXPECT_EQ(sorted.cust_index, direct.cust_index);
    EXPECT_EQ(sorted.tape_index, direct.tape_index);
    EXPECT_EQ(sorted.letters, direct.letters);
    expect_same_screen(direct.screen, sorted.screen);
    // The files are read in blocks and each index written whole: a few dozen
    // operations, where the direct build makes several per record.
    if (!shape.renumbered) {
      EXPECT_LT(sorted.operations, 80) << "direct build: " << direct.operations;
    }
  }
  EXPECT_TRUE(keys.frames.empty());
}

// A name is copied as strnlen would measure it: at most 31 characters of its field,
// stopping at a terminator wherever it lies, zeros after; the sort key is the first
// nine of those. Every length in every field size an index copies from, with bytes
// after the terminator that are not zeros.
TEST(IndexNames, CopiedUpToTheTerminatorOrTheFieldsEnd) {
  for (size_t field_size : {1u, 10u, 16u, 24u, 32u, 40u}) {
    for (size_t length = 0; length <= field_size; ++length) {
      std::string field(field_size, '\xEE');
      for (size_t i = 0; i < length; ++i) field[i] = static_cast<char>('A' + i % 26);
      if (length < field_size) field[length] = '\0';
      const size_t kept = std::min<size_t>(length, 31);
      const std::string expected = field.substr(0, kept) + std::string(32 - kept, '\0');

      IndexName name;
      std::memset(name, 0x55, sizeof name);
      copy_index_name(name, field.data(), field.size());
      ASSERT_EQ(std::string(name, sizeof name), expected) << field_size << "-byte field, " << length << " characters";

      CUST_BUFF key;
      set_sort_entry(key, name, 7);
      const size_t key_kept = std::min<size_t>(kept, kSortKeyChars);
      EXPECT_EQ(std::string(key.name, sizeof key.name), expected.substr(0, key_kept) + std::string(10 - key_kept, '\0'));
      EXPECT_EQ(key.number, 7);
      const CUST_BUFF direct = sort_entry(field.data(), field.size(), 7);
      EXPECT_EQ(std::string(direct.name, sizeof direct.name), std::string(key.name, sizeof key.name));
    }
  }
}

// The order of the sort: strcmp's, bytes as unsigned, a shorter key before a longer
// one it begins, equal keys in the order they came, whatever lies after a terminator.
TEST(SortEntries, OrderAsStrcmpWithEqualKeysInTheirOrder) {
  std::mt19937 rng(7);
  for (size_t count : {2u, 3u, 17u, 1000u, 5000u}) {
    std::vector<CUST_BUFF> entries(count);
    for (size_t k = 1; k < count; ++k) {
      CUST_BUFF& e = entries[k];
      for (char& c : e.name) c = static_cast<char>(rng());  // what lies after the terminator too
      const size_t length = rng() % 10;
      // Few distinct bytes, so that keys often agree or one begins another.
      for (size_t i = 0; i < length; ++i) e.name[i] = "A\x7F\x80\xFF"[rng() % 4];
      e.name[length] = '\0';
      e.number = static_cast<uint16_t>(k);
    }
    std::vector<CUST_BUFF> expected = entries;
    std::stable_sort(expected.begin() + 1, expected.end(),
                     [](const CUST_BUFF& a, const CUST_BUFF& b) { return std::strcmp(a.name, b.name) < 0; });

    sort_entries(entries.data(), entries.size());

    for (size_t k = 0; k < count; ++k) {
      ASSERT_STREQ(entries[k].name, expected[k].name) << count << " entries, entry " << k;
      ASSERT_EQ(entries[k].number, expected[k].number) << count << " entries, entry " << k;
    }
  }
}

}  // namespace
