// Building a name index and its letter table: the sort entries, their order and the
// index entries made from them. The store's Sort Database and the reference catalogue
// writer build their files with these, so the two indexes always agree.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/records.h"

// A sort or browse entry: the beginning of a name and the record's number.
struct CUST_BUFF {
  char name[10];
  uint16_t number;
};
static_assert(sizeof(CUST_BUFF) == 12);

// Names are ordered by their first nine characters only.
constexpr size_t kSortKeyChars = 9;
// The store indexes at most this many records, so that its sort buffer stays small.
constexpr uint16_t kMaxIndexedRecords = 4999;

// The zero bytes of `word`, each flagged by its top bit. Exact up to the first zero
// byte, which is its lowest flag: a wrong flag comes only from the borrow of a zero
// byte below it. So a word has a zero byte exactly when this is not 0.
constexpr uint64_t zero_bytes(uint64_t word) { return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u; }

// A name as an index entry holds it: at most 31 characters of a field of `name_size`
// bytes that may lack its terminator, then zeros to the end. Inline, as it runs for
// every record of a build: with the field size known the copy is four words, each
// masked after the terminator without a branch on where the name ends (such a branch
// is mispredicted at every other name).
using IndexName = char[sizeof(VIDEO_INDEX::name)];
inline void copy_index_name(IndexName& field, const char* name, size_t name_size) {
  char padded[sizeof field] = {};
  std::memcpy(padded, name, name_size < sizeof padded ? name_size : sizeof padded);
  padded[sizeof padded - 1] = '\0';
  uint64_t before_end = ~uint64_t{0};  // all ones until the terminator has been met
#pragma GCC unroll 4
  for (size_t i = 0; i < sizeof padded; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, padded + i, sizeof word);
    const uint64_t zeros = zero_bytes(word);
    const uint64_t none = zeros == 0;
    // The bits below the first zero byte's flag, less that byte; all when there is none.
    const uint64_t kept = ((zeros ^ (zeros - 1)) >> 8) | (-none << 56);
    word &= kept & before_end;
    before_end &= -none;
    std::memcpy(field + i, &word, sizeof word);
  }
}

// The sort entry of a record: the first nine characters of its name, held in a field
// of `field_size` bytes that may lack its terminator.
CUST_BUFF sort_entry(const char* name, size_t field_size, uint16_t number);
// The same entry, made in place from the name as copied for the record's index entry.
// Inline: it runs for every record of a build, and a call that returns the entry
// through memory stalls on reading back the bytes just written.
inline void set_sort_entry(CUST_BUFF& entry, const IndexName& index_name, uint16_t number) {
  std::memcpy(entry.name, index_name, kSortKeyChars);
  entry.name[kSortKeyChars] = '\0';
  entry.number = number;
}
// strcmp of the two entries' keys.
int cmpname(const void* s1, const void* s2);
// Sorts `count` entries whose entry 0 is the head's spare (empty key, number 0); it
// stays first, even before a record whose name is empty. Equal keys keep their order;
// the bytes after a key's terminator become zeros.
void sort_entries(CUST_BUFF* entries, size_t count);

// Index entry `position` (1 is the head) of the index over `sorted`, `count` entries
// of which entry 0 is the head's spare. `name` is the record's full name (ignored for
// the head), in a field of `name_size` bytes. CUST_INDEX has the same layout.
VIDEO_INDEX index_entry(const CUST_BUFF* sorted, size_t count, size_t position, const char* name, size_t name_size);
// The same, in place, with the record's name already copied by copy_index_name. Inline
// for the reason above.
inline void set_index_entry(VIDEO_INDEX& entry, const CUST_BUFF* sorted, size_t count, size_t position,
                            const IndexName& index_name) {
  if (position == 1)
    copy_index_name(entry.name, " ", 1);
  else
    std::memcpy(entry.name, index_name, sizeof entry.name);
  entry.number = sorted[position - 1].number;
  entry.next = position == count ? 0 : sorted[position].number;
  entry.prev = position >= 2 ? sorted[position - 2].number : 0;
}

// The letter record (1 for "A" to 26 for "Z") whose first entry this is (the entry,
// or the first of its name), when the initial is a letter after `*current_letter`,
// which then moves on to it; 0 otherwise. `*current_letter` starts at '@', the
// character before "A".
uint32_t letter_opened_by(char initial, int* current_letter);
uint32_t letter_opened_by(const VIDEO_INDEX& entry, int* current_letter);
constexpr int kBeforeFirstLetter = 'A' - 1;
