// Rental chains on file against the fixtures' own chain code: filing tapes, taking
// them out, releasing a chain, and how damaged chains and failed operations answer.
#include "common/rental_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"

namespace {

RENTED_STRUCT link_of(uint16_t cust, std::vector<uint16_t> tapes, uint16_t next) {
  RENTED_STRUCT r{};
  r.cust_number = cust;
  for (size_t i = 0; i < tapes.size() && i < 5; ++i) r.tape_out[i] = tapes[i];
  r.index_to_next = next;
  return r;
}

std::string describe(const std::vector<RENTED_STRUCT>& links) {
  std::string s;
  for (const RENTED_STRUCT& l : links) {
    s += "[" + std::to_string(l.cust_number) + ":";
    for (int slot = 0; slot < 5; ++slot) s += " " + std::to_string(l.tape_out[slot]);
    s += " ->" + std::to_string(l.index_to_next) + "]";
  }
  return s;
}

class RentalChain : public HeadlessTest {
 protected:
  void open_rental(const std::vector<RENTED_STRUCT>& links) {
    write_records("rental", links);
    rent_fp = file_open("rental", "r+b");
    ASSERT_NE(rent_fp, nullptr);
  }
  std::vector<RENTED_STRUCT> rental_on_disk() {
    file_flush(rent_fp);
    return read_records<RENTED_STRUCT>("rental");
  }
};

// One step of the counter: a rental or a return of one tape.
struct Step {
  bool rent;
  uint16_t cust;  // for a rental
  uint16_t tape;
};

TEST_F(RentalChain, FilingAndTakingOutTapesLeavesTheFileAsTheReferenceDoes) {
  // Two customers renting in turn, a chain that grows past five and ten tapes, slots
  // emptied by returns and filled again, a chain released and a new one started in
  // the freed records.
  std::vector<Step> steps;
  for (uint16_t t = 1; t <= 7; ++t) steps.push_back({true, 1, t});
  steps.push_back({true, 2, 8});
  for (uint16_t t = 9; t <= 12; ++t) steps.push_back({true, 1, t});
  steps.push_back({false, 0, 3});
  steps.push_back({false, 0, 9});
  steps.push_back({true, 1, 13});
  steps.push_back({true, 1, 14});
  steps.push_back({true, 1, 15});
  steps.push_back({true, 2, 16});
  for (uint16_t t : std::vector<uint16_t>{1, 2, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}) steps.push_back({false, 0, t});
  steps.push_back({true, 2, 17});
  steps.push_back({true, 1, 18});

  StoreRecords reference;
  for (int t = 1; t <= 18; ++t) add_tape_record(reference, "TAPE " + std::to_string(t));
  add_customer_record(reference, "ONE");
  add_customer_record(reference, "TWO");
  write_store(reference);
  rent_fp = file_open("rental", "r+b");
  ASSERT_NE(rent_fp, nullptr);
  std::vector<CUST_STRUCT> customers = reference.customers;

  for (const Step& s : steps) {
    SCOPED_TRACE((s.rent ? "rent " : "return ") + std::to_string(s.tape));
    if (s.rent) {
      CUST_STRUCT& cust = customers.at(s.cust - 1u);
      ASSERT_EQ(add_tape_to_chain(cust, s.tape), ChainResult::ok);
      cust.current_tapes = static_cast<uint16_t>(cust.current_tapes + 1);
      rent_tape(reference, s.cust, s.tape, 0);
    } else {
      uint16_t renter = reference.tape(s.tape).cust_number;
      CUST_STRUCT& cust = customers.at(renter - 1u);
      cust.current_tapes = static_cast<uint16_t>(cust.current_tapes - 1);
      if (cust.current_tapes == 0) {
        ASSERT_EQ(release_chain(cust.index_into_rented), ChainResult::ok);
      } else {
        ASSERT_EQ(remove_tape_from_chain(cust.index_into_rented, s.tape), ChainResult::ok);
      }
      return_tape(reference, s.tape);
    }
    std::vector<RENTED_STRUCT> disk = rental_on_disk();
    ASSERT_EQ(describe(disk), describe(reference.rental));
    for (uint16_t c = 1; c <= 2; ++c) {
      // Packed fields are copied out before they are compared.
      const uint16_t expected_tapes = reference.customer(c).current_tapes;
      if (expected_tapes == 0) continue;  // the old head means nothing then
      const uint16_t expected_head = reference.customer(c).index_into_rented;
      const uint16_t head = customers.at(c - 1u).index_into_rented;
      EXPECT_EQ(head, expected_head) << "customer " << c;
      std::vector<uint16_t> tapes;
      ASSERT_EQ(chain_tapes(head, tapes), ChainResult::ok);
      EXPECT_EQ(tapes.size(), expected_tapes) << "customer " << c;
    }
  }
}

TEST_F(RentalChain, AChainThatRunsInACircleIsReportedNotFollowedForEver) {
  // 1 -> 2 -> 1, every slot full, so filing a tape would walk for ever.
  open_rental({link_of(5, {1, 2, 3, 4, 5}, 2), link_of(5, {6, 7, 8, 9, 10}, 1)});
  CUST_STRUCT cust{};
  cust.number = 5;
  cust.current_tapes = 10;
  cust.index_into_rented = 1;
  std::vector<RENTED_STRUCT> before = rental_on_disk();

  EXPECT_EQ(add_tape_to_chain(cust, 11), ChainResult::link_unreadable);
  std::vector<uint16_t> tapes;
  EXPECT_EQ(chain_tapes(1, tapes), ChainResult::link_unreadable);
  EXPECT_EQ(remove_tape_from_chain(1, 99), ChainResult::link_unreadable);
  EXPECT_EQ(describe(rental_on_disk()), describe(before)) << "nothing is written into a looping chain";
}

TEST_F(RentalChain, ACustomerWithNoTapesOutGetsANewChainWhateverItsOldHeadSays) {
  // Record 1 is another customer's; record 2 still names customer 5's old chain,
  // which a return left free.
  open_rental({link_of(8, {31}, 0), RENTED_STRUCT{}});
  for (uint16_t count : {uint16_t{0}, uint16_t{101}}) {
    SCOPED_TRACE(count);
    CUST_STRUCT cust{};
    cust.number = 5;
    cust.current_tapes = count;
    cust.index_into_rented = 1;
    ASSERT_EQ(add_tape_to_chain(cust, 12), ChainResult::ok);
    EXPECT_EQ(+cust.index_into_rented, 2);
    EXPECT_EQ(describe(rental_on_disk()), describe({link_of(8, {31}, 0), link_of(5, {12}, 0)}));
    ASSERT_EQ(release_chain(2), ChainResult::ok);
  }
}

TEST_F(RentalChain, EachFailingFileOperationAnswersItsKindAndKeepsTheChainWhole) {
  const std::vector<RENTED_STRUCT> full = {link_of(5, {1, 2, 3, 4, 5}, 0)};
  struct Case {
    const char* what;
    uint16_t current_tapes;  // 0: a new chain
    FileOp op;
    int nth;
    ChainResult expected;
  };
  const Case cases[] = {
      {"new chain: finding a free record", 0, FileOp::read, 1, ChainResult::no_free_record},
      {"new chain: appending a free record", 0, FileOp::write, 1, ChainResult::no_free_record},
      {"new chain: writing the link", 0, FileOp::write, 2, ChainResult::failed},
      {"existing chain: reading its head", 5, FileOp::read, 1, ChainResult::link_unreadable},
      {"extending: finding a free record", 5, FileOp::read, 2, ChainResult::failed},
      {"extending: writing the new link", 5, FileOp::write, 2, ChainResult::failed},
      {"extending: linking it from the last", 5, FileOp::write, 3, ChainResult::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file_close(rent_fp);
    open_rental(full);
    CUST_STRUCT cust{};
    cust.number = 5;
    cust.current_tapes = c.current_tapes;
    cust.index_into_rented = c.current_tapes == 0 ? 0 : 1;
    fail_file_op(c.op, c.nth);
    EXPECT_EQ(add_tape_to_chain(cust, 6), c.expected);
    clear_file_faults();
    // Whatever was written, the customer's chain still holds exactly its five tapes.
    if (c.current_tapes != 0) {
      std::vector<uint16_t> tapes;
      ASSERT_EQ(chain_tapes(1, tapes), ChainResult::ok);
      EXPECT_EQ(tapes, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    }
  }
}

}  // namespace
