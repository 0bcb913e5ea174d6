// The repair program started from the store program's main menu on a damaged store:
// FIX EVERYTHING runs with its confirmations, and the store program goes on with the
// repaired files. The files are checked after the store program has ended.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "platform/clock.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kExitWindow{18, 18};
constexpr TextArea kBackupWindow{18, 10};
// The repair program's windows all stand at the top left; the menu one row lower.
constexpr TextArea kRepairWindow{1, 1};
constexpr TextArea kFixingMenu{1, 2};

constexpr uint16_t kKhan = 1, kPatel = 2, kGone = 3;

// The store's folder is the working directory while its files are written and checked.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

class RepairThroughTheStoreProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-repair-e2e");
    ASSERT_FALSE(dir.empty());

    const int32_t now = local_seconds(std::time(nullptr));
    for (const char* title : {"SHOLAY", "DEEWAAR", "ZANJEER", "DON", "MASOOM"}) add_tape_record(store, title);
    add_customer_record(store, "KHAN", "AMIR");
    add_customer_record(store, "PATEL", "RAVI");
    add_customer_record(store, "GONE", "GARY");
    rent_tape(store, kKhan, 1, now - 2 * kSecondsPerDay);
    rent_tape(store, kKhan, 3, now - 2 * kSecondsPerDay);
    rent_tape(store, kPatel, 5, now - kSecondsPerDay);
    // The damage: KHAN's chain has lost ZANJEER and his count is wrong; PATEL's link
    // names itself as the next; DEEWAAR is out to nobody and DON to a customer who was
    // deleted.
    store.link(store.customer(kKhan).index_into_rented).tape_out[1] = 0;
    store.customer(kKhan).current_tapes = 5;
    store.link(store.customer(kPatel).index_into_rented).index_to_next = store.customer(kPatel).index_into_rented;
    store.tape(2).status = kRented;
    store.tape(2).date_rented = now - kSecondsPerDay;
    store.tape(4).status = kRented;
    store.tape(4).cust_number = kGone;
    store.tape(4).date_rented = now - kSecondsPerDay;
    store.customer(kGone).status = kCustDeleted;

    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 5;
    setup.member_period = 7;
    {
      InFolder in_store(dir);
      write_store(store);
      std::ofstream("setup", std::ios::binary).write(bytes_of(setup).data(), sizeof setup);
      ASSERT_FALSE(store_invariant_violations().empty()) << "the fixture is damaged";
    }

    std::vector<std::string> environment{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZAM_SOUND=off",
                                         "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"};
    if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
    session = std::make_unique<TerminalSession>(fs::path(ZAM_BINARY_DIR) / "zam", dir, environment, true);
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  template <typename Record>
  std::vector<Record> records(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Record> out(bytes.size() / sizeof(Record));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Record));
    return out;
  }

  ::testing::AssertionResult shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_for_text_at(area.column(x), area.row(y), text);
  }
  void send(std::string_view keys) { session->send(keys); }

  fs::path dir;
  StoreRecords store;
  std::unique_ptr<TerminalSession> session;
};

TEST_F(RepairThroughTheStoreProgram, FixEverythingRepairsTheStoreAndTheStoreProgramGoesOnWithIt) {
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));

  send("f");
  ASSERT_TRUE(session->wait_for_text_at(34, 1, " MERIDOC "));
  ASSERT_TRUE(shows(kFixingMenu, 1, 1, "< FIX CUSTOMER FILE  "));
  for (int i = 0; i < 4; ++i) send(kDown);
  ASSERT_TRUE(shows(kFixingMenu, 1, 5, "< FIX EVERYTHING     "));
  send(kEnter);

  // The customer rewrite, then the tape rewrite, each confirmed.
  ASSERT_TRUE(session->wait_for_text_at(30, 1, " FIX CUSTOMERS "));
  ASSERT_TRUE(shows(kRepairWindow, 1, 4, " WARNING: Do you REALLY want to do this..? (Y/N) "));
  send("y");
  send(kEnter);
  ASSERT_TRUE(session->wait_for_text_at(31, 1, " FIX VIDEOTAPES "));
  ASSERT_TRUE(shows(kRepairWindow, 1, 4, " DO you really want to do this.. ? (Y/N)"));
  send("y");
  send(kEnter);

  // The rebuild's three questions, each answered with Enter.
  ASSERT_TRUE(session->wait_for_text_at(31, 1, " FIX ALL "));
  ASSERT_TRUE(shows(kRepairWindow, 1, 1, " Enter Last videotape number or <ENTER> for 5 : "));
  send(kEnter);
  ASSERT_TRUE(shows(kRepairWindow, 1, 2, " Enter Last Customer number or <ENTER> for 3 : "));
  send(kEnter);
  ASSERT_TRUE(shows(kRepairWindow, 1, 4, " Depress <ENTER> to continue or <ESC> to exit "));
  send(kEnter);

  // The compaction asks nothing; the menu comes back with its first entry marked.
  ASSERT_TRUE(session->wait_for_text_at(29, 1, " FIX RENTAL "));
  ASSERT_TRUE(session->wait_until_gone(29, 1, " FIX RENTAL "));
  ASSERT_TRUE(shows(kFixingMenu, 1, 1, "< FIX CUSTOMER FILE  "));
  send(kUp);
  ASSERT_TRUE(shows(kFixingMenu, 1, 7, "< EXIT THE PROGRAM   "));
  send(kEnter);

  // The store program opens the repaired files again and goes on.
  ASSERT_TRUE(session->wait_until_gone(34, 1, " MERIDOC "));
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  ASSERT_TRUE(shows(kBackupWindow, 1, 1, "Please backup the Following Files "));
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  {
    InFolder in_store(dir);
    EXPECT_STORE_SOUND();
  }
  // DEEWAAR and DON back in store; KHAN with his two tapes in one link, PATEL with his
  // one, in the compacted file.
  std::vector<VIDEO_STRUCT> tapes = records<VIDEO_STRUCT>("tapes");
  ASSERT_EQ(tapes.size(), 5u);
  EXPECT_EQ(tapes[1].status, kInStore);
  EXPECT_EQ(tapes[3].status, kInStore);
  std::vector<CUST_STRUCT> customers = records<CUST_STRUCT>("cust");
  ASSERT_EQ(customers.size(), 3u);
  EXPECT_EQ(unsigned{customers[kKhan - 1].current_tapes}, 2u);
  EXPECT_EQ(unsigned{customers[kPatel - 1].current_tapes}, 1u);
  EXPECT_EQ(unsigned{customers[kGone - 1].current_tapes}, 0u);
  std::vector<RENTED_STRUCT> rental = records<RENTED_STRUCT>("rental");
  ASSERT_EQ(rental.size(), 2u);
  EXPECT_EQ(bytes_of(rental[0]), bytes_of(RENTED_STRUCT{kKhan, {1, 3, 0, 0, 0}, 0}));
  EXPECT_EQ(bytes_of(rental[1]), bytes_of(RENTED_STRUCT{kPatel, {5, 0, 0, 0, 0}, 0}));
}

}  // namespace
