/*
 * Gives each test a fresh temporary directory, a scripted backend and reset console, keyboard,
 * window stack and files, then undoes the directory and backend changes afterwards. The screen
 * helpers read the live grid through cell_at, while was_shown_at searches frames recorded earlier.
 * Coordinates are one-based throughout.
 */
#include "tests/support/harness.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "platform/settings.h"

// timegm takes the fields as UTC, so no zone or daylight shift enters: 2 January 1970 gives 86400.
int32_t local_date(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int32_t>(timegm(&t));
}

void HeadlessTest::SetUp() {
  previous_dir_ = std::filesystem::current_path();
  char pattern[] = "/tmp/zam-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
  std::filesystem::current_path(dir);
  set_backend(&keys);
  console_reset();
  keyboard_reset();
  window_stack_reset();
  close_all_files();
  clear_file_faults();
  program = &store_variant;
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("ZAM_INITIAL_PASSWORD", "OWNER", 1);
  // Never a real printer: a machine whose CUPS has a default queue would print on it.
  setenv("ZAM_PRINTER", "file:printer.out", 1);
  // Comes last, once the working directory and the environment variables are in place.
  load_settings();
}

void HeadlessTest::TearDown() {
  close_all_files();
  clear_file_faults();
  window_stack_reset();
  set_backend(nullptr);
  // The process leaves the directory before it is deleted. The error_code overload keeps a failed
  // removal from throwing.
  std::filesystem::current_path(previous_dir_);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::string HeadlessTest::text_at(int x, int y, int length) {
  // A negative length means up to the row's end. Longer requests are clipped there, so the result
  // can be shorter than asked.
  if (length < 0) length = kScreenCols - x + 1;
  std::string s;
  for (int i = 0; i < length && x + i <= kScreenCols; ++i) s += static_cast<char>(cell_at(x + i, y).ch);
  return s;
}

std::string HeadlessTest::screen_text() {
  std::string s;
  // The newline after each row stops on_screen from matching text across two rows.
  for (int y = 1; y <= kScreenRows; ++y) s += text_at(1, y) + "\n";
  return s;
}

bool HeadlessTest::on_screen(const std::string& text) { return screen_text().find(text) != std::string::npos; }

bool HeadlessTest::was_shown_at(int x, int y, const std::string& text) const {
  for (const Frame& f : keys.frames) {
    bool match = true;
    // Text running past the last column never matches.
    for (size_t i = 0; i < text.size() && match; ++i)
      match = x + static_cast<int>(i) <= kScreenCols &&
              f.cells[y - 1][x - 1 + static_cast<int>(i)].ch == static_cast<unsigned char>(text[i]);
    if (match) return true;
  }
  return false;
}

std::vector<uint8_t> HeadlessTest::file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void HeadlessTest::write_file(const std::string& name, const void* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
