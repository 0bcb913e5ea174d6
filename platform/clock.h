// Time as the programs see it: local date and time counted as seconds since 1970,
// so that every local calendar day is exactly 86400 seconds.
#pragma once

#include <cstdint>
#include <ctime>

constexpr int32_t kSecondsPerDay = 86400;

int32_t now_seconds();
// Whole days from `since` to `now`, truncated toward zero: a day is out only when
// 24 hours have passed, and a time in the future counts as 0 or fewer days.
constexpr int32_t days_out(int32_t now, int32_t since) {
  return static_cast<int32_t>((static_cast<int64_t>(now) - since) / kSecondsPerDay);
}
// Local time `t` (from the system clock) as local seconds since 1970.
int32_t local_seconds(std::time_t t);
// The calendar date and time of local seconds.
std::tm broken_down(int32_t local);
// Pauses; keys typed meanwhile are kept.
void delay(int ms);
