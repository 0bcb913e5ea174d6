// What the terminal benchmarks share: the programs they run (the build's own, or
// those in the folder ZAM_BENCH_PROGRAMS names, to compare another build), the store
// program on a small made-up store in a fresh folder, and the figures they report.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/terminal/pty_program.h"

// A program of this build's (or of ZAM_BENCH_PROGRAMS's folder).
std::filesystem::path store_program(const char* name);
// A baseline program of the benchmarks.
std::filesystem::path baseline_program(const char* name);

// A small store in a fresh folder, removed with it.
class BenchStoreFolder {
 public:
  BenchStoreFolder();
  ~BenchStoreFolder();
  BenchStoreFolder(const BenchStoreFolder&) = delete;
  BenchStoreFolder& operator=(const BenchStoreFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The store program in `dir` on a UTF-8 xterm-256color terminal of 80 x 25.
PtySetup store_on_pty(const std::filesystem::path& dir, bool record_writes);
// A baseline program there, in the same terminal and locale.
PtySetup baseline_on_pty(const char* name, const std::filesystem::path& dir);

// Texts the store program shows on its way in.
constexpr std::u32string_view kTitleShows = U"Depress any Key to Continue";
constexpr std::u32string_view kMainMenuShows = U"Select Desired Function";

// The value below which `share` (0 to 1) of the samples lie, in the samples' unit.
double percentile(std::vector<double> samples, double share);
