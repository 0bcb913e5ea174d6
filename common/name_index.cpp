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

// Copies a possibly unterminated name into a zero-filled field, always terminated.
// This runs for every entry of an index, and names end anywhere: eight bytes at a
// time and without a branch on where the name ends.
void copy_name(char* field, size_t field_size, const char* name, size_t name_size) {
  std::memset(field, 0, field_size);
  const size_t copied_size = std::min(name_size, field_size);
  uint64_t before_end = ~uint64_t{0};  // all ones until the terminator has been met
  size_t i = 0;
  for (uint64_t word; i + sizeof word <= copied_size; i += sizeof word) {
    std::memcpy(&word, name + i, sizeof word);
    const uint64_t zeros = zero_bytes(word);
    const uint64_t kept = zeros == 0 ? ~uint64_t{0} : (uint64_t{1} << (std::countr_zero(zeros) & ~7)) - 1;
    word &= kept & before_end;
    before_end = zeros == 0 ? before_end : 0;
    std::memcpy(field + i, &word, sizeof word);
  }
  for (; i < copied_size; ++i) {
    before_end = name[i] == '\0' ? 0 : before_end;
    field[i] = static_cast<char>(name[i] & static_cast<char>(before_end));
  }
  field[field_size - 1] = '\0';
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
// a group sorts by a later byte than the group it is part of. All zeros between uses,
// so that a group clears only the values it counted.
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
  std::array<uint32_t, 256>& count = counts[depth];
  unsigned lowest = 255, highest = 0;
  for (size_t k = 0; k < n; ++k) {
    const unsigned byte = static_cast<unsigned char>(entries[k].name[depth]);
    ++count[byte];
    lowest = std::min(lowest, byte);
    highest = std::max(highest, byte);
  }
  std::array<uint32_t, 256> next;
  uint32_t start = 0;
  for (unsigned b = lowest; b <= highest; ++b) {
    next[b] = start;
    start += count[b];
  }
  for (size_t k = 0; k < n; ++k) spare[next[static_cast<unsigned char>(entries[k].name[depth])]++] = entries[k];
  std::copy(spare, spare + n, entries);
  start = 0;
  for (unsigned b = lowest; b <= highest; ++b) {
    const uint32_t size = count[b];
    count[b] = 0;
    if (b != 0 && size > 1) sort_group(entries + start, spare + start, size, counts);
    start += size;
  }
}

}  // namespace

CUST_BUFF sort_entry(const char* name, size_t field_size, uint16_t number) {
  CUST_BUFF entry{};
  copy_name(entry.name, kSortKeyChars + 1, name, field_size);
  entry.number = number;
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
  sort_group(sorted, spare.get(), n, counts);
}

VIDEO_INDEX index_entry(const CUST_BUFF* sorted, size_t count, size_t position, const char* name, size_t name_size) {
  VIDEO_INDEX entry{};
  if (position == 1)
    copy_name(entry.name, sizeof entry.name, " ", 1);
  else
    copy_name(entry.name, sizeof entry.name, name, name_size);
  entry.number = sorted[position - 1].number;
  entry.next = position == count ? 0 : sorted[position].number;
  entry.prev = position >= 2 ? sorted[position - 2].number : 0;
  return entry;
}

uint32_t letter_opened_by(const VIDEO_INDEX& entry, int* current_letter) {
  int initial = static_cast<unsigned char>(entry.name[0]);
  if (initial <= *current_letter || initial > 'Z') return 0;
  *current_letter = initial;
  return static_cast<uint32_t>(initial - kBeforeFirstLetter);
}
