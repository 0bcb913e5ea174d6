// The overdue list and the search by star on the largest store the files can number
// (65534 tapes, 65534 customers), headless, paged through to the end, each measured
// side by side with one sequential read of the files it reads, in the same run. Also
// how far into the files each has read when it shows its first page.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "store/menus.h"
#include "store/overdue_list.h"
#include "store/star_search.h"

namespace {

constexpr int kRuns = 9;
constexpr int32_t kStoreNow = 1767225600;
constexpr int kMostPages = 70000;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A clerk who types `script` and then presses the space bar at every page. No key is
// ever waiting before it is asked for, so none is discarded. At the first key after
// the script it notes how far into each file the command has read.
class PagingClerk : public HeadlessBackend {
 public:
  explicit PagingClerk(std::time_t now) : HeadlessBackend(now) { record_frames = false; }

  void start(const std::string& typed, std::function<void()> at_first_page) {
    script_ = typed;
    typed_ = 0;
    pages = 0;
    at_first_page_ = std::move(at_first_page);
  }
  int read_key() override {
    if (typed_ < script_.size()) return static_cast<unsigned char>(script_[typed_++]);
    // A message window would wait for ESC for ever.
    if (pages > kMostPages) throw KeyScriptExhausted();
    if (pages++ == 0 && at_first_page_) at_first_page_();
    return ' ';
  }
  bool key_waiting() override { return false; }

  int pages = 0;  // keys pressed after the script: page turns and the closing key

 private:
  std::string script_;
  size_t typed_ = 0;
  std::function<void()> at_first_page_;
};

// The records of a file read so far, by its position.
long records_read(std::FILE* fp, long size) { return file_tell(fp) / size; }

// The number that starts the last of screen rows `top` to `bottom` that starts with
// one at column `x`: the last entry of a page; 0 when no row does.
long last_number(int x, int top, int bottom) {
  for (int y = bottom; y >= top; --y) {
    long n = 0;
    for (int c = x; c <= kScreenCols && std::isdigit(cell_at(c, y).ch); ++c) n = n * 10 + (cell_at(c, y).ch - '0');
    if (n != 0) return n;
  }
  return 0;
}

// One sequential read of whole files, in 64 KB blocks through the file seam: what a
// command that reads them cannot do faster.
bool read_whole(std::initializer_list<std::FILE*> files) {
  static std::vector<unsigned char> block(64 * 1024);
  for (std::FILE* fp : files) {
    if (file_seek(fp, 0, SEEK_SET) != 0) return false;
    while (file_read(block.data(), block.size(), fp) == block.size()) {
    }
    if (std::ferror(fp)) return false;
  }
  return true;
}

// What one run of a command tells.
struct Pass {
  double ms = 0;
  int pages = 0;
  long first_page_last = 0;   // the tape on the first page's last row
  long first_page_read = 0;   // records of the scanned file read by then
};

struct Measure {
  const char* what;
  std::function<Pass()> command;
  std::function<bool()> baseline;
  const char* baseline_files;
};

bool report(const Measure& m, long total_records) {
  std::vector<double> command_ms, baseline_ms;
  Pass pass;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (!m.baseline()) return false;
    baseline_ms.push_back(milliseconds_since(start));
    pass = m.command();
    if (pass.pages == 0) return false;
    command_ms.push_back(pass.ms);
  }
  double command = median(command_ms), baseline = median(baseline_ms);
  std::printf("%s: %d pages in %.2f ms; one sequential read of %s %.2f ms; ratio %.2f\n", m.what, pass.pages,
              command, m.baseline_files, baseline, command / baseline);
  std::printf("    first page shown after reading %ld of %ld records; its last entry is record %ld\n",
              pass.first_page_read, total_records, pass.first_page_last);
  return true;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-overdue-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;

  auto start = std::chrono::steady_clock::now();
  generate_store(dir, GeneratedStore{65534, 65534, 1, kStoreNow});
  std::printf("store of 65534 tapes and 65534 customers generated in %.0f ms\n", milliseconds_since(start));

  std::filesystem::current_path(dir);
  PagingClerk clerk(kStoreNow);
  set_backend(&clerk);
  console_reset();
  video_fp = file_open("tapes", "r+b");
  star_fp = file_open("star", "r+b");
  cust_fp = file_open("cust", "r+b");
  int status = 0;
  if (video_fp == nullptr || star_fp == nullptr || cust_fp == nullptr) {
    std::fputs("cannot open the generated store\n", stderr);
    status = 1;
  }
  const long tapes = 65534;

  // The overdue list in its window; a page's rows are screen rows 5 to 16.
  auto overdue_pass = [&clerk](std::time_t now) {
    Pass pass;
    clerk.set_time(now);
    clerk.start("", [&pass] {
      pass.first_page_last = last_number(3, 5, 16);
      pass.first_page_read = records_read(video_fp, sizeof(VIDEO_STRUCT));
    });
    window_stack_reset();
    display_menu(10);
    auto t = std::chrono::steady_clock::now();
    overdue();
    pass.ms = milliseconds_since(t);
    pass.pages = clerk.pages;
    return pass;
  };
  // The search by star for `name`; a page's rows are screen rows 3 to 21.
  auto star_pass = [&clerk](const std::string& name) {
    Pass pass;
    clerk.set_time(kStoreNow);
    clerk.start(name + "\r", [&pass] {
      pass.first_page_last = last_number(7, 3, 21);
      pass.first_page_read = records_read(star_fp, sizeof(VIDEO2_STRUCT));
    });
    window_stack_reset();
    auto t = std::chrono::steady_clock::now();
    by_star();
    pass.ms = milliseconds_since(t);
    pass.pages = clerk.pages;
    return pass;
  };
  auto tapes_and_cust = [] { return read_whole({video_fp, cust_fp}); };
  auto star_and_tapes = [] { return read_whole({star_fp, video_fp}); };

  const Measure measures[] = {
      {"overdue list, every late tape", [&] { return overdue_pass(kStoreNow); }, tapes_and_cust, "tapes and cust"},
      {"overdue list, no tape late yet", [&] { return overdue_pass(kStoreNow - 11 * 86400); }, tapes_and_cust,
       "tapes and cust"},
      {"star search \"AMIT KHAN\"", [&] { return star_pass("AMIT KHAN"); }, star_and_tapes, "star and tapes"},
      {"star search \"AMIT\"", [&] { return star_pass("AMIT"); }, star_and_tapes, "star and tapes"},
      {"star search \"ZZZ\" (no match)", [&] { return star_pass("ZZZ"); }, star_and_tapes, "star and tapes"},
      {"star search \"\" (every tape)", [&] { return star_pass(""); }, star_and_tapes, "star and tapes"},
  };
  try {
    for (const Measure& m : measures) {
      if (status != 0) break;
      if (!report(m, tapes)) {
        std::fprintf(stderr, "%s failed on the generated store\n", m.what);
        status = 1;
      }
    }
    if (status == 0) {
      // What a positioning and a read per record would cost for one pass over "tapes".
      std::vector<double> runs;
      for (int run = 0; run < kRuns && status == 0; ++run) {
        auto t = std::chrono::steady_clock::now();
        VIDEO_STRUCT video;
        for (uint32_t n = 1; n <= static_cast<uint32_t>(tapes) && status == 0; ++n)
          if (read_record(video_fp, n, video) != 0) status = 1;
        runs.push_back(milliseconds_since(t));
      }
      std::printf("for comparison: one positioning and one read per record over tapes %.2f ms\n", median(runs));
    }
  } catch (const KeyScriptExhausted&) {
    std::fputs("a message window waited for a key\n", stderr);
    status = 1;
  }

  close_all_files();
  set_backend(nullptr);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return status;
}
