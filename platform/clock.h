// Time as the programs see it: local date and time counted as seconds since 1970,
// so that every local calendar day is exactly 86400 seconds.
#pragma once

#include <cstdint>
#include <ctime>

int32_t now_seconds();
// Local time `t` (from the system clock) as local seconds since 1970.
int32_t local_seconds(std::time_t t);
// The calendar date and time of local seconds.
std::tm broken_down(int32_t local);
// Pauses; keys typed meanwhile are kept.
void delay(int ms);
