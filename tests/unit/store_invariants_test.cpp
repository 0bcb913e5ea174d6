// The store invariant checker against small stores broken in one way each, and
// against a sound store whose chains have grown, shrunk and been reused.
#include "tests/support/store_invariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/record_io.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"

namespace {

constexpr int32_t kRentedAt = 1767261600;  // 2026-01-01 10:00

// Tapes are rented one at a time in the order listed, so the order decides which slot of the
// renter's chain each one takes.
void rent_tapes(StoreRecords& s, uint16_t cust, const std::vector<uint16_t>& tapes) {
  for (uint16_t t : tapes) rent_tape(s, cust, t, kRentedAt);
}

class StoreInvariants : public HeadlessTest {
 protected:
  // Customers 1 to 4, tapes 1 to 12 in store; customer 1 has tapes 1, 2 and 3 out
  // (rental record 1), customer 2 tape 4 (record 2).
  static StoreRecords small_store() {
    StoreRecords s;
    for (int t = 1; t <= 12; ++t) add_tape_record(s, "TAPE " + std::to_string(t));
    for (const char* name : {"ADAMS", "BAKER", "CLARK", "DAVIS"}) add_customer_record(s, name);
    // The order of renting fixes the numbers the cases rely on. Customer 1 rents first and gets
    // rental record 1, with tapes 1, 2 and 3 in tape_out[0] to tape_out[2]; customer 2 then gets
    // record 2.
    rent_tapes(s, 1, {1, 2, 3});
    rent_tape(s, 2, 4, kRentedAt);
    return s;
  }
  // Both sides of a comparison pass through here, so a test depends on which lines are reported
  // and how often, not on the order the checker finds them in.
  static std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

TEST_F(StoreInvariants, ReportsEachBrokenStore) {
  struct Case {
    const char* name;
    std::function<void(StoreRecords&)> break_it;
    // The complete list of lines expected: an extra line fails the case just as a missing one
    // does. A break that would upset a second rule therefore adjusts the other fields, usually
    // current_tapes, to keep that rule satisfied.
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {"a rented tape missing from its renter's chain",
       [](StoreRecords& s) {
         // Slot 1 holds tape 2. Lowering the count from 3 to 2 keeps it equal to the tapes left in
         // the chain, so only the lost tape is reported.
         s.link(1).tape_out[1] = 0;
         s.customer(1).current_tapes = 2;
       },
       {"tape 2 is held 0 times in customer 1's chain"}},
      {"a late tape missing from its renter's chain",
       [](StoreRecords& s) {
         // A late tape is still out, so it must be in its renter's chain just like a rented one.
         s.tape(2).status = kLate;
         s.link(1).tape_out[1] = 0;
         s.customer(1).current_tapes = 2;
       },
       {"tape 2 is held 0 times in customer 1's chain"}},
      {"a tape held twice in one chain",
       [](StoreRecords& s) {
         s.link(1).tape_out[3] = 2;
         s.customer(1).current_tapes = 4;
       },
       {"tape 2 is held 2 times in customer 1's chain"}},
      {"a tape held by another customer's chain too",
       [](StoreRecords& s) {
         // Tape 1 stays in customer 1's chain as well, so its real renter gives no line; only the
         // second holder does.
         s.link(2).tape_out[1] = 1;
         s.customer(2).current_tapes = 2;
       },
       {"customer 2's chain holds tape 1, not rented to them"}},
      {"a chain number that is a tape in store",
       [](StoreRecords& s) {
         // Slot 3 stays empty before slot 4. A gap does not end the record: tapes 1, 2, 3 and 5
         // count as four.
         s.link(1).tape_out[4] = 5;
         s.customer(1).current_tapes = 4;
       },
       {"customer 1's chain holds tape 5, not rented to them"}},
      {"a chain number past the last tape",
       [](StoreRecords& s) {
         s.link(1).tape_out[4] = 99;
         s.customer(1).current_tapes = 4;
       },
       {"customer 1's chain holds tape 99, not rented to them"}},
      {"current_tapes above the chain's tapes", [](StoreRecords& s) { s.customer(1).current_tapes = 4; },
       {"customer 1 has current_tapes 4 but 3 tapes in the chain"}},
      {"current_tapes below the chain's tapes", [](StoreRecords& s) { s.customer(1).current_tapes = 2; },
       {"customer 1 has current_tapes 2 but 3 tapes in the chain"}},
      {"current_tapes 0 while tapes are out", [](StoreRecords& s) { s.customer(1).current_tapes = 0; },
       {"tape 1 is held 0 times in customer 1's chain", "tape 2 is held 0 times in customer 1's chain",
        "tape 3 is held 0 times in customer 1's chain", "rental record 1 is in no chain but carries customer 1"}},
      {"a stale link of a customer with nothing out",
       [](StoreRecords& s) {
         // The small store uses records 1 and 2, so the pushed one is record 3.
         RENTED_STRUCT stale{};
         stale.cust_number = 3;
         s.rental.push_back(stale);
       },
       {"rental record 3 is in no chain but carries customer 3"}},
      {"a stale link of a customer with tapes out, outside the chain",
       [](StoreRecords& s) {
         // Carrying the number of a customer who has a chain is not enough; the record must be
         // reached by following that chain.
         RENTED_STRUCT stale{};
         stale.cust_number = 1;
         s.rental.push_back(stale);
       },
       {"rental record 3 is in no chain but carries customer 1"}},
      {"a chain looping back to its head", [](StoreRecords& s) { s.link(1).index_to_next = 1; },
       {"customer 1's chain loops at rental record 1"}},
      {"a longer chain looping back to its head",
       [](StoreRecords& s) {
         // Tapes 5 and 6 fill the last two slots of record 1, and tape 7 needs a new link. Record
         // 2 is customer 2's, so that link is record 3, and pointing it at record 1 closes the
         // loop.
         rent_tapes(s, 1, {5, 6, 7});
         s.link(3).index_to_next = 1;
       },
       {"customer 1's chain loops at rental record 1"}},
      {"a tape out to a deleted customer", [](StoreRecords& s) { s.customer(2).status = kCustDeleted; },
       {"tape 4 is out to customer 2, who is no active customer"}},
      {"a tape out to no customer", [](StoreRecords& s) { s.tape(4).cust_number = 9; },
       {"customer 2's chain holds tape 4, not rented to them",
        "tape 4 is out to customer 9, who is no active customer"}},
      {"a chain link carrying another customer's number", [](StoreRecords& s) { s.link(2).cust_number = 3; },
       {"rental record 2 of customer 2's chain carries customer 3"}},
      {"a free record in a chain", [](StoreRecords& s) { s.link(2).cust_number = 0; },
       {"rental record 2 of customer 2's chain carries customer 0"}},
      {"a chain naming a record past the end of the file",
       [](StoreRecords& s) { s.customer(2).index_into_rented = 7; },
       {"customer 2's chain names rental record 7 past the end",
        "customer 2 has current_tapes 1 but 0 tapes in the chain", "tape 4 is held 0 times in customer 2's chain",
        "rental record 2 is in no chain but carries customer 2"}},
      {"one record in two chains",
       [](StoreRecords& s) {
         // Record 1 now holds tapes 1, 2, 3 and 4, and both customers count four. Tape 4 is thus
         // still found once in customer 2's chain, which avoids a line about a missing tape, while
         // record 2 is left in no chain.
         s.link(1).tape_out[3] = 4;
         s.customer(1).current_tapes = 4;
         s.customer(2).current_tapes = 4;
         s.customer(2).index_into_rented = 1;
       },
       {"customer 1's chain holds tape 4, not rented to them", "rental record 1 is in two chains",
        "rental record 1 of customer 2's chain carries customer 1",
        "customer 2's chain holds tape 1, not rented to them", "customer 2's chain holds tape 2, not rented to them",
        "customer 2's chain holds tape 3, not rented to them", "rental record 2 is in no chain but carries customer 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case breaks a fresh store, so no damage carries over into the next.
    StoreRecords s = small_store();
    c.break_it(s);
    write_store(s);
    EXPECT_EQ(sorted(store_invariant_violations()), sorted(c.reported));
  }
}

TEST_F(StoreInvariants, PassesASoundStore) {
  StoreRecords s = small_store();
  write_store(s);
  EXPECT_STORE_SOUND();

  // Customer 1's chain grows past five and ten tapes, loses tapes from its first and
  // second links and fills those slots again; customer 3's chain is released and its
  // record taken by customer 4 while customer 3 still names it; one tape is late.
  for (int t = 13; t <= 20; ++t) add_tape_record(s, "TAPE " + std::to_string(t));
  rent_tapes(s, 1, {5, 6, 7, 8});
  rent_tape(s, 3, 9, kRentedAt);
  rent_tape(s, 2, 10, kRentedAt);
  rent_tapes(s, 1, {11, 12, 13});
  // Customer 1 has ten tapes in two full links here. Returning 2 and 7 empties one slot in each;
  // of the four rented later, 15 and 16 refill those slots and 17 and 18 need a third link.
  return_tape(s, 2);
  return_tape(s, 7);
  return_tape(s, 9);
  rent_tape(s, 4, 14, kRentedAt);
  rent_tapes(s, 1, {15, 16, 17, 18});
  return_tape(s, 4);
  s.tape(11).status = kLate;
  add_customer_record(s, "EVANS");
  // A deleted customer is sound as long as no tape is out to them.
  s.customer(5).status = kCustDeleted;

  // These checks make sure the rentals really built the chains described above; otherwise the
  // checker could pass on a simpler store.
  ASSERT_EQ(chain_of(s, 1).size(), 3u);
  ASSERT_EQ(int{s.link(1).tape_out[1]}, 15);  // where tape 2 was
  ASSERT_EQ(int{s.customer(1).current_tapes}, 12);
  ASSERT_EQ(int{s.customer(3).current_tapes}, 0);
  // Customer 3 has current_tapes 0, so the old index must not be followed; if it were, the shared
  // record would count as being in two chains.
  ASSERT_EQ(int{s.customer(3).index_into_rented}, int{s.customer(4).index_into_rented});
  write_store(s);
  EXPECT_STORE_SOUND();
}

TEST_F(StoreInvariants, SeesWhatTheProgramWroteAndDidNotFlushYet) {
  write_store(small_store());
  open_store_files();
  CUST_STRUCT cust{};
  ASSERT_EQ(read_record(cust_fp, 2, cust), 0);
  // Only the count changes, through the program's open file. The checker must then treat customer
  // 2 as having no chain, which leaves tape 4 unheld and record 2 unreached; reading the older
  // contents would report nothing.
  cust.current_tapes = 0;
  ASSERT_EQ(write_record(cust_fp, 2, cust), 0);
  EXPECT_EQ(sorted(store_invariant_violations()),
            sorted({"tape 4 is held 0 times in customer 2's chain",
                    "rental record 2 is in no chain but carries customer 2"}));
}

}  // namespace
