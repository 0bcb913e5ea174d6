#include "common/name_index.h"

#include <algorithm>
#include <cstring>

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
  std::stable_sort(entries + 1, entries + count,
                   [](const CUST_BUFF& a, const CUST_BUFF& b) { return cmpname(&a, &b) < 0; });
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
