/*
 * Reads local calendar fields as if they were UTC, which gives local seconds that broken_down
 * turns back without a time zone.
 */
#include "platform/clock.h"

#include "platform/backend.h"

int32_t local_seconds(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int32_t>(timegm(&local));
}

int32_t now_seconds() { return local_seconds(backend().now()); }

std::tm broken_down(int32_t local) {
  std::time_t t = local;
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

void delay(int ms) { backend().wait_ms(ms); }
