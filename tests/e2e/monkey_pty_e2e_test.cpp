// The monkey's keys through a real terminal: the store program (and the repair
// program, when its key comes up) takes a few seconds of random keys as a terminal
// sends them, never crashes, comes back to its menus on ESC and exits cleanly.
// MONKEY_SEED chooses the keys; under the sanitizers this runs the sanitized binaries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "tests/e2e/terminal_session.h"
#include "tests/monkey/monkey.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kTypingTime = std::chrono::seconds(3);
constexpr int kKeyGapMs = 3;
// Keys typed ahead of the program at most: a notice shown for a second holds up the
// keys behind it, which a long backlog would turn into minutes.
constexpr int kMostTypedAhead = 48;
constexpr auto kCatchUpTime = std::chrono::seconds(20);
// Past the terminal's escape delay, so that a typed ESC is a key of its own.
constexpr int kAfterEscMs = 60;
constexpr int kMostEscapes = 40;

// The bytes a terminal sends for a key of the monkey.
std::string terminal_bytes(int k) {
  if ((k & kExtendedKey) == 0) return std::string(1, static_cast<char>(k));
  switch (k & 0xFF) {
    case key::kUp: return "\033[A";
    case key::kDown: return "\033[B";
    case key::kRight: return "\033[C";
    case key::kLeft: return "\033[D";
    case key::kHome: return "\033[H";
    case key::kEnd: return "\033[F";
    case key::kIns: return "\033[2~";
    case key::kDel: return "\033[3~";
    case key::kPgUp: return "\033[5~";
    case key::kPgDn: return "\033[6~";
    default: break;
  }
  const char* const function_keys[] = {"\033OP",    "\033OQ",    "\033OR",    "\033OS",    "\033[15~",
                                        "\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~"};
  int f = (k & 0xFF) - key::kF1;
  return f >= 0 && f < 10 ? function_keys[f] : "";
}

class MonkeyThroughTheTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-monkey-e2e");
    ASSERT_FALSE(dir.empty());
    write_monkey_store(dir, store, 1);
  }
  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  void start() {
    session = std::make_unique<TerminalSession>(
        fs::path(ZAM_BINARY_DIR) / "zam", dir,
        std::vector<std::string>{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZAM_INITIAL_PASSWORD=" + store.password,
                                 "ZAM_SOUND=off", "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        true);
    ++starts;
  }

  // A program that ended must have ended cleanly, with nothing from a sanitizer.
  void expect_clean_end() {
    int status = session->wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << " after " << keys_sent << " keys; the screen:\n" << session->screen_text();
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
      EXPECT_EQ(session->output().find(report), std::string::npos) << report;
  }

  // Reads what the program draws until it has read all but `most` of the bytes sent,
  // or until `until`.
  void wait_for_program(int most, std::chrono::steady_clock::time_point until) {
    while (session->unread_input() > most && std::chrono::steady_clock::now() < until) session->pump_for(5);
  }

  // The repair program's menu, with its EXIT entry chosen: the marked entry ("<" in
  // column 3 of rows 3 to 9) moved down to the last row.
  void leave_repair_program() {
    int marked = 3;
    while (marked < 9 && session->text_at(3, marked, 1) != "<") ++marked;
    for (; marked < 9; ++marked) session->send("\033[B");
    session->send("\r");
  }

  MonkeyStore store;
  fs::path dir;
  std::unique_ptr<TerminalSession> session;
  int starts = 0;
  size_t keys_sent = 0;
};

TEST_F(MonkeyThroughTheTerminal, RandomKeysThenEscBackToTheMenusAndExit) {
  const char* seed_text = std::getenv("MONKEY_SEED");
  const uint32_t seed = seed_text != nullptr && *seed_text != '\0' ? static_cast<uint32_t>(std::stoul(seed_text)) : 1;
  const KeySequence keys = random_keys(MonkeyProgram::store, seed, 100000, store);
  std::printf("monkey through the terminal: seed %u\n", seed);

  start();
  const auto stop = std::chrono::steady_clock::now() + kTypingTime;
  for (size_t i = 0; i < keys.size() && std::chrono::steady_clock::now() < stop; ++i) {
    if (session->has_ended()) {
      // ESC and Y at the main menu: a clean end, and the program starts again.
      expect_clean_end();
      if (HasFailure()) return;
      start();
    }
    std::string bytes;
    for (int k : keys[i].keys) bytes += terminal_bytes(k);
    if (bytes.empty()) continue;
    wait_for_program(kMostTypedAhead, stop);
    session->send(bytes);
    keys_sent += keys[i].keys.size();
    session->pump_for(bytes == "\033" ? kAfterEscMs : kKeyGapMs);
  }

  // ESC until the main menu asks whether to exit; the repair program is left by its
  // menu's EXIT, since ESC there only shows the menu again.
  bool asked = false;
  for (int i = 0; i < kMostEscapes && !asked; ++i) {
    wait_for_program(0, std::chrono::steady_clock::now() + kCatchUpTime);
    session->settle();
    if (session->has_ended()) {
      expect_clean_end();
      if (HasFailure()) return;
      start();
      ASSERT_TRUE(session->wait_for_text("Depress any Key to Continue"));
      session->send(" ");
      continue;
    }
    const std::string screen = session->screen_text();
    asked = screen.find("Do You Want to EXIT from PROGRAM ? (Y/N)") != std::string::npos;
    if (asked) break;
    if (screen.find(" MERIDOC ") != std::string::npos && screen.find("Fixing Menu") != std::string::npos)
      leave_repair_program();
    else
      session->send("\033");
    session->pump_for(kAfterEscMs);
  }
  ASSERT_TRUE(asked) << "ESC did not lead back to the main menu after " << keys_sent << " keys; the screen:\n"
                     << session->screen_text();
  session->send("y");
  expect_clean_end();
  std::printf("  %zu keys, %d starts\n", keys_sent, starts);
}

}  // namespace
