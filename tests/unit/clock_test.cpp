// The clock: local date and time as seconds in which every local day is 86400
// seconds long, in zones east and west of Greenwich and across daylight-saving
// changes, and the days-out rule that counts whole days only.
#include "platform/clock.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

TEST(DaysOut, CountsWholeDaysOnlyAndTruncatesTowardZero) {
  constexpr int32_t rented = 1767225600;  // 2026-01-01 00:00
  const struct {
    int64_t later;  // now - rented
    int32_t days;
  } cases[] = {
      {0, 0},
      {1, 0},
      {kSecondsPerDay - 1, 0},
      {kSecondsPerDay, 1},
      {kSecondsPerDay + 1, 1},
      {7 * kSecondsPerDay - 1, 6},
      {7 * kSecondsPerDay, 7},
      {7 * kSecondsPerDay + 1, 7},
      // A rental dated after now (a clock set back): toward zero, not down.
      {-1, 0},
      {-(kSecondsPerDay - 1), 0},
      {-kSecondsPerDay, -1},
      {-(kSecondsPerDay + 1), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("now - rented = " + std::to_string(c.later));
    EXPECT_EQ(days_out(static_cast<int32_t>(rented + c.later), rented), c.days);
  }
  // Dates from a damaged record are counted without overflowing.
  EXPECT_EQ(days_out(INT32_MAX, INT32_MIN), 49710);
  EXPECT_EQ(days_out(INT32_MIN, INT32_MAX), -49710);
}

// Sets the time zone for one test and puts the previous one back afterwards.
class InTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  static void use_zone(const std::string& zone) {
    // Without the zone's file the C library quietly uses UTC: the tests would test nothing.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/" + zone)) << zone << ": is tzdata installed?";
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The system clock's reading at a moment given in UTC.
std::time_t utc(int year, int month, int day, int hour, int minute, int second = 0) {
  return local_date(year, month, day, hour, minute, second);
}

// The date and time that local seconds stand for, as the programs show them.
std::string wall_clock(int32_t local) {
  std::tm t = broken_down(local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return text;
}

TEST_F(InTimeZone, LocalSecondsReadAsTheLocalDateAndTime) {
  const struct {
    const char* zone;
    std::time_t moment;
    const char* local;
  } cases[] = {
      // West of Greenwich, in winter and in summer time; the date a day behind UTC's.
      {"America/New_York", utc(2026, 1, 15, 2, 0), "2026-01-14 21:00:00"},
      {"America/New_York", utc(2026, 7, 4, 16, 30), "2026-07-04 12:30:00"},
      {"America/New_York", utc(2026, 1, 1, 4, 59, 59), "2025-12-31 23:59:59"},
      // East, by five and a half hours; the date a day ahead of UTC's.
      {"Asia/Kolkata", utc(2026, 1, 15, 2, 0), "2026-01-15 07:30:00"},
      {"Asia/Kolkata", utc(2026, 1, 15, 20, 0), "2026-01-16 01:30:00"},
      {"Asia/Kolkata", utc(2026, 2, 28, 18, 30), "2026-03-01 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.local);
    ASSERT_NO_FATAL_FAILURE(use_zone(c.zone));
    int32_t local = local_seconds(c.moment);
    EXPECT_EQ(wall_clock(local), c.local);
    // Local midnight falls on a multiple of a day.
    std::tm t = broken_down(local);
    EXPECT_EQ(local % kSecondsPerDay, t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
  }
}

// On the days the clocks change a local day lasts 23 or 25 hours; counted in local
// seconds it is 86400 like any other, so a tape out from one evening to the next
// is out one day.
TEST_F(InTimeZone, DaysAcrossADaylightSavingChangeAreWholeLocalDays) {
  ASSERT_NO_FATAL_FAILURE(use_zone("Europe/Berlin"));

  // Spring, Sunday 29 March 2026: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
  const int32_t midnight_28 = local_seconds(utc(2026, 3, 27, 23, 0));
  const int32_t midnight_29 = local_seconds(utc(2026, 3, 28, 23, 0));
  const int32_t midnight_30 = local_seconds(utc(2026, 3, 29, 22, 0));
  EXPECT_EQ(wall_clock(midnight_28), "2026-03-28 00:00:00");
  EXPECT_EQ(wall_clock(midnight_29), "2026-03-29 00:00:00");
  EXPECT_EQ(wall_clock(midnight_30), "2026-03-30 00:00:00");
  EXPECT_EQ(midnight_29 - midnight_28, kSecondsPerDay) << "the day before the change";
  EXPECT_EQ(midnight_30 - midnight_29, kSecondsPerDay) << "the day of the change, 23 hours long";
  EXPECT_EQ(wall_clock(local_seconds(utc(2026, 3, 29, 0, 59, 59))), "2026-03-29 01:59:59");
  EXPECT_EQ(wall_clock(local_seconds(utc(2026, 3, 29, 1, 0, 0))), "2026-03-29 03:00:00");

  const struct {
    const char* what;
    std::time_t rented, returned;
    int32_t days;
  } rentals[] = {
      // 18:00 CET on the 28th to 18:00 CEST on the 29th: 23 hours, one local day.
      {"spring, to the same hour", utc(2026, 3, 28, 17, 0), utc(2026, 3, 29, 16, 0), 1},
      {"spring, a second short", utc(2026, 3, 28, 17, 0), utc(2026, 3, 29, 15, 59, 59), 0},
      // Autumn, Sunday 25 October 2026: 03:00 CEST becomes 02:00 CET at 01:00 UTC.
      {"autumn, to the same hour", utc(2026, 10, 24, 16, 0), utc(2026, 10, 25, 17, 0), 1},
      {"autumn, a second short", utc(2026, 10, 24, 16, 0), utc(2026, 10, 25, 16, 59, 59), 0},
  };
  for (const auto& r : rentals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(days_out(local_seconds(r.returned), local_seconds(r.rented)), r.days);
  }
  EXPECT_EQ(wall_clock(local_seconds(utc(2026, 10, 24, 16, 0))), "2026-10-24 18:00:00");
  EXPECT_EQ(wall_clock(local_seconds(utc(2026, 10, 25, 17, 0))), "2026-10-25 18:00:00");
}

}  // namespace
