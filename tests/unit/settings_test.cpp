// The palette setting: the VGA colours unless the terminal's own are asked for; any
// other value is refused with what would be right (the programs' line for it is
// checked on the terminal, in the end-to-end tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/settings.h"

namespace {

TEST(PaletteSetting, VgaUnlessTheTerminalsOwnAreAskedForAndAnythingElseIsRefused) {
  const struct {
    const char* value;  // nullptr: not set
    bool vga;
    const char* problem;  // nullptr: accepted
  } cases[] = {
      {nullptr, true, nullptr},
      {"", true, nullptr},
      {"vga", true, nullptr},
      {"terminal", false, nullptr},
      {"VGA", true, "ZAM_PALETTE must be vga or terminal, not \"VGA\""},
      {"off", true, "ZAM_PALETTE must be vga or terminal, not \"off\""},
      {"terminal ", true, "ZAM_PALETTE must be vga or terminal, not \"terminal \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "not set");
    if (c.value)
      setenv("ZAM_PALETTE", c.value, 1);
    else
      unsetenv("ZAM_PALETTE");
    load_settings();
    if (c.problem == nullptr) {
      EXPECT_EQ(settings().vga_palette, c.vga);
      EXPECT_TRUE(settings().problems.empty()) << settings().problems.front();
      continue;
    }
    ASSERT_EQ(settings().problems.size(), 1u);
    EXPECT_EQ(settings().problems[0], c.problem);
  }
  unsetenv("ZAM_PALETTE");
  load_settings();
}

}  // namespace
