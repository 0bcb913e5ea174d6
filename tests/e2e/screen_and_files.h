// What the end-to-end tests share besides the terminal session: where a window's text
// lands on the screen, and records as the bytes a data file holds.
#pragma once

#include <cstring>
#include <string>
#include <vector>

// Where a window's text area puts its column x, row y (both from 1) on the screen.
struct TextArea {
  int left, top;  // the window's corner
  int column(int x) const { return left + 1 + x; }
  int row(int y) const { return top + y; }
};

// A record, or records in order, as they lie in a data file.
template <typename Record>
std::string bytes_of(const Record& record) {
  std::string bytes(sizeof record, '\0');
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}
template <typename Record>
std::string bytes_of(const std::vector<Record>& records) {
  std::string bytes(records.size() * sizeof(Record), '\0');
  if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}
