// Reading and filling the fixed text fields of records: NUL-terminated text in a
// char array, which a damaged record may leave without its terminator.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// The text a fixed field holds, never read past the field.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Copies text into a fixed field of `size` bytes, cut to fit, NUL-filled to its end.
inline void copy_field(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}
template <size_t N>
void copy_field(char (&field)[N], const char* text) {
  copy_field(field, N, text);
}
