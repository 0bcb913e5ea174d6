/*
 * Runs tables of typed entries through the parsers that turn them into amounts, values and record
 * numbers, and checks that copied text fits its field.
 */
#include <gtest/gtest.h>

#include "common/record_fields.h"
#include "common/ui/entry_screen.h"

namespace {

TEST(EntryAmount, TakesTheLeadingDecimalNumberOnly) {
  struct Case {
    const char* entry;
    float amount;
  };
  // The C library's strtof would read 0X10 as 16 and INF as infinity; here both give 0, as does
  // the overflowing 1E999.
  for (const Case& c : {Case{"2.50", 2.5f}, Case{"-2", -2.0f}, Case{"  3", 3.0f}, Case{".5", 0.5f},
                        Case{"5.", 5.0f}, Case{"1E2", 100.0f}, Case{"1E", 1.0f}, Case{"12AB", 12.0f},
                        Case{"0X10", 0.0f}, Case{"INF", 0.0f}, Case{"NAN", 0.0f}, Case{"1E999", 0.0f},
                        Case{"ABC", 0.0f}, Case{"", 0.0f}, Case{"-", 0.0f}, Case{".", 0.0f}})
    EXPECT_EQ(entry_amount(c.entry), c.amount) << c.entry;
}

TEST(EntryValue, ReadsLeadingDigitsAsTheEntryScreensDo) {
  struct Case {
    const char* entry;
    long value;
  };
  // An entry without leading digits gives 0, the same as a typed zero.
  for (const Case& c : {Case{"12", 12}, Case{"-1", -1}, Case{"A", 0}, Case{"", 0}, Case{"7X", 7}})
    EXPECT_EQ(entry_value(c.entry), c.value) << c.entry;
}

TEST(CopyField, CutsToTheFieldAndTerminates) {
  char field[6];
  copy_field(field, "ABCDEFGH");
  EXPECT_STREQ(field, "ABCDE");
  // The buffer still holds ABCDE, so a copy writing only AB and its terminator would leave D and E
  // behind.
  copy_field(field, "AB");
  EXPECT_STREQ(field, "AB");
  EXPECT_EQ(field[3] | field[4] | field[5], 0);  // no old bytes behind the text
}

}  // namespace

namespace {

TEST(CounterNumber, RefusesNumbersTypedWithTooFewDigitsOrBeyondSixteenBits) {
  struct Case {
    const char* entry;
    uint16_t number;
  };
  // 65537 cut to sixteen bits would become 1, a valid number, so it must give 0 instead.
  const Case cases[] = {
      {"5", 5},         {"25A", 25},    {"100", 100},     {"65535", 65535}, {"05", 0},
      {"12A", 0},       {"", 0},        {"A", 0},         {"ABC", 0},       {"-1", 0},
      {"65536", 0},     {"65537", 0},   {"99999999999999999999", 0},         {"00012", 0},
      {"0", 0},         {"19X", 0},     {"20X", 20},
  };
  for (const Case& c : cases) EXPECT_EQ(counter_number(c.entry), c.number) << '"' << c.entry << '"';
}

TEST(TypedRecordNumber, NamesARecordBelowTheNextNumberInAtMostFiveCharacters) {
  struct Case {
    const char* entry;
    uint16_t next_num;
    uint16_t number;
  };
  // The next number itself is refused: with 2 next, 1 passes and 2 gives 0. Leading zeros count
  // towards the five characters.
  const Case cases[] = {{"1", 2, 1}, {"2", 2, 0}, {"0", 9, 0}, {"000001", 9, 0}, {"00001", 9, 1}, {"-1", 9, 0}, {"", 9, 0}};
  for (const Case& c : cases) EXPECT_EQ(typed_record_number(c.entry, c.next_num), c.number) << '"' << c.entry << '"';
}

}  // namespace
