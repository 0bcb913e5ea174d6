// The repair program's rental rebuild (fix_all) and compaction (edit_rental) on busy
// stores of 1k, 8k and 65k tapes and customers, headless, each against one
// sequential read and durable write of the files it replaces, measured in the same
// run; beside them the direct record-by-record algorithm, where it finishes in time
// (its rebuild grows with the square of the store: about three minutes at 65k).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/store_generator.h"
#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/rental_rebuild.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "tests/support/rental_rebuild_reference.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;
constexpr int32_t kStoreNow = 1767225600;
// The direct algorithm is run at a size only when its time at the size before, grown
// with the square of the store, promises to end within this.
constexpr double kReferenceBudgetMs = 30000;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The store as generated, copied afresh into the working folder before each run.
void restore_store(const fs::path& store, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (const char* name : {"tapes", "star", "cust", "rental"}) fs::copy_file(store / name, work / name);
}

// What the command cannot do faster: read each file whole and write it whole into a
// new file made durable, as a file replaced whole is.
bool read_and_write(const std::vector<const char*>& names) {
  std::vector<char> bytes;
  for (const char* name : names) {
    std::FILE* in = std::fopen(name, "rb");
    if (in == nullptr) return false;
    bytes.resize(static_cast<size_t>(fs::file_size(name)));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    std::fclose(in);
    const std::string copy = std::string(name) + ".copy";
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    if (out == nullptr) return false;
    bool written = read && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
                   ::fsync(::fileno(out)) == 0;
    if (std::fclose(out) != 0) written = false;
    fs::remove(copy);
    if (!written) return false;
  }
  return true;
}

// Runs one repair headless: the rebuild's three questions answered with Enter. A
// message window would wait for a key the script does not have, and ends the run.
bool run_repair(void (*command)(), const char* script) {
  HeadlessBackend backend(kStoreNow);
  backend.record_frames = false;
  backend.type(script);
  set_backend(&backend);
  console_reset();
  window_stack_reset();
  bool ended = true;
  try {
    command();
  } catch (const KeyScriptExhausted&) {
    ended = false;
  }
  close_all_files();
  window_stack_reset();
  set_backend(nullptr);
  return ended && backend.keys_left() == 0;
}

struct Timing {
  double ms = 0;
  double baseline_ms = 0;
};

// The median of kRuns runs of `command` on a fresh copy of the store, each with the
// baseline measured right before it.
bool measure(const fs::path& store, const fs::path& work, const std::function<bool()>& prepare,
             const std::function<bool()>& command, const std::vector<const char*>& files, Timing& timing) {
  std::vector<double> runs, baselines;
  for (int run = 0; run < kRuns; ++run) {
    restore_store(store, work);
    fs::current_path(work);
    if (!prepare()) return false;
    auto start = std::chrono::steady_clock::now();
    if (!read_and_write(files)) return false;
    baselines.push_back(milliseconds_since(start));
    start = std::chrono::steady_clock::now();
    if (!command()) return false;
    runs.push_back(milliseconds_since(start));
  }
  timing.ms = median(runs);
  timing.baseline_ms = median(baselines);
  return true;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zam-bench-repair-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  program = &repair_variant;

  auto rebuild = [] { return run_repair(fix_all, "\r\r\r"); };
  auto compaction = [] { return run_repair(edit_rental, ""); };
  auto nothing = [] { return true; };
  auto reference_rebuild = [] {
    auto count = [](const char* name, size_t size) { return static_cast<uint16_t>(fs::file_size(name) / size); };
    return reference_fix_all(count("tapes", sizeof(VIDEO_STRUCT)), count("cust", sizeof(CUST_STRUCT))).messages.empty();
  };
  auto reference_compaction = [] { return reference_edit_rental().messages.empty(); };

  std::printf("%8s  %-11s %10s %10s %6s %12s\n", "records", "repair", "ms", "baseline", "ratio", "direct ms");
  int status = 0;
  double reference_ms[2] = {0, 0};
  uint16_t previous = 0;
  for (uint16_t records : {uint16_t{1000}, uint16_t{8000}, uint16_t{65534}}) {
    const fs::path store = dir / ("store-" + std::to_string(records));
    GeneratedStore shape;
    shape.tapes = records;
    shape.customers = records;
    shape.now = kStoreNow;
    shape.long_chains = static_cast<uint16_t>(records / 200);
    generate_store(store, shape);
    const fs::path work = dir / "work";

    struct Step {
      const char* name;
      std::function<bool()> prepare, command, reference;
      std::vector<const char*> files;
    };
    // The compaction is measured on the file the rebuild leaves, as FIX EVERYTHING runs it.
    const Step steps[] = {
        {"fix_all", nothing, rebuild, reference_rebuild, {"tapes", "cust", "rental"}},
        {"edit_rental", rebuild, compaction, reference_compaction, {"cust", "rental"}},
    };
    for (int s = 0; s < 2; ++s) {
      const Step& step = steps[s];
      Timing timing;
      if (!measure(store, work, step.prepare, step.command, step.files, timing)) {
        std::fprintf(stderr, "%s failed on the store of %u records\n", step.name, records);
        status = 1;
        continue;
      }
      std::string direct = "-";
      const double growth = previous == 0 ? 1 : static_cast<double>(records) / previous;
      const double estimate = reference_ms[s] * growth * growth;
      if (previous == 0 || estimate < kReferenceBudgetMs) {
        restore_store(store, work);
        fs::current_path(work);
        if (step.prepare()) {
          auto start = std::chrono::steady_clock::now();
          if (step.reference()) {
            reference_ms[s] = milliseconds_since(start);
            direct = std::to_string(static_cast<long>(reference_ms[s] + 0.5));
          }
        }
      } else {
        direct = "not run (about " + std::to_string(static_cast<long>(estimate / 1000)) + " s)";
        reference_ms[s] = estimate;
      }
      std::printf("%8u  %-11s %10.2f %10.2f %6.2f %12s\n", records, step.name, timing.ms, timing.baseline_ms,
                  timing.ms / timing.baseline_ms, direct.c_str());
    }
    previous = records;
  }

  fs::current_path("/");
  fs::remove_all(dir);
  return status;
}
