// Every record layout of the data files: packed, little-endian, 16-bit integers,
// IEEE single floats, NUL-terminated text in fixed arrays. Never bind a reference or
// pointer to a packed field; copy the value.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>

#include "common/record_fields.h"

// The layouts below leave four bytes for a float, as from `fee` at 39 to `date_rented` at 43; a
// wider one would move every field behind it.
static_assert(sizeof(float) == 4, "fees are IEEE single precision");
// Bytes are not swapped between file and memory: the stored pair 01 00 must read as 1, and a
// big-endian build would read it as 256.
static_assert(std::endian::native == std::endian::little, "records are stored as they lie in memory");

#pragma pack(push, 1)

// Tape state characters of VIDEO_STRUCT::status.
constexpr uint8_t kInStore = '1';
// The tape states are characters, not small numbers: this one is the byte 50, so comparing a
// status with the number 2 does not find rented tapes.
constexpr uint8_t kRented = '2';
constexpr uint8_t kLate = '3';
constexpr uint8_t kDeleted = '4';

// A tape out with a customer: rented, or marked late.
inline bool is_out_on_rent(uint8_t status) { return status == kRented || status == kLate; }

// Customer states of CUST_STRUCT::status.
constexpr uint8_t kCustActive = 1;
constexpr uint8_t kCustDeleted = 2;

// The member mark of CUST_STRUCT::member.
constexpr uint16_t kMemberMark = 1234;

// Packing keeps the fields back to back: the 32-byte name and the one-byte category put
// `times_rented` at the odd offset 33, where normal alignment would insert a padding byte and
// shift the rest.
struct VIDEO_STRUCT {  // "tapes"
  char name[32];
  uint8_t category;
  uint16_t times_rented;
  uint8_t status;
  uint16_t number;
  uint8_t rating;  // video type 0-9
  float fee;
  int32_t date_rented;
  uint16_t cust_number;
  uint16_t last_rented_to;
  uint16_t next_name;  // the repair program calls it `extra`
};

struct VIDEO2_STRUCT {  // "star"
  uint16_t number;
  char star1[16];
  char star2[16];
  char star3[16];
  uint16_t next_name;  // the repair program calls it `extra1`
  int16_t extra2;
};
using VIDEO3_STRUCT = VIDEO2_STRUCT;

struct CUST_STRUCT {  // "cust"
  char last_name[16];
  char first_name[16];
  char street[24];
  char town_and_state[24];
  char phone_number[14];
  uint16_t number;
  uint8_t status;
  // Decides whether `index_into_rented` means anything: for 0, or a count above 100,
  // `has_rental_chain` answers false and the next tape filed starts a new chain.
  // `add_tape_to_chain` does not change this count.
  uint16_t current_tapes;
  // Record number of the first link in "rental". A head of 0 ends a walk before any link is read.
  uint16_t index_into_rented;
  uint16_t tapes_in_hist;
  uint16_t paid;  // the repair program calls it `index_into_hist`
  uint16_t counter;
  uint16_t member;
};

// A walk that is given an owner refuses a link with another `cust_number`, so a new link must
// carry its customer's number before the chain names it.
struct RENTED_STRUCT {  // "rental"
  uint16_t cust_number;
  // 0 marks an empty slot, and gaps are normal: removing 25 from 12, 25, 40 leaves 12, 0, 40, and
  // a later tape takes the first gap found from the head. A tape therefore cannot have the number
  // 0.
  uint16_t tape_out[5];
  // 0 ends the chain, so record 0 can never be a link.
  uint16_t index_to_next;
};

constexpr int kHistSlots = 120;
// 120 slots of two bytes fix the record at 240 bytes; another `kHistSlots` means another file
// layout.
struct HIST_STRUCT {  // "hist"
  uint16_t tape_num[kHistSlots];
};

// One 64-byte record holds all settings, so a field inserted in the middle would move those behind
// it. The last ten 16-bit fields fill offsets 44 to 63.
struct SETUP_STRUCT {  // "setup", record 1
  char password[8];
  uint16_t member_period;
  float late_fee;
  uint16_t suggestion;
  uint16_t max_rentals;
  int32_t date_time;
  uint16_t invet_low;
  uint16_t invet_high;
  uint16_t count_up;
  uint16_t index_cust;
  uint16_t index_tapes;
  uint16_t index_star;
  int16_t label_spacing;
  int16_t label_font_line1;
  int16_t label_font_line2;
  int16_t label_font_line3;
  int16_t label_font_line4;
  int16_t ind_late;
  int16_t pak_late;
  int16_t drama_late;
  int16_t bungl_late;
  int16_t gujrt_late;
  int16_t tamil_late;
  int16_t norat_late;
  int16_t mal_late;
  int16_t kan_late;
  int16_t songs_late;
};

// Only packing gives 16 bytes here: with normal alignment both floats would move up to a multiple
// of four and the record would grow to 20.
struct TALLY_STRUCT {  // "tally", record 1
  int32_t date_time;
  uint16_t tapes_rented;
  float total_rental_fees;
  uint16_t tapes_returned;
  float total_late_fees;
};

struct ITEMS_STRUCT {  // "invet"
  char name[32];
  uint16_t number;
  uint32_t extra;
  int16_t status;
  float weight;
  float purchase;
  float retail;
  uint16_t qty;
  int32_t date_time;
};

struct VIDEO_INDEX {  // "video.index", "rvideo.ind"
  uint16_t prev;
  char name[32];
  uint16_t next;
  uint16_t number;
};

struct CUST_INDEX {  // "cust.index"
  uint16_t prev;
  char name[32];
  uint16_t next;
  uint16_t number;
};

struct ALPHA_STRUCT {  // "alpha.ind", "ralpha.ind"
  char alpha;
  uint16_t cust;
  uint16_t tapes;
  uint16_t star;
};

#pragma pack(pop)

// A field added, removed or resized would make existing data be read from the wrong bytes; these
// checks turn that into a compile error. The size covers the last field: `next_name` at 51 plus
// two bytes is 53.
static_assert(sizeof(VIDEO_STRUCT) == 53);
static_assert(offsetof(VIDEO_STRUCT, category) == 32);
static_assert(offsetof(VIDEO_STRUCT, times_rented) == 33);
static_assert(offsetof(VIDEO_STRUCT, status) == 35);
static_assert(offsetof(VIDEO_STRUCT, number) == 36);
static_assert(offsetof(VIDEO_STRUCT, rating) == 38);
static_assert(offsetof(VIDEO_STRUCT, fee) == 39);
static_assert(offsetof(VIDEO_STRUCT, date_rented) == 43);
static_assert(offsetof(VIDEO_STRUCT, cust_number) == 47);
static_assert(offsetof(VIDEO_STRUCT, last_rented_to) == 49);
static_assert(offsetof(VIDEO_STRUCT, next_name) == 51);

static_assert(sizeof(VIDEO2_STRUCT) == 54);
static_assert(offsetof(VIDEO2_STRUCT, star1) == 2);
static_assert(offsetof(VIDEO2_STRUCT, star2) == 18);
static_assert(offsetof(VIDEO2_STRUCT, star3) == 34);
static_assert(offsetof(VIDEO2_STRUCT, next_name) == 50);
static_assert(offsetof(VIDEO2_STRUCT, extra2) == 52);

static_assert(sizeof(CUST_STRUCT) == 109);
static_assert(offsetof(CUST_STRUCT, first_name) == 16);
static_assert(offsetof(CUST_STRUCT, street) == 32);
static_assert(offsetof(CUST_STRUCT, town_and_state) == 56);
static_assert(offsetof(CUST_STRUCT, phone_number) == 80);
static_assert(offsetof(CUST_STRUCT, number) == 94);
static_assert(offsetof(CUST_STRUCT, status) == 96);
static_assert(offsetof(CUST_STRUCT, current_tapes) == 97);
static_assert(offsetof(CUST_STRUCT, index_into_rented) == 99);
static_assert(offsetof(CUST_STRUCT, tapes_in_hist) == 101);
static_assert(offsetof(CUST_STRUCT, paid) == 103);
static_assert(offsetof(CUST_STRUCT, counter) == 105);
static_assert(offsetof(CUST_STRUCT, member) == 107);

static_assert(sizeof(RENTED_STRUCT) == 14);
static_assert(offsetof(RENTED_STRUCT, tape_out) == 2);
static_assert(offsetof(RENTED_STRUCT, index_to_next) == 12);

static_assert(sizeof(HIST_STRUCT) == 240);

static_assert(sizeof(SETUP_STRUCT) == 64);
static_assert(offsetof(SETUP_STRUCT, member_period) == 8);
static_assert(offsetof(SETUP_STRUCT, late_fee) == 10);
static_assert(offsetof(SETUP_STRUCT, max_rentals) == 16);
static_assert(offsetof(SETUP_STRUCT, date_time) == 18);
static_assert(offsetof(SETUP_STRUCT, count_up) == 26);
static_assert(offsetof(SETUP_STRUCT, index_cust) == 28);
static_assert(offsetof(SETUP_STRUCT, index_tapes) == 30);
static_assert(offsetof(SETUP_STRUCT, label_spacing) == 34);
// This check and the next pin both ends of the run: 62 - 44 is 18 bytes, nine 16-bit fields before
// the last. The order between them is not checked and must be kept by hand.
static_assert(offsetof(SETUP_STRUCT, ind_late) == 44);
static_assert(offsetof(SETUP_STRUCT, songs_late) == 62);

static_assert(sizeof(TALLY_STRUCT) == 16);
static_assert(offsetof(TALLY_STRUCT, tapes_rented) == 4);
static_assert(offsetof(TALLY_STRUCT, total_rental_fees) == 6);
static_assert(offsetof(TALLY_STRUCT, tapes_returned) == 10);
static_assert(offsetof(TALLY_STRUCT, total_late_fees) == 12);

static_assert(sizeof(ITEMS_STRUCT) == 58);
static_assert(offsetof(ITEMS_STRUCT, number) == 32);
static_assert(offsetof(ITEMS_STRUCT, extra) == 34);
static_assert(offsetof(ITEMS_STRUCT, status) == 38);
static_assert(offsetof(ITEMS_STRUCT, weight) == 40);
static_assert(offsetof(ITEMS_STRUCT, purchase) == 44);
static_assert(offsetof(ITEMS_STRUCT, retail) == 48);
static_assert(offsetof(ITEMS_STRUCT, qty) == 52);
static_assert(offsetof(ITEMS_STRUCT, date_time) == 54);

static_assert(sizeof(VIDEO_INDEX) == 38 && sizeof(CUST_INDEX) == 38);
static_assert(offsetof(VIDEO_INDEX, name) == 2);
static_assert(offsetof(VIDEO_INDEX, next) == 34);
static_assert(offsetof(VIDEO_INDEX, number) == 36);
static_assert(offsetof(CUST_INDEX, next) == 34 && offsetof(CUST_INDEX, number) == 36);

static_assert(sizeof(ALPHA_STRUCT) == 7);
static_assert(offsetof(ALPHA_STRUCT, cust) == 1);
static_assert(offsetof(ALPHA_STRUCT, tapes) == 3);
static_assert(offsetof(ALPHA_STRUCT, star) == 5);
