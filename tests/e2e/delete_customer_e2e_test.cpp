// The overdue list and deleting a customer through the real store program on a
// pseudo-terminal. For deleting, a store
// of two customers, one with a tape out, is opened; the owner's password is refused
// when wrong and shown as an X per key when typed; the customer with the tape is
// shown with it and kept, the other one deleted. Then the files are checked byte by
// byte after the program has ended.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;


constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kLibraryMenu{5, 5};
constexpr TextArea kDeleteWindow{5, 2};
constexpr TextArea kExitWindow{18, 18};
constexpr TextArea kOverdueWindow{1, 1};


class DeleteCustomerThroughTheMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_folder("zam-delete");
    ASSERT_FALSE(dir.empty());

    // Tape 1 is out with customer 1 since long ago; tape 2 is in store.
    VIDEO_STRUCT rented{};
    copy_field(rented.name, "SHOLAY");
    rented.category = 'A';
    rented.times_rented = 1;
    rented.status = kRented;
    rented.number = 1;
    rented.rating = 1;
    rented.fee = 2.5f;
    rented.date_rented = 1000;
    rented.cust_number = 1;
    VIDEO_STRUCT in_store = rented;
    copy_field(in_store.name, "ROCKY");
    in_store.times_rented = 0;
    in_store.status = kInStore;
    in_store.number = 2;
    in_store.date_rented = 0;
    in_store.cust_number = 0;
    tapes = {rented, in_store};
    stars.resize(2);
    stars[0].number = 1;
    stars[1].number = 2;

    CUST_STRUCT khan{};
    copy_field(khan.last_name, "KHAN");
    copy_field(khan.first_name, "AMIR");
    copy_field(khan.phone_number, "555-0101");
    khan.number = 1;
    khan.status = kCustActive;
    khan.current_tapes = 1;
    khan.index_into_rented = 1;
    khan.counter = 1;
    CUST_STRUCT patel{};
    copy_field(patel.last_name, "PATEL");
    copy_field(patel.first_name, "RAVI");
    copy_field(patel.street, "12 HIGH STREET");
    copy_field(patel.town_and_state, "LEEDS LS1 4AP");
    copy_field(patel.phone_number, "555-0202");
    patel.number = 2;
    patel.status = kCustActive;
    customers = {khan, patel};

    RENTED_STRUCT link{};
    link.cust_number = 1;
    link.tape_out[0] = 1;
    rental = {link};
    hist.resize(2);
    hist[0].tape_num[0] = 1;

    // The owner's own password, not the one a new store would be given.
    SETUP_STRUCT setup{};
    copy_field(setup.password, "SECRET");
    setup.max_rentals = 5;
    setup.member_period = 7;

    write("tapes", bytes_of(tapes));
    write("star", bytes_of(stars));
    write("cust", bytes_of(customers));
    write("rental", bytes_of(rental));
    write("hist", bytes_of(hist));
    write("setup", bytes_of(std::vector<SETUP_STRUCT>{setup}));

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
  ::testing::AssertionResult no_longer_shows(const TextArea& area, int x, int y, std::string_view text) {
    return session->wait_until_gone(area.column(x), area.row(y), text);
  }
  void send(std::string_view keys) { session->send(keys); }

  // D in the Customer Library: the window opens at the password.
  void open_delete_window() {
    send("d");
    ASSERT_TRUE(session->wait_for_text_at(18, 2, " Delete a Customer "));
    ASSERT_TRUE(shows(kDeleteWindow, 1, 1, "Type Password and <Enter>: "));
  }
  // The password, an X shown for each key before Enter.
  void type_password(std::string_view password) {
    send(password);
    ASSERT_TRUE(shows(kDeleteWindow, 28, 1, std::string(password.size(), 'X')));
    EXPECT_EQ(session->screen_text().find(password), std::string::npos) << "the password is never shown";
    send(kEnter);
  }
  // The command has ended: its window is closed and the library menu takes keys.
  void back_at_library_menu() {
    ASSERT_TRUE(session->wait_until_gone(18, 2, " Delete a Customer "));
    ASSERT_TRUE(shows(kLibraryMenu, 1, 2, "(D) Delete a Customer"));
  }

  fs::path dir;
  std::unique_ptr<TerminalSession> session;
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  std::vector<CUST_STRUCT> customers;
  std::vector<RENTED_STRUCT> rental;
  std::vector<HIST_STRUCT> hist;
};

TEST_F(DeleteCustomerThroughTheMenus, OnlyTheOwnerDeletesAndNeverACustomerWithATapeOut) {
  // The store's files are all there: no question, straight to the title.
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  send("c");
  ASSERT_TRUE(session->wait_for_text_at(12, 5, " Customer Library "));

  // A wrong password ends the command without a word.
  ASSERT_NO_FATAL_FAILURE(open_delete_window());
  ASSERT_NO_FATAL_FAILURE(type_password("OWNER"));
  ASSERT_NO_FATAL_FAILURE(back_at_library_menu());

  // The customer with a tape out is shown with it, and any key leaves them be.
  ASSERT_NO_FATAL_FAILURE(open_delete_window());
  ASSERT_NO_FATAL_FAILURE(type_password("secret"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 2, "Enter Customer Number : "));
  send("1");
  send(kEnter);
  ASSERT_TRUE(shows(kDeleteWindow, 1, 4, "AMIR KHAN"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 7, "Last videotapes rented:  1 "));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 8, "Late Videotapes :  1 "));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 9, "Currently renting videotape(s)"));
  send("y");
  ASSERT_NO_FATAL_FAILURE(back_at_library_menu());

  // The other one is deleted on Y.
  ASSERT_NO_FATAL_FAILURE(open_delete_window());
  ASSERT_NO_FATAL_FAILURE(type_password("secret"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 2, "Enter Customer Number : "));
  send("2");
  send(kEnter);
  ASSERT_TRUE(shows(kDeleteWindow, 1, 4, "RAVI PATEL"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 5, "12 HIGH STREET ,LEEDS LS1 4AP "));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 6, "Phone Number : 555-0202"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 9, "  Last videotapes rented: 0"));
  ASSERT_TRUE(shows(kDeleteWindow, 1, 11, "Are you SURE to delete ? (Y/N): "));
  send("y");
  ASSERT_NO_FATAL_FAILURE(back_at_library_menu());

  // Asked again, the deleted customer's number is refused.
  ASSERT_NO_FATAL_FAILURE(open_delete_window());
  ASSERT_NO_FATAL_FAILURE(type_password("secret"));
  send("2");
  send(kEnter);
  ASSERT_TRUE(shows(kDeleteWindow, 25, 2, " Invalid entry "));
  ASSERT_TRUE(no_longer_shows(kDeleteWindow, 25, 2, " Invalid entry "));
  send(kEsc);
  ASSERT_NO_FATAL_FAILURE(back_at_library_menu());

  send(kEsc);
  ASSERT_TRUE(no_longer_shows(kLibraryMenu, 1, 2, "(D) Delete a Customer"));
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Only PATEL's status changed; KHAN, the tapes, the chain and the histories as they were.
  std::vector<CUST_STRUCT> expected = customers;
  expected[1].status = kCustDeleted;
  EXPECT_EQ(file_bytes("cust"), bytes_of(expected));
  EXPECT_EQ(file_bytes("tapes"), bytes_of(tapes));
  EXPECT_EQ(file_bytes("star"), bytes_of(stars));
  EXPECT_EQ(file_bytes("rental"), bytes_of(rental));
  EXPECT_EQ(file_bytes("hist"), bytes_of(hist));
}

TEST_F(DeleteCustomerThroughTheMenus, OverdueTapesAreListedWithTheirRenters) {
  ASSERT_TRUE(session->wait_for_text_at(27, 25, "Depress any Key to Continue"));
  send(" ");
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  send("v");
  ASSERT_TRUE(shows(kLibraryMenu, 1, 4, "(L) List Overdue Videotapes"));
  send("l");
  ASSERT_TRUE(shows(kOverdueWindow, 1, 1, "Tape       Tape            Days     Cust       Cust        Phone"));
  // Tape 1, out with customer 1 since long ago, is the one late tape.
  ASSERT_TRUE(shows(kOverdueWindow, 1, 4, "1"));
  ASSERT_TRUE(shows(kOverdueWindow, 6, 4, "SHOLAY"));
  ASSERT_TRUE(shows(kOverdueWindow, 37, 4, "1"));
  ASSERT_TRUE(shows(kOverdueWindow, 42, 4, field_text(customers[0].first_name)));
  ASSERT_TRUE(shows(kOverdueWindow, 2, 18, " NO More Late videotapes Found"));
  send(" ");
  ASSERT_TRUE(shows(kLibraryMenu, 1, 4, "(L) List Overdue Videotapes"));
  ASSERT_TRUE(no_longer_shows(kOverdueWindow, 2, 18, " NO More Late videotapes Found"));
  send(kEsc);
  ASSERT_TRUE(shows(kMainMenu, 1, 8, "Select Desired Function"));
  send(kEsc);
  ASSERT_TRUE(shows(kExitWindow, 1, 1, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
  send("y");
  int status = session->wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  // The list reads only.
  EXPECT_EQ(file_bytes("tapes"), bytes_of(tapes));
  EXPECT_EQ(file_bytes("cust"), bytes_of(customers));
}

}  // namespace
