// The customer list of the largest store the files can number (65534 customers, all
// of them in "cust.index"), printed headless to the file printer, measured side by
// side in the same run with what it cannot do faster: one sequential read of "cust"
// and "cust.index" and one write of the bytes it printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "store/menus.h"
#include "store/print_lists.h"

namespace {

constexpr int kRuns = 9;
constexpr uint16_t kCustomers = 65534;
constexpr double kAllowedRatio = 2.0;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<unsigned char> whole_file(const char* name) {
  std::vector<unsigned char> bytes;
  std::FILE* fp = std::fopen(name, "rb");
  if (fp == nullptr) return bytes;
  unsigned char block[64 * 1024];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, fp)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(fp);
  return bytes;
}

// "cust.index" over every customer, as a sort without the store's limit would leave
// it: the generator writes the index empty, and Sort Database indexes at most 4999.
bool write_full_customer_index() {
  std::vector<unsigned char> cust = whole_file("cust");
  const size_t count = cust.size() / sizeof(CUST_STRUCT);
  std::vector<CUST_STRUCT> customers(count);
  std::copy_n(cust.data(), count * sizeof(CUST_STRUCT), reinterpret_cast<unsigned char*>(customers.data()));

  std::vector<CUST_BUFF> entries(count + 1, CUST_BUFF{});
  for (size_t r = 1; r <= count; ++r)
    entries[r] = sort_entry(customers[r - 1].last_name, sizeof customers[r - 1].last_name,
                            static_cast<uint16_t>(r));
  sort_entries(entries.data(), entries.size());

  std::vector<VIDEO_INDEX> index;
  for (size_t position = 1; position <= entries.size(); ++position) {
    const CUST_STRUCT* named = position >= 2 ? &customers[entries[position - 1].number - 1u] : nullptr;
    index.push_back(index_entry(entries.data(), entries.size(), position, named ? named->last_name : "",
                                named ? sizeof named->last_name : 1));
  }
  std::FILE* fp = std::fopen("cust.index", "wb");
  if (fp == nullptr) return false;
  bool written = std::fwrite(index.data(), sizeof(VIDEO_INDEX), index.size(), fp) == index.size();
  return std::fclose(fp) == 0 && written;
}

// One sequential read of both files in 64 KB blocks through the file seam, then one
// write of `printed` to a file of its own: the least the customer list must do.
bool read_and_write(const std::vector<unsigned char>& printed) {
  static std::vector<unsigned char> block(64 * 1024);
  for (std::FILE* fp : {cust_fp, custi_fp}) {
    if (file_seek(fp, 0, SEEK_SET) != 0) return false;
    while (file_read(block.data(), block.size(), fp) == block.size()) {
    }
    if (std::ferror(fp)) return false;
  }
  std::FILE* out = file_open("written.out", "wb");
  if (out == nullptr) return false;
  const bool written = file_write(printed.data(), printed.size(), out) == printed.size();
  return file_close(out) == 0 && written;
}

// The same bytes as one job of the printer stream, in blocks as the list hands them
// over: the part of the list's time that is the printer's own.
bool print_job_of(const std::vector<unsigned char>& printed, const std::vector<unsigned char>& as_written) {
  std::filesystem::remove("printer.out");
  std::FILE* prn = open_printer();
  if (prn == nullptr) return false;
  constexpr size_t kBlock = 64 * 1024;
  bool written = true;
  for (size_t at = 0; at < as_written.size() && written; at += kBlock) {
    const size_t n = std::min(kBlock, as_written.size() - at);
    written = prn_write(prn, std::string_view(reinterpret_cast<const char*>(as_written.data()) + at, n));
  }
  return close_printer(prn) == 0 && written && whole_file("printer.out") == printed;
}

// What the program wrote to have the printer receive `printed`: each CR LF it
// received was a LF written.
std::vector<unsigned char> as_written_for(const std::vector<unsigned char>& printed) {
  std::vector<unsigned char> written;
  for (size_t k = 0; k < printed.size(); ++k)
    if (!(printed[k] == '\r' && k + 1 < printed.size() && printed[k + 1] == '\n')) written.push_back(printed[k]);
  return written;
}

// One customer list into a fresh "printer.out"; false when it did not print.
bool print_customer_list() {
  std::filesystem::remove("printer.out");
  window_stack_reset();
  display_menu(19);
  cprint();
  return std::filesystem::exists("printer.out");
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-print-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;

  auto start = std::chrono::steady_clock::now();
  generate_store(dir, GeneratedStore{1000, kCustomers, 1, 1767225600});
  std::filesystem::current_path(dir);
  int status = write_full_customer_index() ? 0 : 1;
  std::printf("store of %u customers generated and indexed in %.0f ms\n", static_cast<unsigned>(kCustomers),
              milliseconds_since(start));

  setenv("ZAM_PRINTER", ("file:" + (dir / "printer.out").string()).c_str(), 1);
  load_settings();
  HeadlessBackend keys;
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  cust_fp = file_open("cust", "r+b");
  custi_fp = file_open("cust.index", "r+b");
  if (status != 0 || cust_fp == nullptr || custi_fp == nullptr) {
    std::fputs("cannot open the generated store\n", stderr);
    status = 1;
  }

  try {
    std::vector<unsigned char> printed;
    if (status == 0 && print_customer_list()) printed = whole_file("printer.out");
    if (printed.empty()) {
      std::fputs("the customer list printed nothing\n", stderr);
      status = 1;
    }
    const std::vector<unsigned char> as_written = as_written_for(printed);
    std::vector<double> list_ms, baseline_ms, job_ms;
    for (int run = 0; run < kRuns && status == 0; ++run) {
      auto j = std::chrono::steady_clock::now();
      if (!print_job_of(printed, as_written)) {
        std::fputs("the printer stream did not print the list's bytes as the list did\n", stderr);
        status = 1;
      }
      job_ms.push_back(milliseconds_since(j));
      auto t = std::chrono::steady_clock::now();
      if (!read_and_write(printed)) status = 1;
      baseline_ms.push_back(milliseconds_since(t));
      t = std::chrono::steady_clock::now();
      if (!print_customer_list()) status = 1;
      list_ms.push_back(milliseconds_since(t));
      if (status == 0 && whole_file("printer.out") != printed) {
        std::fputs("two runs of the customer list printed different bytes\n", stderr);
        status = 1;
      }
    }
    if (status == 0) {
      const double list = median(list_ms), baseline = median(baseline_ms), ratio = list / baseline;
      const double fastest_ratio = *std::min_element(list_ms.begin(), list_ms.end()) /
                                   *std::min_element(baseline_ms.begin(), baseline_ms.end());
      std::printf("customer list, %u customers, %zu bytes printed: %.2f ms\n", static_cast<unsigned>(kCustomers),
                  printed.size(), list);
      std::printf("one sequential read of cust and cust.index plus one write of those bytes: %.2f ms\n", baseline);
      std::printf("ratio of the medians %.2f (%s %.0fx); of the fastest runs %.2f\n", ratio,
                  ratio <= kAllowedRatio ? "within" : "NOT within", kAllowedRatio, fastest_ratio);
      std::printf("of the list's time, the printer stream's own for one job of the same bytes: %.2f ms\n",
                  median(job_ms));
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
