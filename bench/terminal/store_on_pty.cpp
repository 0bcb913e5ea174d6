/*
 * Prepares what a terminal benchmark runs and sums up what it measured. A BenchStoreFolder makes
 * and fills a fresh folder, and the setup functions pair a program with such a folder and one
 * common locale. The folder must outlive any program run in it, since its destructor deletes
 * everything inside.
 */
#include "bench/terminal/store_on_pty.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "bench/store_generator.h"

namespace fs = std::filesystem;

fs::path store_program(const char* name) {
  const char* other = std::getenv("ZAM_BENCH_PROGRAMS");
  return fs::path(other != nullptr && *other != '\0' ? other : ZAM_PROGRAM_DIR) / name;
}

fs::path baseline_program(const char* name) { return fs::path(ZAM_BASELINE_DIR) / name; }

BenchStoreFolder::BenchStoreFolder() {
  std::string pattern = (fs::temp_directory_path() / "zam-bench-terminal-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so the path is taken from the pattern
  // only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the store");
  path_ = pattern;
  GeneratedStore store;
  store.tapes = 200;
  store.customers = 200;
  generate_store(path_, store);
}

BenchStoreFolder::~BenchStoreFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

std::vector<std::string> plain_environment() {
  return {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

}  // namespace

PtySetup store_on_pty(const fs::path& dir, bool record_writes) {
  PtySetup setup;
  setup.program = store_program("zam");
  setup.dir = dir;
  setup.environment = plain_environment();
  for (const char* e : {"ZAM_SOUND=off", "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"})
    setup.environment.emplace_back(e);
  setup.record_writes = record_writes;
  return setup;
}

PtySetup baseline_on_pty(const char* name, const fs::path& dir) {
  PtySetup setup;
  setup.program = baseline_program(name);
  setup.dir = dir;
  setup.environment = plain_environment();
  return setup;
}

double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Nearest rank, counted from 1: with 10 samples and a share of 0.95, 9.5 rounds up to 10, the
  // largest. The clamp turns a share of 0 into rank 1, the smallest.
  size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(samples.size())));
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}
