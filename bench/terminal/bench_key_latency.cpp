// Key to screen through a pseudo-terminal for the keys a clerk presses most: V at the
// main menu (a window opens), a letter typed into a field and Backspace, each against
// a program that only answers a key with two bytes (the floor of any program on a
// pty), key by key in turn in the same run so that both meet the same machine; and
// ESC, which waits out the escape delay (25 ms) to know it starts no longer key. A
// key's time runs from its write into the terminal until the last byte of the
// screen update it causes has been read. Goals: p99 within 1.5 times the
// baseline's p99; ESC's p99 within the escape delay and 2 ms.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/terminal/store_on_pty.h"

namespace {

constexpr double kMostOverBaseline = 1.5;
constexpr double kEscapeDelayMs = 25;
constexpr double kMostOverEscapeDelayMs = 2;
constexpr int kWindowRounds = 400;  // each waits out the escape delay once
constexpr int kFieldRounds = 500;
constexpr int kQuietMs = 60;  // for learning what an update sends
constexpr int kAfterMs = 2;   // anything more after a measured update is no part of it

struct Samples {
  std::vector<double> us;
  int different = 0;  // updates whose bytes were not the ones learnt
};

// What one key's update sends, learnt the slow way.
size_t learn_update(PtyProgram& p, const char* keys) {
  p.settle(kQuietMs);
  size_t before = p.output().size();
  p.send(keys);
  p.settle(kQuietMs);
  return p.output().size() - before;
}

// One key: the time until `update_bytes` more have arrived, in microseconds.
void time_key(PtyProgram& p, const char* keys, size_t update_bytes, Samples& into) {
  size_t until = p.output().size() + update_bytes;
  auto sent = p.send(keys);
  auto arrived = p.read_until_total(until, 2000);
  p.settle(kAfterMs);
  if (!arrived || p.output().size() != until) {
    ++into.different;
    p.settle(kQuietMs);
    return;
  }
  into.us.push_back(std::chrono::duration<double, std::micro>(*arrived - sent).count());
}

// Two keys that undo each other, each learnt and then timed `rounds` times, every
// one followed by a key to the baseline.
struct KeyPair {
  const char* first;
  const char* second;
  size_t first_bytes = 0, second_bytes = 0;
  Samples first_times = {}, second_times = {}, baseline_times = {};
};

void time_pair(PtyProgram& zam, PtyProgram& baseline, size_t answer, int rounds, KeyPair& keys) {
  for (int warm = 0; warm < 3; ++warm) {
    keys.first_bytes = learn_update(zam, keys.first);
    keys.second_bytes = learn_update(zam, keys.second);
  }
  for (int round = 0; round < rounds; ++round) {
    time_key(zam, keys.first, keys.first_bytes, keys.first_times);
    time_key(baseline, "x", answer, keys.baseline_times);
    time_key(zam, keys.second, keys.second_bytes, keys.second_times);
    time_key(baseline, "x", answer, keys.baseline_times);
  }
}

void report(const char* key, const Samples& zam, const Samples& baseline, bool& all_met) {
  double p99 = percentile(zam.us, 0.99), floor99 = percentile(baseline.us, 0.99);
  double ratio = floor99 > 0 ? p99 / floor99 : 0;
  bool met = ratio <= kMostOverBaseline && zam.different == 0;
  all_met = all_met && met;
  std::printf("  %-10s %8.1f %8.1f %8.1f   %8.1f %8.1f   %6.2f  <= %.1f: %s", key, percentile(zam.us, 0.5),
              percentile(zam.us, 0.9), p99, percentile(baseline.us, 0.5), floor99, ratio, kMostOverBaseline,
              met ? "met" : "MISSED");
  if (zam.different > 0) std::printf(" (%d updates not as learnt)", zam.different);
  std::printf("\n");
}

}  // namespace

int main() {
  try {
    BenchStoreFolder store;
    PtyProgram zam(store_on_pty(store.path(), false));
    PtyProgram answering(baseline_on_pty("baseline_key_answer", store.path()));
    if (!zam.read_until_shown(kTitleShows)) throw std::runtime_error("the title did not show");
    zam.settle(kQuietMs);
    zam.send(" ");
    if (!zam.read_until_shown(kMainMenuShows)) throw std::runtime_error("the main menu did not show");
    const size_t answer = learn_update(answering, "x");

    KeyPair window{"v", "\033"};
    time_pair(zam, answering, answer, kWindowRounds, window);
    learn_update(zam, "v");
    learn_update(zam, "a");
    KeyPair field{"H", "\x7f"};
    time_pair(zam, answering, answer, kFieldRounds, field);

    std::printf("key to screen through a pty, microseconds: %s against a program answering with %zu bytes\n",
                store_program("zam").c_str(), answer);
    std::printf("  %-10s %8s %8s %8s   %8s %8s   %6s\n", "key", "p50", "p90", "p99", "floor p50", "p99",
                "p99 x");
    bool all_met = true;
    report("V", window.first_times, window.baseline_times, all_met);
    report("letter", field.first_times, field.baseline_times, all_met);
    report("Backspace", field.second_times, field.baseline_times, all_met);
    const Samples& escape = window.second_times;
    double esc99 = percentile(escape.us, 0.99) / 1000;
    bool esc_met = esc99 <= kEscapeDelayMs + kMostOverEscapeDelayMs && escape.different == 0;
    all_met = all_met && esc_met;
    std::printf("  ESC        p50 %.2f ms, p99 %.2f ms: <= %.0f + %.0f ms: %s\n", percentile(escape.us, 0.5) / 1000,
                esc99, kEscapeDelayMs, kMostOverEscapeDelayMs, esc_met ? "met" : "MISSED");
    std::printf("  (%zu, %zu, %zu and %zu bytes an update for V, ESC, a letter and Backspace; %d and %d rounds)\n",
                window.first_bytes, window.second_bytes, field.first_bytes, field.second_bytes, kWindowRounds,
                kFieldRounds);
    std::printf("key latency: %s\n", all_met ? "every goal met" : "GOALS MISSED (see above)");
  } catch (const std::exception& e) {
    std::printf("key latency: not measured: %s\n", e.what());
  }
  return 0;
}
