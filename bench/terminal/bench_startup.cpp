// Start-up through a pseudo-terminal: from starting the store program until its title
// is drawn, and on to the main menu after a key, against a minimal curses program
// that shows a line, waits for a key and shows another, started the same way, in
// turn in the same run. The same minimal program once more, loading the shared
// libraries the store program loads (libcups and its own), tells what loading them
// costs. Goal: the store program within 1.5 times the minimal program.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "bench/terminal/store_on_pty.h"

namespace {

constexpr double kMostOverBaseline = 1.5;
constexpr int kRuns = 25;

struct StartTimes {
  PtySetup setup;
  std::vector<double> first_ms, second_ms;  // to the first screen, to the second after a key
};

void start_once(StartTimes& times) {
  auto started = BenchClock::now();
  PtyProgram p(times.setup);
  const std::string name = times.setup.program.filename().string();
  if (!p.read_until_shown(kTitleShows)) throw std::runtime_error(name + " showed no first screen");
  auto first = BenchClock::now();
  p.send(" ");
  if (!p.read_until_shown(kMainMenuShows)) throw std::runtime_error(name + " showed no second screen");
  auto second = BenchClock::now();
  times.first_ms.push_back(std::chrono::duration<double, std::milli>(first - started).count());
  times.second_ms.push_back(std::chrono::duration<double, std::milli>(second - started).count());
}

double median(const std::vector<double>& ms) { return percentile(ms, 0.5); }

}  // namespace

int main() {
  try {
    BenchStoreFolder store;
    StartTimes zam{store_on_pty(store.path(), false), {}, {}};
    StartTimes minimal{baseline_on_pty("baseline_curses_start", store.path()), {}, {}};
    StartTimes linked{baseline_on_pty("baseline_curses_start_linked", store.path()), {}, {}};
    for (int run = 0; run < kRuns; ++run)
      for (StartTimes* times : {&zam, &minimal, &linked}) start_once(*times);

    std::printf("start-up through a pty, milliseconds, median and p90 of %d runs each: %s\n", kRuns,
                zam.setup.program.c_str());
    std::printf("  %-46s %14s %14s\n", "", "to the title", "to the menu");
    for (const StartTimes* times : {&zam, &minimal, &linked})
      std::printf("  %-46s %6.2f %6.2f  %6.2f %6.2f\n", times->setup.program.filename().c_str(),
                  median(times->first_ms), percentile(times->first_ms, 0.9), median(times->second_ms),
                  percentile(times->second_ms, 0.9));
    double over_minimal = median(zam.second_ms) / median(minimal.second_ms);
    double over_linked = median(zam.second_ms) / median(linked.second_ms);
    bool met = over_minimal <= kMostOverBaseline;
    std::printf("  to the main menu: %.2f x the minimal curses program, <= %.1f: %s\n", over_minimal,
                kMostOverBaseline, met ? "met" : "MISSED");
    std::printf("  (%.2f x the minimal program loading the same shared libraries)\n", over_linked);
    std::printf("start-up: %s\n", met ? "every goal met" : "GOALS MISSED (see above)");
  } catch (const std::exception& e) {
    std::printf("start-up: not measured: %s\n", e.what());
  }
  return 0;
}
