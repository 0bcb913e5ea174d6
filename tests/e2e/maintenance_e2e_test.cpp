// The owner's maintenance keys through the real store program on a pseudo-terminal:
// Ctrl-D, Ctrl-E and Ctrl-Z are keys, never the terminal's end-of-file, suspend or
// other special characters, and each opens its window at the owner's password. With
// the password, Ctrl-D puts every tape in store, Ctrl-E clears the customers' rental
// state and Ctrl-Z edits one tape; the files are checked after the program has ended.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_fields.h"
#include "common/records.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kMaintenanceWindow{20, 4};
constexpr TextArea kExitWindow{18, 18};

constexpr std::string_view kCtrlD = "\x04", kCtrlE = "\x05", kCtrlN = "\x0e", kCtrlZ = "\x1a";
constexpr char kWarning[] = " WARNING: Do you REALLY want to do this ";

class MaintenanceThroughTheMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-maintenance");
    ASSERT_FALSE(dir.empty());

    // SHOLAY is out with KHAN; ROCKY is in store.
    VIDEO_STRUCT sholay{};
    copy_field(sholay.name, "SHOLAY");
    sholay.category = 'A';
    sholay.times_rented = 4;
    sholay.status = kRented;
    sholay.number = 1;
    sholay.rating = 1;
    sholay.fee = 2.5f;
    sholay.date_rented = 1000;
    sholay.cust_number = 1;
    sholay.last_rented_to = 2;
    VIDEO_STRUCT rocky{};
    copy_field(rocky.name, "ROCKY");
    rocky.category = 'D';
    rocky.times_rented = 1;
    rocky.status = kInStore;
    rocky.number = 2;
    rocky.rating = 7;
    rocky.fee = 3.0f;
    rocky.last_rented_to = 1;
    rocky.next_name = 9;
    tapes = {sholay, rocky};
    stars.resize(2);
    stars[0].number = 1;
    stars[1].number = 2;

    CUST_STRUCT khan{};
    copy_field(khan.last_name, "KHAN");
    copy_field(khan.first_name, "AMIR");
    khan.number = 1;
    khan.status = kCustActive;
    khan.current_tapes = 1;
    khan.index_into_rented = 1;
    khan.paid = 1;
    khan.counter = 3;
    khan.member = kMemberMark;
    CUST_STRUCT patel{};
    copy_field(patel.last_name, "PATEL");
    copy_field(patel.first_name, "RAVI");
    patel.number = 2;
    patel.status = kCustActive;
    patel.counter = 2;
    customers = {khan, patel};

    RENTED_STRUCT link{};
    link.cust_number = 1;
    link.tape_out[0] = 1;
    rental = {link};
    hist.resize(2);
    hist[0].tape_num[0] = 1;

    copy_field(setup.password, "SECRET");
    setup.max_rentals = 5;
    setup.member_period = 7;

    write("tapes", bytes_of(tapes));
    write("star", bytes_of(stars));
    write("cust", bytes_of(customers));
    write("rental", bytes_of(rental));
    write("hist", bytes_of(hist));
    write("setup", bytes_of(setup));

    session = std::make_unique<TerminalSession>(
        fs::path(ZAM_BINARY_DIR) / "zam", dir,
        std::vector<std::string>{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZAM_INITIAL_PASSWORD=OWNER", "ZAM_SOUND=off",
                                 "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        true);
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(dir);
  }

  void write(const char* name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string file_bytes(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ::testing::AssertionResult shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_for_text_at(area.column(x), area.row(y), text);
  }
  void send(std::string_view keys) { session->send(keys); }

  // The key reaches the program: its window opens at the owner's password, which is
  // typed, an X shown for each key.
  void open_with_password(std::string_view control_key, std::string_view title) {
    send(control_key);
    ASSERT_TRUE(session->wait_for_text(title));
    ASSERT_TRUE(shows(kMaintenanceWindow, 1, 1, "Enter Password : "));
    send("secret");
    ASSERT_TRUE(shows(kMaintenanceWindow, 18, 1, "XXXXXX"));
    send(kEnter);
  }
  // The command has ended: its window is closed and the main menu takes keys.
  void back_at_main_menu(std::string_view title) {
    const int title_column = 20 + (78 - 20 - static_cast<int>(title.size())) / 2;
    ASSERT_TRUE(session->wait_until_gone(title_column, 4, title));
    ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  }

  fs::path dir;
  std::unique_ptr<TerminalSession> session;
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  std::vector<CUST_STRUCT> customers;
  std::vector<RENTED_STRUCT> rental;
  std::vector<HIST_STRUCT> hist;
  SETUP_STRUCT setup{};
};

TEST_F(MaintenanceThroughTheMenus, TheControlKeysReachTheProgramAndTheOwnersResetsAndEditRun) {
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));

  // Ctrl-D: every tape in store with the fee 1.00.
  ASSERT_NO_FATAL_FAILURE(open_with_password(kCtrlD, " Reset Tapes "));
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 1, kWarning));
  send("yes");
  send(kEnter);
  ASSERT_NO_FATAL_FAILURE(back_at_main_menu(" Reset Tapes "));

  // Ctrl-E: no customer has tapes, a chain or a count any more.
  ASSERT_NO_FATAL_FAILURE(open_with_password(kCtrlE, " Reset Cust "));
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 1, "Updating Cust Database, please Wait"));
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, kWarning));
  send("y");
  send(kEnter);
  ASSERT_NO_FATAL_FAILURE(back_at_main_menu(" Reset Cust "));

  // Ctrl-Z, Ctrl-N and Enter: tape 2 edited, rented 7 times and marked late.
  ASSERT_NO_FATAL_FAILURE(open_with_password(kCtrlZ, " change record"));
  send(kCtrlN);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "TAPES RECORD"));
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 1, " Enter video number : "));
  send("2");
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "# of times rented= 0 "));
  send("7");
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "status=49 (49=INSTORE, 50=RENTED, 51=LATE, 52=DELETED)"));
  send("51");
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "Tape Number= 2 "));
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "Rented to cust num=0  "));
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "Last rented to=0  "));
  send(kEnter);
  ASSERT_TRUE(shows(kMaintenanceWindow, 1, 2, "Next name=0  "));
  send(kEnter);
  ASSERT_NO_FATAL_FAILURE(back_at_main_menu(" change record"));

  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Each tape keeps its customer, date, video type and category.
  std::vector<VIDEO_STRUCT> expected_tapes = tapes;
  for (VIDEO_STRUCT& t : expected_tapes) {
    t.times_rented = 0;
    t.last_rented_to = 0;
    t.next_name = 0;
    t.status = kInStore;
    t.fee = 1.00f;
  }
  expected_tapes[1].times_rented = 7;
  expected_tapes[1].status = kLate;
  EXPECT_EQ(file_bytes("tapes"), bytes_of(expected_tapes));
  // Status, the unpaid mark and the membership stay.
  std::vector<CUST_STRUCT> expected_customers = customers;
  for (CUST_STRUCT& c : expected_customers) {
    c.current_tapes = 0;
    c.index_into_rented = 0;
    c.counter = 0;
  }
  EXPECT_EQ(file_bytes("cust"), bytes_of(expected_customers));
  EXPECT_EQ(file_bytes("rental"), bytes_of(rental)) << "the rental file is the repair program's to mend";
  EXPECT_EQ(file_bytes("star"), bytes_of(stars));
  EXPECT_EQ(file_bytes("hist"), bytes_of(hist));
  EXPECT_EQ(file_bytes("setup"), bytes_of(setup));
}

}  // namespace
