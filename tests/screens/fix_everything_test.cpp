// FIX EVERYTHING: its five steps in their order, each run whatever the one before
// ended with, and what it leaves of stores damaged in the ways a store gets damaged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/file_rewrites.h"
#include "fix/rental_rebuild.h"
#include "fix/repair_menu.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDay = 86400;
const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist"};

using Files = std::map<std::string, std::vector<uint8_t>>;

// The windows of the five steps, by their titles where they stand on row 1. The
// creation of a missing rental file has none.
struct StepWindow {
  int x;
  const char* title;
};
const StepWindow kCustomerStep{30, " FIX CUSTOMERS "};
const StepWindow kTapeStep{31, " FIX VIDEOTAPES "};
const StepWindow kRebuildStep{31, " FIX ALL "};
const StepWindow kCompactionStep{29, " FIX RENTAL "};

// The answers that let every step run: Y to both rewrites, Enter to the rebuild's
// three questions.
constexpr const char* kRunEveryStep = "Y\rY\r\r\r\r";

class FixEverythingTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
    now = now_seconds();
  }

  static Files data_files() {
    Files files;
    for (const char* name : kDataFiles)
      if (fs::exists(name)) files[name] = file_bytes(name);
    return files;
  }
  // The first recorded frame that showed a step's window, -1 when none did.
  int first_frame_of(const StepWindow& step) const {
    const std::string title = step.title;
    for (size_t i = 0; i < keys.frames.size(); ++i) {
      bool same = true;
      for (size_t k = 0; k < title.size() && same; ++k)
        same = keys.frames[i].cells[0][step.x - 1 + static_cast<int>(k)].ch == static_cast<unsigned char>(title[k]);
      if (same) return static_cast<int>(i);
    }
    return -1;
  }
  // FIX EVERYTHING from the menu, then EXIT.
  void run_from_menu(const std::string& answers) {
    for (int i = 0; i < 4; ++i) keys.extended(key::kDown);
    keys.key(key::kEnter).type(answers).extended(key::kUp).key(key::kEnter);
    repair_main();
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  void run_again(const std::string& answers) {
    window_stack_reset();
    console_reset();
    keys = HeadlessBackend(static_cast<std::time_t>(now));
    run_from_menu(answers);
  }

  // Customers 1 to 4 and tapes 1 to 12; customer 1 has tapes 1 to 3 out, customer 2
  // tape 4, customer 3 had tape 5 and gave it back, so its link was freed.
  StoreRecords small_store() const {
    StoreRecords s;
    for (int t = 1; t <= 12; ++t) add_tape_record(s, "TAPE " + std::to_string(t), "STAR " + std::to_string(t));
    for (const char* name : {"ADAMS", "BAKER", "CLARK", "DAVIS"}) add_customer_record(s, name, "FIRST");
    rent_tape(s, 3, 5, now - 5 * kDay);
    for (uint16_t t = 1; t <= 3; ++t) rent_tape(s, 1, t, now - 2 * kDay);
    rent_tape(s, 2, 4, now - 3 * kDay);
    return_tape(s, 5);
    return s;
  }

  int32_t now = 0;
};

TEST_F(FixEverythingTest, TheFiveStepsRunInTheirOrder) {
  write_store(small_store());
  fs::remove("rental");

  run_from_menu(kRunEveryStep);

  const int customers = first_frame_of(kCustomerStep), tapes = first_frame_of(kTapeStep),
            rebuild = first_frame_of(kRebuildStep), compaction = first_frame_of(kCompactionStep);
  EXPECT_GE(customers, 0);
  EXPECT_LT(customers, tapes);
  EXPECT_LT(tapes, rebuild);
  EXPECT_LT(rebuild, compaction);
  EXPECT_TRUE(was_shown_at(3, 5, " WARNING: Do you REALLY want to do this..? (Y/N) Y"));
  EXPECT_TRUE(was_shown_at(3, 5, " DO you really want to do this.. ? (Y/N)Y"));
  // The rental file made before the rebuild was rebuilt and compacted.
  EXPECT_STORE_SOUND();
  EXPECT_EQ(widx(), 0);
}

TEST_F(FixEverythingTest, EachStepRunsWhateverTheOneBeforeEndedWith) {
  const StoreRecords store = small_store();
  write_store(store);
  // What the compaction alone makes of the store: the only step that asks nothing.
  edit_rental();
  const Files compacted = data_files();
  write_store(store);
  const Files before = data_files();
  window_stack_reset();
  keys = HeadlessBackend(static_cast<std::time_t>(now));

  // ESC at each rewrite's question and at the rebuild's first.
  run_from_menu("\x1b\x1b\x1b");

  EXPECT_GE(first_frame_of(kCustomerStep), 0);
  EXPECT_GE(first_frame_of(kTapeStep), 0);
  EXPECT_GE(first_frame_of(kRebuildStep), 0);
  EXPECT_GE(first_frame_of(kCompactionStep), 0);
  EXPECT_EQ(data_files(), compacted);
  EXPECT_EQ(file_bytes("tapes"), before.at("tapes"));
  EXPECT_EQ(file_bytes("star"), before.at("star"));
}

TEST_F(FixEverythingTest, AFailedStepLeavesTheNextToRun) {
  StoreRecords store = small_store();
  store.tape(2).cust_number = 0;  // out to nobody: the rewrite would put it back
  write_store(store);
  const std::vector<uint8_t> tapes_before = file_bytes("tapes");
  // The tape rewrite cannot create TEMPS: opens are the menu's counts, the customer
  // rewrite's "cust" and TEMPV, then the tape count, "tapes", "star" and TEMPS.
  fail_file_op(FileOp::open, 7);

  run_from_menu(std::string("Y\rY\r") + "\x1b" + "\r\r\r");

  EXPECT_TRUE(was_shown_at(7, 11, " Cannot open TEMPS file "));
  EXPECT_GE(first_frame_of(kRebuildStep), 0);
  EXPECT_GE(first_frame_of(kCompactionStep), 0);
  // The rebuild put the tape out to nobody back in store itself.
  EXPECT_NE(file_bytes("tapes"), tapes_before);
  EXPECT_STORE_SOUND();
}

TEST_F(FixEverythingTest, LeavesEveryDamagedStoreSoundAndASecondRunChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(StoreRecords&)> damage;
    std::string answers = kRunEveryStep;
  };
  const Case cases[] = {
      {"a sound store", [](StoreRecords&) {}},
      {"tapes out to nobody and to a customer past the last",
       [](StoreRecords& s) {
         s.tape(2).cust_number = 0;
         s.tape(4).cust_number = 9;
       }},
      {"a tape out to a deleted customer", [](StoreRecords& s) { s.customer(2).status = kCustDeleted; }},
      {"a chain that loops",
       [](StoreRecords& s) {
         s.link(s.customer(1).index_into_rented).index_to_next = s.customer(1).index_into_rented;
       }},
      {"counts wrong and above 100",
       [](StoreRecords& s) {
         s.customer(1).current_tapes = 150;
         s.customer(2).current_tapes = 7;
         s.customer(4).current_tapes = 2;
         s.customer(4).index_into_rented = 1;
       }},
      {"links in no chain, and a link carrying another customer",
       [](StoreRecords& s) {
         s.rental.push_back(RENTED_STRUCT{3, {5, 0, 0, 0, 0}, 0});
         s.link(s.customer(2).index_into_rented).cust_number = 4;
       }},
      {"a missing rental file", [](StoreRecords& s) { s.rental.clear(); }},
      {"numbers gone wrong and a status the store does not know",
       [](StoreRecords& s) {
         s.tape(1).number = 77;
         s.customer(3).number = 0;
         s.tape(3).status = 'Z';
         s.star(6).number = 12;
       }},
      {"a tape out far too long", [](StoreRecords& s) { s.tape(4).date_rented -= 90 * kDay; }},
      {"a customer with more tapes than one link holds",
       [](StoreRecords& s) {
         for (uint16_t t = 6; t <= 12; ++t) rent_tape(s, 4, t, s.tape(1).date_rented);
       }},
      {"a star file shorter than the tape file, with a tape out to nobody",
       [](StoreRecords& s) {
         s.stars.resize(8);
         s.tape(2).cust_number = 0;
       },
       // The tape rewrite stops at the first missing star record.
       "Y\rY\r\x1b\r\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    StoreRecords store = small_store();
    c.damage(store);
    write_store(store);
    if (store.rental.empty()) fs::remove("rental");
    const std::vector<uint8_t> hist = file_bytes("hist");
    ASSERT_NO_THROW(run_again(c.answers));

    EXPECT_STORE_SOUND();
    EXPECT_EQ(read_records<VIDEO_STRUCT>("tapes").size(), store.tapes.size());
    EXPECT_EQ(file_bytes("hist"), hist);  // never touched

    const Files once = data_files();
    ASSERT_NO_THROW(run_again(c.answers));
    EXPECT_EQ(data_files(), once);
  }
}

}  // namespace
