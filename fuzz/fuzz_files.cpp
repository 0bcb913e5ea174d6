/*
 * Prepares the surroundings of a fuzz run and ends the process on a fault. The folder and the
 * console are made on the first call and kept for the process, while the files, keyboard, screen
 * and windows start afresh with each input. enter_fuzz_folder must come before write_files_from,
 * which empties whatever directory is current.
 */
#include "fuzz/fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

namespace {

namespace fs = std::filesystem;

fs::path fuzz_folder;

void remove_fuzz_folder() {
  std::error_code ignored;
  // The process steps out of the folder before deleting it.
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(fuzz_folder, ignored);
}

}  // namespace

void enter_fuzz_folder() {
  if (!fuzz_folder.empty()) return;
  // Every run writes its files: in memory, where the machine has a folder for it.
  fs::path base = "/dev/shm";
  if (!fs::is_directory(base) || access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path();
  fuzz_folder = base / ("zam-fuzz-" + std::to_string(getpid()));
  fs::create_directories(fuzz_folder);
  fs::current_path(fuzz_folder);
  std::atexit(remove_fuzz_folder);
}

void write_files_from(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
  for (const auto& entry : fs::directory_iterator(".")) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  size_t at = 0;
  for (const std::string& name : names) {
    size_t length = 0;
    if (at + 2 <= size) {
      // Low byte first: 2C 01 gives 300. The cut below then keeps the length within the data left.
      length = static_cast<size_t>(data[at] | data[at + 1] << 8);
      at += 2;
    } else {
      at = size;
    }
    if (length > size - at) length = size - at;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
    at += length;
  }
}

void use_escape_console() {
  static HeadlessBackend* keys = nullptr;
  if (keys == nullptr) {
    keys = new HeadlessBackend();
    keys->record_frames = false;
    // An ESC is queued just before each read, so no read can block.
    keys->before_read_key = [] { keys->key(key::kEsc); };
    set_backend(keys);
  }
  keys->tones.clear();
  console_reset();
  keyboard_reset();
  window_stack_reset();
}

void fuzz_fault(const std::string& what) {
  std::fprintf(stderr, "fault: %s\n", what.c_str());
  std::abort();
}
