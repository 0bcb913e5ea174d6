#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "store/rental_history.h"

namespace {

// Slots 0 to n-1 hold tapes 1 to n; the rest are empty.
HIST_STRUCT filled(int n) {
  HIST_STRUCT h{};
  for (int i = 0; i < n; ++i) h.tape_num[i] = static_cast<uint16_t>(i + 1);
  return h;
}

// A ring that has wrapped: every slot holds a tape except `empty_slot`.
HIST_STRUCT wrapped(int empty_slot) {
  HIST_STRUCT h{};
  for (int i = 0; i < kHistSlots; ++i) h.tape_num[i] = static_cast<uint16_t>(1000 + i);
  h.tape_num[empty_slot] = 0;
  return h;
}

std::vector<uint16_t> slots(const HIST_STRUCT& h) {
  std::vector<uint16_t> v;
  for (int i = 0; i < kHistSlots; ++i) v.push_back(h.tape_num[i]);
  return v;
}

struct RingCase {
  const char* name;
  HIST_STRUCT before;
  uint16_t tape;
  std::vector<std::pair<int, uint16_t>> changed;  // slot, value after; every other slot unchanged
};

HIST_STRUCT after_121_rentals() {
  HIST_STRUCT h = filled(120);
  h.tape_num[0] = 121;
  h.tape_num[1] = 0;
  return h;
}

TEST(HistoryRing, AppendFollowsTheRingRule) {
  const RingCase cases[] = {
      {"first tape of a new customer", filled(0), 7, {{0, 7}}},
      {"next empty slot, the one after stays empty", filled(5), 9, {{5, 9}}},
      {"the 120th rental fills the last slot", filled(119), 120, {{119, 120}}},
      {"the 121st goes to slot 0 and empties slot 1", filled(120), 121, {{0, 121}, {1, 0}}},
      {"the 122nd goes to slot 1 and empties slot 2", after_121_rentals(), 122, {{1, 122}, {2, 0}}},
      {"wrapped: the gap is filled and the oldest dropped", wrapped(50), 5, {{50, 5}, {51, 0}}},
      {"wrapped: newest in slot 118 empties slot 119", wrapped(118), 5, {{118, 5}, {119, 0}}},
      {"wrapped: filling slot 119 drops nothing", wrapped(119), 5, {{119, 5}}},
      {"the same tape twice is kept twice", filled(1), 1, {{1, 1}}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    HIST_STRUCT expected = c.before;
    for (auto [slot, value] : c.changed) expected.tape_num[slot] = value;
    HIST_STRUCT h = c.before;
    append_to_ring(&h, c.tape);
    EXPECT_EQ(slots(h), slots(expected));
  }
}

// Over many laps the ring keeps the newest entries: one empty slot right after the
// newest, except just after slot 119 was filled, and the 119 before it in order.
TEST(HistoryRing, ManyLapsKeepTheNewestEntriesBehindOneGap) {
  HIST_STRUCT h{};
  for (int rental = 1; rental <= 500; ++rental) {
    append_to_ring(&h, static_cast<uint16_t>(rental));
    SCOPED_TRACE(rental);
    int zeros = 0, newest = -1;
    for (int i = 0; i < kHistSlots; ++i) {
      if (h.tape_num[i] == 0) ++zeros;
      if (h.tape_num[i] == rental) newest = i;
    }
    ASSERT_GE(newest, 0);
    if (rental < kHistSlots) {
      ASSERT_EQ(zeros, kHistSlots - rental);
      continue;
    }
    bool full = newest == kHistSlots - 1;
    ASSERT_EQ(zeros, full ? 0 : 1);
    if (!full) {
      ASSERT_EQ(h.tape_num[newest + 1], 0);
    }
    // Walking back from the newest, each slot holds the rental before.
    int kept = full ? kHistSlots : kHistSlots - 1;
    for (int back = 0; back < kept; ++back) {
      int slot = ((newest - back) % kHistSlots + kHistSlots) % kHistSlots;
      ASSERT_EQ(h.tape_num[slot], rental - back);
    }
  }
}

}  // namespace
