// Runs store or repair code headless in a fresh working directory: scripted keys, a
// test clock, recorded sounds. Tests assert on the grid, the files and the tones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"

// `s` without its trailing blanks, as a screen row is compared.
std::string rtrim(std::string s);
// The bytes of records as a data file holds them.
template <typename T>
std::vector<uint8_t> bytes_of(const std::vector<T>& records) {
  const auto* p = reinterpret_cast<const uint8_t*>(records.data());
  return std::vector<uint8_t>(p, p + records.size() * sizeof(T));
}

// A calendar date and time as local seconds, the way the programs count time (every
// local day 86400 seconds); also the system clock's reading of that moment in UTC.
int32_t local_date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The text of screen row `y` from column `x`, `length` cells (to the row's end by default).
  static std::string text_at(int x, int y, int length = -1);
  // The whole screen as 25 lines.
  static std::string screen_text();
  static int fore_at(int x, int y) { return cell_at(x, y).attr & 15; }
  static int back_at(int x, int y) { return cell_at(x, y).attr >> 4; }
  // Whether `text` stands anywhere on the screen.
  static bool on_screen(const std::string& text);
  // Whether any recorded frame showed `text` at (x, y).
  bool was_shown_at(int x, int y, const std::string& text) const;

  static std::vector<uint8_t> file_bytes(const std::string& name);
  static void write_file(const std::string& name, const void* data, size_t size);
  template <typename T>
  static void write_records(const std::string& name, const std::vector<T>& records) {
    write_file(name, records.data(), records.size() * sizeof(T));
  }
  template <typename T>
  static std::vector<T> read_records(const std::string& name) {
    std::vector<uint8_t> bytes = file_bytes(name);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
  }

  // Beeps heard: one per rising chirp of the speaker.
  int beeps() const { return keys.bells; }

  HeadlessBackend keys;
  std::filesystem::path dir;

 private:
  std::filesystem::path previous_dir_;
};
