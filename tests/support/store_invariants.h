// What must hold between "tapes", "cust" and "rental" after every command of the
// counter, checked on the files as they are on disk.
#pragma once

#include <string>
#include <vector>

// Each broken rule, in words; empty when the store is sound:
// - every tape with status "2" or "3" names an active customer whose chain holds it
//   exactly once;
// - every number in a chain is a tape rented to that chain's customer;
// - a customer's `current_tapes` equals the tapes in the chain, which ends, never
//   loops, and whose every link carries the customer's number;
// - a rental record in no chain is free: its `cust_number` is 0.
// The chain of a customer with no tapes out is not followed: it means nothing.
std::vector<std::string> store_invariant_violations();

// For tests: passes when the store is sound, else lists what is broken.
#define EXPECT_STORE_SOUND()                                         \
  do {                                                               \
    std::vector<std::string> broken_ = store_invariant_violations(); \
    std::string all_;                                                \
    for (const std::string& b_ : broken_) all_ += "\n  " + b_;       \
    EXPECT_TRUE(broken_.empty()) << "the store is not sound:" << all_; \
  } while (0)
