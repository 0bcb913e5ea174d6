#include "common/name_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The bytes of `word` before its first zero byte, the rest zeros; `zeros` is
// zero_bytes(word), not 0.
uint64_t bytes_before_terminator(uint64_t word, uint64_t zeros) {
  const int kept_bits = std::countr_zero(zeros) & ~7;
  return kept_bits == 0 ? 0 : word & (~uint64_t{0} >> (64 - kept_bits));
}

// Zeros after the terminator make strcmp's order that of the whole fields, byte by
// byte as unsigned.
void clear_after_terminator(char (&key)[sizeof(CUST_BUFF::name)]) {
  uint64_t head;
  std::memcpy(&head, key, sizeof head);
  if (const uint64_t zeros = zero_bytes(head); zeros != 0) {
    head = bytes_before_terminator(head, zeros);
    std::memcpy(key, &head, sizeof head);
    std::memset(key + sizeof head, 0, sizeof key - sizeof head);
  } else if (key[sizeof head] == '\0') {
    key[sizeof head + 1] = '\0';
  }
}

// The key of an entry, cleared after its terminator, as two numbers ordered as the
// key is: its first eight bytes, the first highest, and its last two.
struct KeyWords {
  uint64_t head;
  uint16_t tail;
};

KeyWords key_words(const CUST_BUFF& entry) {
  uint64_t head;
  std::memcpy(&head, entry.name, sizeof head);
  const auto tail = static_cast<uint16_t>(static_cast<unsigned char>(entry.name[8]) << 8 |
                                          static_cast<unsigned char>(entry.name[9]));
  return {__builtin_bswap64(head), tail};
}

bool key_before(const KeyWords& a, const KeyWords& b) { return a.head < b.head || (a.head == b.head && a.tail < b.tail); }

// Small groups are sorted by insertion: stable, as an entry moves only past greater keys.
constexpr size_t kInsertionSortEntries = 24;

void insertion_sort(CUST_BUFF* entries, size_t n) {
  for (size_t k = 1; k < n; ++k) {
    const CUST_BUFF entry = entries[k];
    const KeyWords key = key_words(entry);
    size_t to = k;
    for (; to > 0 && key_before(key, key_words(entries[to - 1])); --to) entries[to] = entries[to - 1];
    entries[to] = entry;
  }
}

constexpr size_t kKeyBytes = sizeof(CUST_BUFF::name);

// How many entries of a group have each value of one key byte: one table per byte, as
// a group sorts by a later byte than the group it is part of.
using ByteCounts = std::array<std::array<uint32_t, 256>, kKeyBytes>;

// The first byte in which the keys of `n` entries do not all agree; kKeyBytes when
// they are equal.
size_t first_differing_byte(const CUST_BUFF* entries, size_t n) {
  const KeyWords first = key_words(entries[0]);
  uint64_t head_differs = 0;
  unsigned tail_differs = 0;
  for (size_t k = 1; k < n; ++k) {
    const KeyWords key = key_words(entries[k]);
    head_differs |= key.head ^ first.head;
    tail_differs |= static_cast<unsigned>(key.tail ^ first.tail);
  }
  if (head_differs != 0) return static_cast<size_t>(std::countl_zero(head_differs) / 8);
  if (tail_differs != 0) return tail_differs >= 0x100 ? 8 : 9;
  return kKeyBytes;
}

// Calls visit(v) for each value v whose bit is set in `present`, rising.
template <size_t kWords, typename Visit>
void for_each_present(const std::array<uint64_t, kWords>& present, Visit visit) {
  for (unsigned w = 0; w < kWords; ++w)
    for (uint64_t bits = present[w]; bits != 0; bits &= bits - 1)
      visit(w * 64 + static_cast<unsigned>(std::countr_zero(bits)));
}

// One pass of a stable radix sort: distributes `n` entries through `spare` by a digit
// of their keys, then calls sort_further(digit, start, end) for the group of each
// digit present, rising. `count` and `present` are all zeros before and after: the
// pass touches only the digits it meets, a few dozen of the 256 or 65536, and each
// count becomes its group's start and then its end as the entries are placed.
template <typename Count, size_t kWords, typename DigitOf, typename SortFurther>
void distribute(CUST_BUFF* entries, CUST_BUFF* spare, size_t n, Count& count, std::array<uint64_t, kWords>& present,
                DigitOf digit_of, SortFurther sort_further) {
  using Counted = typename Count::value_type;
  for (size_t k = 0; k < n; ++k) {
    const unsigned digit = digit_of(entries[k]);
    ++count[digit];
    present[digit / 64] |= uint64_t{1} << (digit % 64);
  }
  unsigned start = 0;
  for_each_present(present, [&](unsigned digit) {
    const unsigned size = count[digit];
    count[digit] = static_cast<Counted>(start);
    start += size;
  });
  for (size_t k = 0; k < n; ++k) spare[count[digit_of(entries[k])]++] = entries[k];
  std::copy(spare, spare + n, entries);
  start = 0;
  for_each_present(present, [&](unsigned digit) {
    const unsigned end = count[digit];
    count[digit] = 0;
    sort_further(digit, start, end);
    start = end;
  });
  present.fill(0);
}

// Sorts `n` entries stably: by the first byte their keys do not share into groups,
// through `spare`, and each group by the bytes after it. The group of a key's
// terminator holds equal keys, already in their order.
void sort_group(CUST_BUFF* entries, CUST_BUFF* spare, size_t n, ByteCounts& counts) {
  if (n <= kInsertionSortEntries) {
    insertion_sort(entries, n);
    return;
  }
  const size_t depth = first_differing_byte(entries, n);
  if (depth == kKeyBytes) return;
  std::array<uint64_t, 4> present{};
  distribute(
      entries, spare, n, counts[depth], present,
      [depth](const CUST_BUFF& entry) { return static_cast<unsigned>(static_cast<unsigned char>(entry.name[depth])); },
      [&](unsigned byte, unsigned start, unsigned end) {
        if (byte != 0 && end - start > 1) sort_group(entries + start, spare + start, end - start, counts);
      });
}

// The first two bytes of a key as one number, ordered as the key is.
unsigned first_pair(const CUST_BUFF& entry) {
  return static_cast<unsigned>(static_cast<unsigned char>(entry.name[0])) << 8 |
         static_cast<unsigned char>(entry.name[1]);
}

// At most this many entries are sorted by their first two bytes at once: the counts
// are 16 bits.
constexpr size_t kMostPairSorted = UINT16_MAX;

// Sorts `n` entries (at most kMostPairSorted) stably: by their first two bytes at
// once into groups, and each group by the bytes after them. One pass over the entries
// does the work of two passes of sort_group and of its many small groups of the
// second byte.
void sort_by_first_pairs(CUST_BUFF* entries, CUST_BUFF* spare, size_t n, ByteCounts& counts) {
  static std::array<uint16_t, 1 << 16> pair_counts;
  static std::array<uint64_t, (1 << 16) / 64> present;
  distribute(entries, spare, n, pair_counts, present, first_pair, [&](unsigned pair, unsigned start, unsigned end) {
    // A key that ends within the pair is equal to every other key of its group.
    const bool longer = (pair >> 8) != 0 && (pair & 0xFF) != 0;
    if (longer && end - start > 1) sort_group(entries + start, spare + start, end - start, counts);
  });
}

}  // namespace

CUST_BUFF sort_entry(const char* name, size_t field_size, uint16_t number) {
  IndexName index_name;
  copy_index_name(index_name, name, field_size);
  CUST_BUFF entry;
  set_sort_entry(entry, index_name, number);
  return entry;
}

int cmpname(const void* s1, const void* s2) {
  return std::strcmp(static_cast<const CUST_BUFF*>(s1)->name, static_cast<const CUST_BUFF*>(s2)->name);
}

void sort_entries(CUST_BUFF* entries, size_t count) {
  if (count < 2) return;
  // Stable, so that equal keys keep the order of their records and the same records
  // always give the same index.
  CUST_BUFF* sorted = entries + 1;
  const size_t n = count - 1;
  std::unique_ptr<CUST_BUFF[]> spare(new (std::nothrow) CUST_BUFF[n]);
  if (spare == nullptr || n > UINT32_MAX) {
    // Without room for a second copy: the same order, more slowly.
    std::stable_sort(sorted, sorted + n, [](const CUST_BUFF& a, const CUST_BUFF& b) { return cmpname(&a, &b) < 0; });
    return;
  }
  for (size_t k = 0; k < n; ++k) clear_after_terminator(sorted[k].name);
  ByteCounts counts{};
  if (n <= kMostPairSorted)
    sort_by_first_pairs(sorted, spare.get(), n, counts);
  else
    sort_group(sorted, spare.get(), n, counts);
}

VIDEO_INDEX index_entry(const CUST_BUFF* sorted, size_t count, size_t position, const char* name, size_t name_size) {
  IndexName index_name{};
  if (position >= 2) copy_index_name(index_name, name, name_size);
  VIDEO_INDEX entry;
  set_index_entry(entry, sorted, count, position, index_name);
  return entry;
}

uint32_t letter_opened_by(char initial, int* current_letter) {
  const int code = static_cast<unsigned char>(initial);
  if (code <= *current_letter || code > 'Z') return 0;
  *current_letter = code;
  return static_cast<uint32_t>(code - kBeforeFirstLetter);
}

uint32_t letter_opened_by(const VIDEO_INDEX& entry, int* current_letter) {
  return letter_opened_by(entry.name[0], current_letter);
}
