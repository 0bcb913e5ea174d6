// Sort Database on the largest store the files can number (65534 tapes, 65534
// customers; 4999 of each indexed), headless, and the time each run takes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "store/sort_index.h"

namespace {

constexpr int kRuns = 20;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool open_index_files() {
  const struct {
    const char* name;
    std::FILE** fp;
  } files[] = {{"cust", &cust_fp},         {"tapes", &video_fp},        {"star", &star_fp},
               {"cust.index", &custi_fp}, {"video.index", &videoi_fp}, {"alpha.ind", &alpha_fp}};
  for (const auto& f : files) {
    *f.fp = file_open(f.name, "r+b");
    if (*f.fp == nullptr) return false;
  }
  return true;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-sort-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;

  auto start = std::chrono::steady_clock::now();
  generate_store(dir, GeneratedStore{65534, 65534, 1, 1767225600});
  std::printf("store of 65534 tapes and 65534 customers generated in %.0f ms\n", milliseconds_since(start));

  std::filesystem::current_path(dir);
  HeadlessBackend keys;
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  int status = 0;
  if (!open_index_files()) {
    std::fputs("cannot open the generated store\n", stderr);
    status = 1;
  } else {
    put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", "");
    std::vector<double> runs;
    try {
      for (int run = 0; run < kRuns && status == 0; ++run) {
        start = std::chrono::steady_clock::now();
        if (make_index(0) != 0 || make_index(1) != 0) status = 1;
        runs.push_back(milliseconds_since(start));
      }
    } catch (const KeyScriptExhausted&) {
      status = 1;  // a failure message waited for a key
    }
    if (status != 0) {
      std::fputs("Sort Database failed on the generated store\n", stderr);
    } else {
      std::sort(runs.begin(), runs.end());
      double total = 0;
      for (double ms : runs) total += ms;
      std::printf("Sort Database (customers and tapes, 4999 each): %d runs, min %.2f ms, median %.2f ms, mean %.2f ms\n",
                  kRuns, runs.front(), runs[runs.size() / 2], total / static_cast<double>(runs.size()));
    }
  }

  close_all_files();
  set_backend(nullptr);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return status;
}
