// The end-of-command sync of the store program's main loop on a store of 1000 tapes
// and customers, headless: after a command that changed nothing, and after adding a
// customer (one record each of "cust" and "hist", as the command writes them). Each
// is timed with the sync of the files written since their last sync, and with every
// open data file synced, written or not, as the baseline, the two taking turns in the
// same run; the ratio is the baseline's time over ours.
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
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "store/add_customer.h"
#include "store/menus.h"
#include "store/startup.h"

namespace {

constexpr int32_t kStoreNow = 1767225600;
constexpr int kWarmUp = 3;
constexpr int kRuns = 41;

double microseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The baseline: every open data file flushed and synced, whether it was written or not.
int sync_every_open_data_file() {
  for (std::FILE* fp : {video_fp, star_fp, cust_fp, rent_fp, setup_fp, alpha_fp, hist_fp, tally_fp, custi_fp, videoi_fp})
    if (fp != nullptr && file_sync(fp) != 0) return -3;
  return 0;
}

using SyncPolicy = int (*)();

// What a command leaves to be synced.
struct Command {
  const char* what;
  // Runs the command; false when it did not do what it should.
  bool (*run)(HeadlessBackend& keys);
};

bool change_nothing(HeadlessBackend&) { return true; }

bool add_a_customer(HeadlessBackend& keys) {
  const uint16_t number = next_cust_num();
  keys.type("SMITH\rANN\r12 MAIN ST\rTROY NY\r555-0101\rY").key(27);
  const int depth = widx();
  display_menu(12);
  add_cust();
  pop_windows_to(depth);
  return keys.keys_left() == 0 && next_cust_num() == number + 1;
}

const Command kCommands[] = {{"a command that changed nothing", change_nothing},
                             {"adding a customer", add_a_customer}};

struct Samples {
  std::vector<double> ours, every_file;
};

// One command, then the end-of-command sync by `policy`, timed.
bool timed_sync(HeadlessBackend& keys, const Command& command, SyncPolicy policy, std::vector<double>* times) {
  if (!command.run(keys)) {
    std::fprintf(stderr, "%s failed\n", command.what);
    return false;
  }
  auto start = std::chrono::steady_clock::now();
  const int synced = policy();
  if (times != nullptr) times->push_back(microseconds_since(start));
  if (synced == 0) return true;
  std::fprintf(stderr, "the sync after %s failed\n", command.what);
  return false;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-sync-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  HeadlessBackend keys(kStoreNow);
  keys.record_frames = false;
  set_backend(&keys);
  console_reset();
  Samples samples[std::size(kCommands)];
  bool ok = true;
  try {
    generate_store(dir, GeneratedStore{1000, 1000, 1, kStoreNow});
    std::filesystem::current_path(dir);
    ok = initialize() && cust_fp != nullptr && hist_fp != nullptr;
    if (!ok) std::fputs("the store's files did not open\n", stderr);
    ok = ok && sync_every_open_data_file() == 0;
    // The two policies take turns, so that both are measured under the same load.
    for (int round = 0; round < kWarmUp + kRuns && ok; ++round)
      for (size_t c = 0; c < std::size(kCommands) && ok; ++c) {
        Samples& s = samples[c];
        const bool counted = round >= kWarmUp;
        ok = timed_sync(keys, kCommands[c], sync_data_files, counted ? &s.ours : nullptr) &&
             timed_sync(keys, kCommands[c], sync_every_open_data_file, counted ? &s.every_file : nullptr);
      }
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
  std::filesystem::remove_all(dir);
  if (!ok) return 1;

  std::printf("end-of-command sync on a store of 1000 tapes and customers, median of %d, microseconds:\n", kRuns);
  std::printf("  %-32s %14s %14s %8s\n", "", "written files", "every file", "ratio");
  for (size_t c = 0; c < std::size(kCommands); ++c) {
    const double ours = median(samples[c].ours), every_file = median(samples[c].every_file);
    std::printf("  %-32s %14.1f %14.1f %8.1f\n", kCommands[c].what, ours, every_file, every_file / ours);
  }
  return 0;
}
