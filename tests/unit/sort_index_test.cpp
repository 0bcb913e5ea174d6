// The files Sort Database writes, byte for byte: the name indexes and the letter table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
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
  cbuff = static_cast<CUST_BUFF*>(std::calloc(4, sizeof(CUST_BUFF)));

  ASSERT_EQ(sort_by_name(4, 0), 0);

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
  std::free(cbuff);
  cbuff = nullptr;
}

}  // namespace
