// Sort Database on stores of 1k, 8k and 65k tapes and customers (at most 4999 of each
// indexed), headless, beside its I/O floor measured in the same run: the indexed
// records of "cust" and "tapes" read once and the three index files written once,
// in plain loops through the same file seam. Beside them the direct record-by-record
// build (the tests' reference), whose files the store's build must match byte for
// byte; the file operations each makes; and the most heap one build holds at once.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "store/sort_index.h"
#include "tests/support/index_fixtures.h"

namespace fs = std::filesystem;

// Heap held through operator new, and the most held at once since the last reset: the
// build's buffers are vectors and arrays; its sort buffer, a calloc, is added by hand.
namespace {
size_t heap_held = 0;
size_t heap_peak = 0;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  heap_held += malloc_usable_size(p);
  heap_peak = std::max(heap_peak, heap_held);
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heap_held -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int32_t kStoreNow = 1767225600;
constexpr size_t kReadBlockBytes = 64 * 1024;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using Bytes = std::vector<char>;

Bytes file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The three files a sort writes, as they are now.
struct IndexFiles {
  Bytes cust, tapes, letters;
  bool operator==(const IndexFiles&) const = default;
};

IndexFiles index_files() { return {file_bytes("cust.index"), file_bytes("video.index"), file_bytes("alpha.ind")}; }

// Reads the indexed records of a data file once, from its start, in blocks.
bool read_indexed_records(std::FILE* fp, size_t record_size, Bytes& block) {
  long length = file_size(fp);
  if (length < 0) return false;
  size_t left = std::min<size_t>(static_cast<size_t>(length) / record_size, kMaxIndexedRecords) * record_size;
  if (file_seek(fp, 0, SEEK_SET) != 0) return false;
  while (left > 0) {
    size_t n = std::min(left, block.size());
    if (file_read(block.data(), n, fp) != n) return false;
    left -= n;
  }
  return true;
}

// Writes a file's bytes over it from its start in one write, and flushes it.
bool write_whole(std::FILE* fp, const Bytes& bytes) {
  return file_seek(fp, 0, SEEK_SET) == 0 && file_write(bytes.data(), bytes.size(), fp) == bytes.size() &&
         file_flush(fp) == 0;
}

// The I/O floor of Sort Database: what it must read and write, and nothing else. The
// index files are written with what the sort wrote into them, so they stay as it
// left them.
bool io_floor(const IndexFiles& sorted, Bytes& block) {
  return read_indexed_records(cust_fp, sizeof(CUST_STRUCT), block) &&
         read_indexed_records(video_fp, sizeof(VIDEO_STRUCT), block) && write_whole(custi_fp, sorted.cust) &&
         write_whole(videoi_fp, sorted.tapes) && write_whole(alpha_fp, sorted.letters);
}

bool sort_database() { return make_index(0) == 0 && make_index(1) == 0; }
bool direct_sort_database() { return reference_make_index(0) == 0 && reference_make_index(1) == 0; }

struct Measured {
  double ms = 0;
  long operations = 0;
  size_t heap_peak = 0;  // bytes, beside the heap held before the run
};

// One run, timed, with its file operations and the most heap it held.
template <typename Run>
bool measure(Run run, Measured& out) {
  const long operations = file_ops_made();
  const size_t held = heap_held;
  heap_peak = heap_held;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = run();
  out.ms = milliseconds_since(start);
  out.operations = file_ops_made() - operations;
  out.heap_peak = heap_peak - held;
  return ok;
}

int bench_store(uint16_t records, int runs, const fs::path& dir) {
  generate_store(dir, GeneratedStore{records, records, 1, kStoreNow});
  fs::current_path(dir);
  open_library_files();
  if (cust_fp == nullptr || video_fp == nullptr || custi_fp == nullptr || videoi_fp == nullptr || alpha_fp == nullptr) {
    std::fputs("cannot open the generated store\n", stderr);
    return 1;
  }
  put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", "");
  Bytes block(kReadBlockBytes);

  Measured direct, sorted, floor;
  if (!measure(direct_sort_database, direct)) return 1;
  const IndexFiles direct_files = index_files();
  if (!measure(sort_database, sorted)) return 1;
  const IndexFiles sorted_files = index_files();
  if (!(sorted_files == direct_files)) {
    std::fprintf(stderr, "the index files differ from the direct build's at %u records\n", records);
    return 1;
  }
  auto floor_run = [&] { return io_floor(sorted_files, block); };
  if (!measure(floor_run, floor)) return 1;

  // The three in turn, so that a change in the machine's load touches all alike.
  std::vector<double> direct_ms, sorted_ms, floor_ms;
  Measured m;
  for (int run = 0; run < runs; ++run) {
    if (!measure(floor_run, m)) return 1;
    floor_ms.push_back(m.ms);
    if (!measure(sort_database, m)) return 1;
    sorted_ms.push_back(m.ms);
    if (!measure(direct_sort_database, m)) return 1;
    direct_ms.push_back(m.ms);
  }
  if (!(index_files() == direct_files)) return 1;

  const double floor_median = median(floor_ms), sorted_median = median(sorted_ms), direct_median = median(direct_ms);
  std::printf("%7u  %9.3f %9.3f %6.2f %9.3f %6.2f  %6ld %6ld %6ld  %8zu %8zu\n", records, floor_median, sorted_median,
              sorted_median / floor_median, direct_median, direct_median / floor_median, floor.operations,
              sorted.operations, direct.operations, sorted.heap_peak, direct.heap_peak);
  close_all_files();
  return 0;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-sort-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;

  HeadlessBackend keys;
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();

  std::printf("Sort Database (customers, then tapes) beside its I/O floor and the direct record-by-record build.\n"
              "Heap: the most one run holds at once, besides its %zu-byte sort buffer (calloc).\n\n",
              (kMaxIndexedRecords + 1) * sizeof(CUST_BUFF));
  std::printf("%7s  %-43s  %-20s  %s\n", "", "median ms; ratio to the floor", "file operations", "heap bytes");
  std::printf("%7s  %9s %9s %6s %9s %6s  %6s %6s %6s  %8s %8s\n", "records", "floor", "sort", "ratio", "direct",
              "ratio", "floor", "sort", "direct", "sort", "direct");
  int status = 0;
  try {
    const struct {
      uint16_t records;
      int runs;
    } sizes[] = {{1000, 60}, {8000, 30}, {65534, 30}};
    for (const auto& size : sizes) {
      status = bench_store(size.records, size.runs, dir / std::to_string(size.records));
      if (status != 0) break;
    }
  } catch (const KeyScriptExhausted&) {
    status = 1;  // a failure message waited for a key
  }
  if (status != 0) std::fputs("Sort Database failed on a generated store\n", stderr);

  close_all_files();
  set_backend(nullptr);
  fs::current_path("/");
  fs::remove_all(dir);
  return status;
}
