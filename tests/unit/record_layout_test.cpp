// Every record layout against bytes laid out by hand: a record read from such bytes
// shows each field's value, and a record written gives exactly those bytes. The
// fixture record is record 2, behind a filler record 1, so the record position is
// checked along with the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "tests/support/harness.h"

namespace {

// Pins the on-disk format of the data files by checking each direction separately against the same
// hand-laid bytes. A layout test fills a RecordBytes, has read_fixture load it into the struct and
// compares the fields, then sets up a zeroed struct with the same values and passes it to
// expect_writes. A plain round trip would not do, because a field moved or resized in the struct
// shifts reading and writing alike and the two errors cancel out. Multi-byte values mostly have
// differing bytes, such as 0x0102, so that swapped bytes or swapped neighbours show. The last test
// works in memory only and covers how copy_field cuts and pads text.
constexpr uint8_t kFillerByte = 0xEE;

// A record's bytes, put together field by field: integers little-endian, floats as
// their IEEE bytes written out literally.
class RecordBytes {
 public:
  // Starts with zeros, so any byte a test does not place is expected to be zero, both when read
  // and when written. The setters go through at(), so an offset beyond the given size throws and
  // fails the test instead of writing past the buffer.
  explicit RecordBytes(size_t size) : bytes_(size, 0) {}
  RecordBytes& text(size_t at, std::string_view s) {
    // No terminator is written: the zero after the text comes from the zero fill. A 31-character
    // title at offset 0 leaves byte 31 as its terminator.
    for (size_t i = 0; i < s.size(); ++i) bytes_.at(at + i) = static_cast<uint8_t>(s[i]);
    return *this;
  }
  RecordBytes& u8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
  }
  RecordBytes& u16(size_t at, uint16_t v) {
    // Splitting by mask and shift gives the low byte first whatever the host's own byte order:
    // 0x0102 at offset 33 puts 02 at 33 and 01 at 34.
    bytes_.at(at) = static_cast<uint8_t>(v & 0xFF);
    bytes_.at(at + 1) = static_cast<uint8_t>(v >> 8);
    return *this;
  }
  RecordBytes& u32(size_t at, uint32_t v) {
    // Byte i takes bits 8*i and up, so 0x01020304 at offset 18 becomes 04 03 02 01 in bytes 18 to
    // 21.
    for (size_t i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  RecordBytes& raw(size_t at, std::initializer_list<uint8_t> values) {
    // Bytes land in the order listed, from `at` upwards, so a caller spells out the file order
    // itself. Floats and negative numbers go this way, which keeps the expected bytes free of any
    // conversion by the host.
    for (uint8_t v : values) bytes_.at(at++) = v;
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A packed field's value, copied: a check may not bind a reference to the field.
template <typename T>
T value_of(T field) {
  // The by-value parameter makes the copy, so EXPECT_EQ binds to an ordinary temporary rather than
  // to a field that may sit at an unaligned address.
  return field;
}

// The offset of the first byte that differs, or -1.
long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  // When one sequence is a prefix of the other, the shorter length counts as the difference. A
  // 54-byte record that starts with the 53 expected bytes therefore gives 53, not -1, so a wrong
  // struct size fails too.
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

class RecordLayout : public HeadlessTest {
 protected:
  // Reads record 2 of a file holding a filler record and then `record2`.
  template <typename T>
  static T read_fixture(const char* file, const RecordBytes& record2) {
    // The filler takes up exactly sizeof(T) bytes, which puts record 2 at offset sizeof(T).
    // Reading the wrong position would bring in 0xEE bytes instead of the fixture.
    std::vector<uint8_t> bytes(sizeof(T), kFillerByte);
    bytes.insert(bytes.end(), record2.bytes().begin(), record2.bytes().end());
    write_file(file, bytes.data(), bytes.size());
    T record;
    // Bytes the read does not fill keep the value 0xCC, so they cannot pass for the zeros many
    // fixtures expect.
    std::memset(&record, 0xCC, sizeof record);
    std::FILE* fp = file_open(file, "r+b");
    // These are EXPECT checks because ASSERT macros return without a value and so compile only in
    // functions returning void.
    EXPECT_NE(fp, nullptr);
    EXPECT_EQ(read_record(fp, 2, &record, sizeof(T)), 0);
    file_close(fp);
    return record;
  }

  // Writes `record` as record 2 behind a filler record; answers the bytes of record 2.
  template <typename T>
  static std::vector<uint8_t> write_fixture(const char* file, const T& record) {
    std::vector<uint8_t> filler(sizeof(T), kFillerByte);
    // The file starts with record 1 alone, so writing record 2 has to extend it to exactly two
    // records.
    write_file(file, filler.data(), filler.size());
    std::FILE* fp = file_open(file, "r+b");
    EXPECT_NE(fp, nullptr);
    EXPECT_EQ(write_record(fp, 2, &record, sizeof(T)), 0);
    // Closing comes before file_bytes so that buffered output has reached the file when it is read
    // back.
    file_close(fp);
    std::vector<uint8_t> bytes = file_bytes(file);
    EXPECT_EQ(bytes.size(), 2 * sizeof(T));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + sizeof(T)), filler) << "record 1 changed";
    return std::vector<uint8_t>(bytes.begin() + sizeof(T), bytes.end());
  }

  template <typename T>
  static void expect_writes(const char* file, const T& record, const RecordBytes& expected) {
    // A failure shows the offset of the first wrong byte in place of -1, which can be looked up
    // directly among the offsets in the test's RecordBytes.
    EXPECT_EQ(first_difference(write_fixture(file, record), expected.bytes()), -1);
  }
};

TEST_F(RecordLayout, Videotape) {
  // A title of 31 characters, the most the field holds, ends right before `category`.
  const char* title = "KABHI KHUSHI KABHIE GHAM PART 2";
  // The fields follow each other without padding, which leaves 16-bit and 32-bit values at odd
  // offsets such as 33, 39 and 43. The last one covers bytes 51 and 52, giving 53 in all.
  RecordBytes bytes(53);
  bytes.text(0, title)
      .u8(32, 'C')
      .u16(33, 0x0102)
      .u8(35, '2')
      .u16(36, 7)
      .u8(38, 3)
      .raw(39, {0x00, 0x00, 0x20, 0x40})  // 2.5f
      .u32(43, 0x6955B900)                // 2026-01-01 00:00
      .u16(47, 0x0203)
      .u16(49, 0x0405)
      .u16(51, 0x0607);

  VIDEO_STRUCT v = read_fixture<VIDEO_STRUCT>("tapes", bytes);
  EXPECT_STREQ(v.name, title);
  EXPECT_EQ(value_of(v.category), 'C');
  EXPECT_EQ(value_of(v.times_rented), 0x0102);
  // The fixture has the literal character '2' here, so this also fixes the stored value of
  // kRented.
  EXPECT_EQ(value_of(v.status), kRented);
  EXPECT_EQ(value_of(v.number), 7);
  EXPECT_EQ(value_of(v.rating), 3);
  EXPECT_EQ(value_of(v.fee), 2.5f);
  EXPECT_EQ(value_of(v.date_rented), 1767225600);
  EXPECT_EQ(value_of(v.cust_number), 0x0203);
  EXPECT_EQ(value_of(v.last_rented_to), 0x0405);
  EXPECT_EQ(value_of(v.next_name), 0x0607);

  // Value-initialising clears the whole struct, so bytes no assignment touches match the zero fill
  // of the expected record.
  VIDEO_STRUCT w{};
  copy_field(w.name, title);
  w.category = 'C';
  w.times_rented = 0x0102;
  w.status = kRented;
  w.number = 7;
  w.rating = 3;
  w.fee = 2.5f;
  w.date_rented = 1767225600;
  w.cust_number = 0x0203;
  w.last_rented_to = 0x0405;
  w.next_name = 0x0607;
  expect_writes("tapes", w, bytes);
}

TEST_F(RecordLayout, StarsOfAVideotape) {
  RecordBytes bytes(54);
  bytes.u16(0, 0x0107)
      .text(2, "AMITABH")
      .text(18, "HRITHIK ROSHAN")
      .text(34, "KAJOL MUKHERJEE")  // 15 characters, the most a char[16] holds
      .u16(50, 0x0809)
      .raw(52, {0xFE, 0xFF});  // -2

  VIDEO2_STRUCT s = read_fixture<VIDEO2_STRUCT>("star", bytes);
  EXPECT_EQ(value_of(s.number), 0x0107);
  EXPECT_STREQ(s.star1, "AMITABH");
  EXPECT_STREQ(s.star2, "HRITHIK ROSHAN");
  EXPECT_STREQ(s.star3, "KAJOL MUKHERJEE");
  EXPECT_EQ(value_of(s.next_name), 0x0809);
  // The bytes FE FF make 0xFFFE, which is -2 only if the field is a signed 16-bit number; an
  // unsigned one would give 65534.
  EXPECT_EQ(value_of(s.extra2), -2);

  VIDEO2_STRUCT w{};
  w.number = 0x0107;
  copy_field(w.star1, "AMITABH");
  copy_field(w.star2, "HRITHIK ROSHAN");
  copy_field(w.star3, "KAJOL MUKHERJEE");
  w.next_name = 0x0809;
  w.extra2 = -2;
  expect_writes("star", w, bytes);
}

TEST_F(RecordLayout, Customer) {
  RecordBytes bytes(109);
  bytes.text(0, "PATEL")
      .text(16, "ANITA")
      .text(32, "12 HIGH STREET")
      .text(56, "LEICESTER LE1 5AB")
      .text(80, "0116 555 0199")  // 13 characters, the most a char[14] holds
      .u16(94, 0x0102)
      .u8(96, kCustActive)
      .u16(97, 3)
      .u16(99, 0x0A0B)
      .u16(101, 0x0C0D)
      .u16(103, 1)
      .u16(105, 0x0123)
      .raw(107, {0xD2, 0x04});  // 1234, the member mark
  const char* phone = "0116 555 0199";

  CUST_STRUCT c = read_fixture<CUST_STRUCT>("cust", bytes);
  EXPECT_STREQ(c.last_name, "PATEL");
  EXPECT_STREQ(c.first_name, "ANITA");
  EXPECT_STREQ(c.street, "12 HIGH STREET");
  EXPECT_STREQ(c.town_and_state, "LEICESTER LE1 5AB");
  EXPECT_STREQ(c.phone_number, phone);
  EXPECT_EQ(value_of(c.number), 0x0102);
  EXPECT_EQ(value_of(c.status), kCustActive);
  EXPECT_EQ(value_of(c.current_tapes), 3);
  EXPECT_EQ(value_of(c.index_into_rented), 0x0A0B);
  EXPECT_EQ(value_of(c.tapes_in_hist), 0x0C0D);
  EXPECT_EQ(value_of(c.paid), 1);
  EXPECT_EQ(value_of(c.counter), 0x0123);
  // The fixture spells the mark out as D2 04, that is 0x04D2 or 4 * 256 + 210 = 1234, so changing
  // the constant would fail here.
  EXPECT_EQ(value_of(c.member), kMemberMark);

  CUST_STRUCT w{};
  copy_field(w.last_name, "PATEL");
  copy_field(w.first_name, "ANITA");
  copy_field(w.street, "12 HIGH STREET");
  copy_field(w.town_and_state, "LEICESTER LE1 5AB");
  copy_field(w.phone_number, phone);
  w.number = 0x0102;
  w.status = kCustActive;
  w.current_tapes = 3;
  w.index_into_rented = 0x0A0B;
  w.tapes_in_hist = 0x0C0D;
  w.paid = 1;
  w.counter = 0x0123;
  w.member = kMemberMark;
  expect_writes("cust", w, bytes);
}

TEST_F(RecordLayout, RentalChainLink) {
  RecordBytes bytes(14);
  bytes.u16(0, 0x0102).u16(2, 7).u16(4, 0x0203).u16(6, 0).u16(8, 0x0405).u16(10, 9).u16(12, 0x0506);

  RENTED_STRUCT r = read_fixture<RENTED_STRUCT>("rental", bytes);
  EXPECT_EQ(value_of(r.cust_number), 0x0102);
  // The zero in the third slot stands between used ones, so an empty slot must keep its place and
  // not be closed up.
  const uint16_t slots[5] = {7, 0x0203, 0, 0x0405, 9};
  for (int i = 0; i < 5; ++i) {
    uint16_t slot = r.tape_out[i];
    EXPECT_EQ(slot, slots[i]) << "slot " << i;
  }
  EXPECT_EQ(value_of(r.index_to_next), 0x0506);

  RENTED_STRUCT w{};
  w.cust_number = 0x0102;
  for (int i = 0; i < 5; ++i) w.tape_out[i] = slots[i];
  w.index_to_next = 0x0506;
  expect_writes("rental", w, bytes);
}

TEST_F(RecordLayout, RentalHistory) {
  RecordBytes bytes(240);
  // Slot n sits at offset 2 * n, so the first two and last two slots are set: 118 at 236 and 119
  // at 238, where the 240 bytes end.
  bytes.u16(0, 7).u16(2, 0x0102).u16(236, 0x0304).u16(238, 0x0506);

  HIST_STRUCT h = read_fixture<HIST_STRUCT>("hist", bytes);
  for (int slot = 0; slot < kHistSlots; ++slot) {
    uint16_t expected = slot == 0 ? 7 : slot == 1 ? 0x0102 : slot == 118 ? 0x0304 : slot == 119 ? 0x0506 : 0;
    uint16_t value = h.tape_num[slot];
    EXPECT_EQ(value, expected) << "slot " << slot;
  }

  HIST_STRUCT w{};
  w.tape_num[0] = 7;
  w.tape_num[1] = 0x0102;
  w.tape_num[118] = 0x0304;
  w.tape_num[119] = 0x0506;
  expect_writes("hist", w, bytes);
}

TEST_F(RecordLayout, StoreSettings) {
  RecordBytes bytes(64);
  bytes.text(0, "ABCDEFG")
      .u16(8, 7)
      .raw(10, {0x00, 0x00, 0xA0, 0x3F})  // 1.25f
      .u16(14, 0x0102)
      .u16(16, 5)
      .u32(18, 0x01020304)
      .u16(22, 0x0506)
      .u16(24, 0x0708)
      .u16(26, 0x090A)
      .u16(28, 0x0B0C)
      .u16(30, 0x0D0E)
      .u16(32, 0x0F10)
      .raw(34, {0xFF, 0xFF})  // -1
      .u16(36, 0x1112)
      .u16(38, 0x1314)
      .u16(40, 0x1516)
      .u16(42, 0x1718);
  // Allowed days by video type 1 to 9, then 0, from offset 44.
  for (int k = 0; k < 10; ++k) bytes.u16(44 + 2 * static_cast<size_t>(k), static_cast<uint16_t>(0x0A00 + k + 1));

  SETUP_STRUCT s = read_fixture<SETUP_STRUCT>("setup", bytes);
  EXPECT_STREQ(s.password, "ABCDEFG");
  EXPECT_EQ(value_of(s.member_period), 7);
  EXPECT_EQ(value_of(s.late_fee), 1.25f);
  EXPECT_EQ(value_of(s.suggestion), 0x0102);
  EXPECT_EQ(value_of(s.max_rentals), 5);
  EXPECT_EQ(value_of(s.date_time), 0x01020304);
  EXPECT_EQ(value_of(s.invet_low), 0x0506);
  EXPECT_EQ(value_of(s.invet_high), 0x0708);
  EXPECT_EQ(value_of(s.count_up), 0x090A);
  EXPECT_EQ(value_of(s.index_cust), 0x0B0C);
  EXPECT_EQ(value_of(s.index_tapes), 0x0D0E);
  EXPECT_EQ(value_of(s.index_star), 0x0F10);
  EXPECT_EQ(value_of(s.label_spacing), -1);
  EXPECT_EQ(value_of(s.label_font_line1), 0x1112);
  EXPECT_EQ(value_of(s.label_font_line2), 0x1314);
  EXPECT_EQ(value_of(s.label_font_line3), 0x1516);
  EXPECT_EQ(value_of(s.label_font_line4), 0x1718);
  // Listed in file order, so entry k must hold the value placed at offset 44 + 2 * k. Copying into
  // a plain array also avoids references to packed fields.
  const int16_t by_field[10] = {s.ind_late,   s.pak_late,   s.drama_late, s.bungl_late, s.gujrt_late,
                                s.tamil_late, s.norat_late, s.mal_late,   s.kan_late,   s.songs_late};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(by_field[k], 0x0A00 + k + 1) << "field " << k;
  // Video type n (1-9) has the nth days field; type 0 (songs) the tenth.
  for (int rating = 0; rating <= 9; ++rating)
    EXPECT_EQ(allowed_days(s, rating), 0x0A00 + (rating == 0 ? 10 : rating)) << "type " << rating;

  SETUP_STRUCT w{};
  copy_field(w.password, "ABCDEFG");
  w.member_period = 7;
  w.late_fee = 1.25f;
  w.suggestion = 0x0102;
  w.max_rentals = 5;
  w.date_time = 0x01020304;
  w.invet_low = 0x0506;
  w.invet_high = 0x0708;
  w.count_up = 0x090A;
  w.index_cust = 0x0B0C;
  w.index_tapes = 0x0D0E;
  w.index_star = 0x0F10;
  w.label_spacing = -1;
  w.label_font_line1 = 0x1112;
  w.label_font_line2 = 0x1314;
  w.label_font_line3 = 0x1516;
  w.label_font_line4 = 0x1718;
  w.ind_late = 0x0A01;
  w.pak_late = 0x0A02;
  w.drama_late = 0x0A03;
  w.bungl_late = 0x0A04;
  w.gujrt_late = 0x0A05;
  w.tamil_late = 0x0A06;
  w.norat_late = 0x0A07;
  w.mal_late = 0x0A08;
  w.kan_late = 0x0A09;
  w.songs_late = 0x0A0A;
  expect_writes("setup", w, bytes);
}

TEST_F(RecordLayout, DailyTally) {
  RecordBytes bytes(16);
  bytes.u32(0, 0x695661C0)                  // 2026-01-01 12:00
      .u16(4, 0x0102)
      .raw(6, {0x00, 0x00, 0x48, 0x41})  // 12.5f
      .u16(10, 0x0304)
      .raw(12, {0x00, 0x00, 0x60, 0x40});  // 3.5f

  TALLY_STRUCT t = read_fixture<TALLY_STRUCT>("tally", bytes);
  EXPECT_EQ(value_of(t.date_time), 1767268800);
  EXPECT_EQ(value_of(t.tapes_rented), 0x0102);
  EXPECT_EQ(value_of(t.total_rental_fees), 12.5f);
  EXPECT_EQ(value_of(t.tapes_returned), 0x0304);
  EXPECT_EQ(value_of(t.total_late_fees), 3.5f);

  TALLY_STRUCT w{};
  w.date_time = 1767268800;
  w.tapes_rented = 0x0102;
  w.total_rental_fees = 12.5f;
  w.tapes_returned = 0x0304;
  w.total_late_fees = 3.5f;
  expect_writes("tally", w, bytes);
}

TEST_F(RecordLayout, ShopItem) {
  RecordBytes bytes(58);
  bytes.text(0, "VHS HEAD CLEANER")
      .u16(32, 0x0102)
      .u32(34, 0x0A0B0C0D)
      .u16(38, 1)
      .raw(40, {0x00, 0x00, 0x40, 0x3F})  // 0.75f
      .raw(44, {0x00, 0x00, 0x88, 0x40})  // 4.25f
      .raw(48, {0x00, 0x00, 0x1C, 0x41})  // 9.75f
      .u16(52, 0x0304)
      .u32(54, 0x05060708);

  ITEMS_STRUCT i = read_fixture<ITEMS_STRUCT>("invet", bytes);
  EXPECT_STREQ(i.name, "VHS HEAD CLEANER");
  EXPECT_EQ(value_of(i.number), 0x0102);
  EXPECT_EQ(value_of(i.extra), 0x0A0B0C0Du);
  EXPECT_EQ(value_of(i.status), 1);
  EXPECT_EQ(value_of(i.weight), 0.75f);
  EXPECT_EQ(value_of(i.purchase), 4.25f);
  EXPECT_EQ(value_of(i.retail), 9.75f);
  EXPECT_EQ(value_of(i.qty), 0x0304);
  EXPECT_EQ(value_of(i.date_time), 0x05060708);

  ITEMS_STRUCT w{};
  copy_field(w.name, "VHS HEAD CLEANER");
  w.number = 0x0102;
  w.extra = 0x0A0B0C0D;
  w.status = 1;
  w.weight = 0.75f;
  w.purchase = 4.25f;
  w.retail = 9.75f;
  w.qty = 0x0304;
  w.date_time = 0x05060708;
  expect_writes("invet", w, bytes);
}

template <typename Index>
void expect_index_entry_layout(Index e) {
  EXPECT_EQ(value_of(e.prev), 0x0102);
  EXPECT_STREQ(e.name, "SHOLAY");
  EXPECT_EQ(value_of(e.next), 0x0304);
  EXPECT_EQ(value_of(e.number), 0x0506);
}

template <typename Index>
Index index_entry() {
  Index e{};
  e.prev = 0x0102;
  copy_field(e.name, "SHOLAY");
  e.next = 0x0304;
  e.number = 0x0506;
  return e;
}

TEST_F(RecordLayout, NameIndexEntries) {
  // One set of bytes serves both index types, which therefore must share a layout: 2 bytes, 32 of
  // name, then 2 and 2, making 38.
  RecordBytes bytes(38);
  bytes.u16(0, 0x0102).text(2, "SHOLAY").u16(34, 0x0304).u16(36, 0x0506);

  expect_index_entry_layout(read_fixture<VIDEO_INDEX>("video.index", bytes));
  expect_index_entry_layout(read_fixture<CUST_INDEX>("cust.index", bytes));
  expect_writes("video.index", index_entry<VIDEO_INDEX>(), bytes);
  expect_writes("cust.index", index_entry<CUST_INDEX>(), bytes);
}

TEST_F(RecordLayout, LetterTable) {
  RecordBytes bytes(7);
  bytes.u8(0, 'K').u16(1, 0x0102).u16(3, 0x0304).u16(5, 0);

  ALPHA_STRUCT a = read_fixture<ALPHA_STRUCT>("alpha.ind", bytes);
  EXPECT_EQ(value_of(a.alpha), 'K');
  EXPECT_EQ(value_of(a.cust), 0x0102);
  EXPECT_EQ(value_of(a.tapes), 0x0304);
  EXPECT_EQ(value_of(a.star), 0);

  // `star` is left at the zero from initialisation, matching the zero placed at offset 5.
  ALPHA_STRUCT w{};
  w.alpha = 'K';
  w.cust = 0x0102;
  w.tapes = 0x0304;
  expect_writes("alpha.ind", w, bytes);
}

TEST_F(RecordLayout, ATextFieldHoldsOneCharacterLessThanItsSize) {
  // first_name directly follows the 16 bytes of last_name, so it is filled first: a copy running
  // past the end would overwrite "UNTOUCHED". The 20-character name must be cut to 15 plus its
  // terminator.
  CUST_STRUCT c{};
  copy_field(c.first_name, "UNTOUCHED");
  copy_field(c.last_name, "VENKATARAGHAVANSWAMY");
  EXPECT_EQ(std::strlen(c.last_name), 15u);
  EXPECT_STREQ(c.last_name, "VENKATARAGHAVAN");
  EXPECT_STREQ(c.first_name, "UNTOUCHED");
  // A shorter text leaves no trace of a longer one before it.
  copy_field(c.last_name, "RAO");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
  // last_name begins at offset 0 and "RAO" uses bytes 0 to 2, so bytes 3 to 15 must all be zero.
  // Comparing strings would miss leftovers behind the terminator, yet they would end up in the
  // file.
  for (size_t i = 3; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
