// Checks on the message window shared by the tests of the foundation.
#pragma once

#include <string>

#include "platform/headless.h"

// Whether any recorded frame showed the message window of exactly `message`: the
// text on the window's first row, and the window's right edge where the message's
// length puts it (so a stray blank at either end shows too).
inline bool message_window_was_shown(const HeadlessBackend& keys, const std::string& message) {
  constexpr int kTextX = 7, kTextY = 11, kTopY = 10;
  constexpr unsigned char kTopRight = 191;
  const int corner_x = static_cast<int>(message.size()) + 9;
  if (corner_x > kScreenCols) return false;
  for (const Frame& f : keys.frames) {
    if (f.cells[kTopY - 1][corner_x - 1].ch != kTopRight) continue;
    bool same = true;
    for (size_t i = 0; i < message.size() && same; ++i)
      same = f.cells[kTextY - 1][kTextX - 1 + static_cast<int>(i)].ch == static_cast<unsigned char>(message[i]);
    if (same) return true;
  }
  return false;
}
