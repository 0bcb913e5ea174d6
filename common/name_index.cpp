#include "common/name_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Copies a possibly unterminated name into a zero-filled field, always terminated.
void copy_name(char* field, size_t field_size, const char* name, size_t name_size) {
  size_t n = std::min(strnlen(name, name_size), field_size - 1);
  std::memset(field, 0, field_size);
  std::memcpy(field, name, n);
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
  if (spare == nullptr) {
    // Without room for a second copy: the same order, more slowly.
    std::stable_sort(sorted, sorted + n, [](const CUST_BUFF& a, const CUST_BUFF& b) { return cmpname(&a, &b) < 0; });
    return;
  }
  // Zeros after the terminator make strcmp's order that of the whole fields, byte by
  // byte as unsigned: a stable sort on each byte in turn, the last byte first.
  constexpr size_t kKeyBytes = sizeof(CUST_BUFF::name);
  size_t counts[kKeyBytes][256] = {};
  for (size_t k = 0; k < n; ++k) {
    char* name = sorted[k].name;
    const size_t length = strnlen(name, kKeyBytes);
    std::memset(name + length, 0, kKeyBytes - length);
    for (size_t i = 0; i < kKeyBytes; ++i) ++counts[i][static_cast<unsigned char>(name[i])];
  }
  CUST_BUFF* from = sorted;
  CUST_BUFF* to = spare.get();
  for (size_t i = kKeyBytes; i-- > 0;) {
    size_t* bucket = counts[i];
    // A byte that all entries share orders nothing.
    if (bucket[static_cast<unsigned char>(from[0].name[i])] == n) continue;
    size_t start = 0;
    for (size_t b = 0; b < 256; ++b) {
      const size_t size = bucket[b];
      bucket[b] = start;
      start += size;
    }
    for (size_t k = 0; k < n; ++k) to[bucket[static_cast<unsigned char>(from[k].name[i])]++] = from[k];
    std::swap(from, to);
  }
  if (from != sorted) std::copy(from, from + n, sorted);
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
