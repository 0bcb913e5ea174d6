// Building a name index and its letter table: the sort entries, their order and the
// index entries made from them. The store's Sort Database and the reference catalogue
// writer build their files with these, so the two indexes always agree.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The sort entry of a record: the first nine characters of its name, held in a field
// of `field_size` bytes that may lack its terminator.
CUST_BUFF sort_entry(const char* name, size_t field_size, uint16_t number);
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

// The letter record (1 for "A" to 26 for "Z") whose first entry this is, when the
// entry's initial is a letter after `*current_letter`, which then moves on to it;
// 0 otherwise. `*current_letter` starts at '@', the character before "A".
uint32_t letter_opened_by(const VIDEO_INDEX& entry, int* current_letter);
constexpr int kBeforeFirstLetter = 'A' - 1;
