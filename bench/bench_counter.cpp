// The rental counter on a store of 1000 records and on the largest (65534 tapes and
// customers, long chains, a rental file of many records and none free, as the
// rental rebuild leaves it), headless: one rental of five tapes and one return of
// five tapes, by a customer with no tapes out (each rental starts a chain, whose link
// the free-record search finds at the end of the file) and by one with 45 out in nine
// full links (each tape walks them to the tenth, which the first rental appended and
// every return empties again). Each is timed as the command's own work and again
// with the end-of-command sync, and the large store is set against the small one
// measured in the same run: a transaction must cost the same whatever the size of
// the files, and its own work stay under 1 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "store/menus.h"
#include "store/return_tapes.h"
#include "store/startup.h"

namespace {

constexpr int32_t kStoreNow = 1767225600;
constexpr int kWarmUp = 3;
constexpr int kRuns = 51;
constexpr int kTapesPerTransaction = 5;
constexpr uint16_t kLongChainTapes = 45;
constexpr uint16_t kMaxRentals = 50;  // so that a long chain can take five more
constexpr double kWorkLimitMs = 1.0;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct StoreSize {
  uint16_t records;  // tapes and customers
  uint16_t long_chains;
};
const StoreSize kSizes[] = {{1000, 4}, {65534, 800}};

// The times of one kind of transaction, in milliseconds.
struct Timing {
  double work = 0;       // the command, its window opened and closed
  double with_sync = 0;  // and the end-of-command sync after it
};

struct Samples {
  std::vector<double> work, with_sync;
  void add(const Timing& once) {
    work.push_back(once.work);
    with_sync.push_back(once.with_sync);
  }
  Timing medians() const { return {median(work), median(with_sync)}; }
};

// The two customers who rent: the clerk's keys are the same at every transaction.
struct Kind {
  const char* what;
  uint16_t tapes_out;
};
constexpr int kKinds = 2;
const Kind kKind[kKinds] = {{"customer with no tapes out", 0}, {"customer with 45 tapes out", kLongChainTapes}};

struct Store {
  StoreSize size{};
  std::filesystem::path dir;
  size_t rental_records = 0;
  std::vector<uint16_t> tapes;  // the five rented and returned
  uint16_t customer[kKinds] = {};
  Samples rent[kKinds], back[kKinds];
  std::vector<double> search;  // get_next_record over the whole rental file, the last record free
};

// An active non-member with exactly `tapes_out` tapes out who owes nothing; 0 when
// there is none.
uint16_t find_customer(uint16_t tapes_out) {
  const uint16_t next = next_cust_num();
  for (uint16_t n = 1; n < next; ++n) {
    CUST_STRUCT c;
    if (read_record(cust_fp, n, c) != 0) return 0;
    if (c.status == kCustActive && c.member != kMemberMark && c.paid == 0 && c.current_tapes == tapes_out) return n;
  }
  return 0;
}

// Five tapes in store from the middle of the file on.
std::vector<uint16_t> find_tapes() {
  std::vector<uint16_t> found;
  const uint16_t next = next_video_num();
  for (uint16_t n = static_cast<uint16_t>(next / 2); n < next && found.size() < kTapesPerTransaction; ++n) {
    VIDEO_STRUCT v;
    if (read_record(video_fp, n, v) != 0) break;
    if (v.status == kInStore) found.push_back(n);
  }
  return found;
}

std::string tape_keys(const std::vector<uint16_t>& tapes) {
  std::string keys;
  for (uint16_t t : tapes) keys += std::to_string(t) + "\r";
  return keys;
}

// Whether the customer has `tapes_out` tapes out and its chain holds that many, and
// each of `tapes` is rented to it (or in store, when `rented` is false).
bool store_holds(uint16_t cust_num, uint16_t tapes_out, const std::vector<uint16_t>& tapes, bool rented) {
  CUST_STRUCT c;
  if (read_record(cust_fp, cust_num, c) != 0 || c.current_tapes != tapes_out) return false;
  if (tapes_out != 0) {
    std::vector<uint16_t> in_chain;
    if (chain_tapes(c.index_into_rented, in_chain) != ChainResult::ok || in_chain.size() != tapes_out) return false;
  }
  for (uint16_t t : tapes) {
    VIDEO_STRUCT v;
    if (read_record(video_fp, t, v) != 0) return false;
    if (rented ? v.status != kRented || v.cust_number != cust_num : v.status != kInStore) return false;
  }
  return true;
}

// Runs one command on `keys` and syncs the files, as the main loop does; false when
// the sync failed or the command left keys unread or a window open. A message window
// waiting for a key ends the run with KeyScriptExhausted.
bool run_command(HeadlessBackend& keys, const std::string& typed, void (*command)(), Timing& once) {
  keys.type(typed);
  const int depth = widx();
  auto start = std::chrono::steady_clock::now();
  command();
  once.work = milliseconds_since(start);
  if (sync_data_files() != 0) return false;
  once.with_sync = milliseconds_since(start);
  bool clean = keys.keys_left() == 0 && widx() == depth;
  pop_windows_to(depth);
  return clean;
}

void return_command() {
  display_menu(15);
  return_video();
  pop_window();
}

// The store program's start-up on the store's folder; false when a file stayed closed.
bool open_store(const Store& store) {
  std::filesystem::current_path(store.dir);
  initialize();
  for (std::FILE* fp : {cust_fp, hist_fp, video_fp, setup_fp, tally_fp, rent_fp})
    if (fp == nullptr) return false;
  return true;
}

bool generate(Store& store) {
  char pattern[] = "/tmp/zam-bench-counter-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  store.dir = pattern;
  auto start = std::chrono::steady_clock::now();
  GeneratedStore generated{store.size.records, store.size.records, 1, kStoreNow};
  generated.long_chains = store.size.long_chains;
  generated.long_chain_tapes = kLongChainTapes;
  generated.freed_links = false;
  generated.max_rentals = kMaxRentals;
  generate_store(store.dir, generated);
  store.rental_records = std::filesystem::file_size(store.dir / "rental") / sizeof(RENTED_STRUCT);
  std::printf("store of %u tapes and %u customers, %u long chains, %zu rental records: generated in %.0f ms\n",
              unsigned{store.size.records}, unsigned{store.size.records}, unsigned{store.size.long_chains},
              store.rental_records, milliseconds_since(start));

  if (!open_store(store)) return false;
  store.tapes = find_tapes();
  for (int k = 0; k < kKinds; ++k) store.customer[k] = find_customer(kKind[k].tapes_out);
  close_all_files();
  return store.tapes.size() == kTapesPerTransaction && store.customer[0] != 0 && store.customer[1] != 0;
}

// One rental and one return by the customer of kind `k`.
bool rent_and_return(HeadlessBackend& keys, Store& store, int k, bool counted) {
  const Kind& kind = kKind[k];
  const uint16_t cust = store.customer[k];
  const auto renting = static_cast<uint16_t>(kind.tapes_out + kTapesPerTransaction);
  // A list shorter than the allowance ends with an empty line; then the confirmation
  // and the payment.
  std::string rent_keys = std::to_string(cust) + "\r" + tape_keys(store.tapes);
  if (renting < kMaxRentals) rent_keys += "\r";
  rent_keys += "yy";
  Timing once;
  if (!run_command(keys, rent_keys, rent_submenu, once) || !store_holds(cust, renting, store.tapes, true)) {
    std::fprintf(stderr, "the rental for a %s failed\n", kind.what);
    return false;
  }
  if (counted) store.rent[k].add(once);
  if (!run_command(keys, tape_keys(store.tapes) + "\ry", return_command, once) ||
      !store_holds(cust, kind.tapes_out, store.tapes, false)) {
    std::fprintf(stderr, "the return for a %s failed\n", kind.what);
    return false;
  }
  if (counted) store.back[k].add(once);
  return true;
}

// The free-record search on its own: the return just made left the link its rental
// appended free, at the end of the file, and no other.
bool search_whole_file(Store& store, bool counted) {
  const auto last = static_cast<int16_t>(std::filesystem::file_size("rental") / sizeof(RENTED_STRUCT));
  auto start = std::chrono::steady_clock::now();
  int16_t found = get_next_record("rental");
  if (counted) store.search.push_back(milliseconds_since(start));
  if (found == last) return true;
  std::fputs("the free-record search did not end at the last record\n", stderr);
  return false;
}

// One round on a store, from start-up to the files closed again.
bool one_round(HeadlessBackend& keys, Store& store, bool counted) {
  bool ok = open_store(store) && rent_and_return(keys, store, 0, counted) && search_whole_file(store, counted) &&
            rent_and_return(keys, store, 1, counted);
  close_all_files();
  return ok;
}

void print_row(const std::string& what, const Samples& small_samples, const Samples& large_samples) {
  const Timing small = small_samples.medians(), large = large_samples.medians();
  std::printf("  %-46s %8.3f %8.3f   %8.3f %8.3f   %6.2f %6.2f%s\n", what.c_str(), small.work, small.with_sync,
              large.work, large.with_sync, large.work / small.work, large.with_sync / small.with_sync,
              std::max(small.work, large.work) < kWorkLimitMs ? "" : "   work over 1 ms");
}

}  // namespace

int main() {
  Store stores[2];
  for (int i = 0; i < 2; ++i) stores[i].size = kSizes[i];
  HeadlessBackend keys(kStoreNow);
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  bool ok = true;
  try {
    for (Store& store : stores) ok = ok && generate(store);
    if (!ok) std::fputs("the generated stores are not as the transactions need\n", stderr);
    if (ok) {
      // The title screen and its key, once; then the main menu's window.
      std::filesystem::current_path(stores[0].dir);
      keys.type(" ");
      show_title_and_initialize();
      display_menu(1);
      close_all_files();
    }
    // The stores take turns, so that both are measured under the same load.
    for (int round = 0; round < kWarmUp + kRuns && ok; ++round)
      for (Store& store : stores) ok = ok && one_round(keys, store, round >= kWarmUp);
  } catch (const KeyScriptExhausted&) {
    std::fputs("a message window waited for a key\n", stderr);
    ok = false;
  } catch (const std::exception& e) {  // a store that could not be written
    std::fprintf(stderr, "%s\n", e.what());
    ok = false;
  }
  close_all_files();
  window_stack_reset();
  set_backend(nullptr);
  std::filesystem::current_path("/");
  for (const Store& store : stores)
    if (!store.dir.empty()) std::filesystem::remove_all(store.dir);
  if (!ok) return 1;

  const Store& small = stores[0];
  const Store& large = stores[1];
  std::printf("rental counter, median of %d transactions, ms (work: the command alone; +sync: with the\n"
              "end-of-command sync of the data files):\n",
              kRuns);
  std::printf("  %-46s %17s   %17s   %13s\n", "", "1k records", "65534 records", "65k/1k");
  std::printf("  %-46s %8s %8s   %8s %8s   %6s %6s\n", "", "work", "+sync", "work", "+sync", "work", "+sync");
  for (int k = 0; k < kKinds; ++k) {
    print_row(std::string("rent 5, ") + kKind[k].what, small.rent[k], large.rent[k]);
    print_row(std::string("return 5, ") + kKind[k].what, small.back[k], large.back[k]);
  }
  std::printf("  %-46s %8.3f %8s   %8.3f %8s   %6.2f\n", "free-record search, the whole rental file",
              median(small.search), "", median(large.search), "", median(large.search) / median(small.search));
  return 0;
}
