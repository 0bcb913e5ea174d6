// The printer check, printing a text file, the list of one video type and the
// customer list: the bytes the printer receives, through the file printer.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/menus.h"
#include "store/print_lists.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace {

// The " Print Menu " window's text area starts at screen column 4, row 11; the
// " Print Submenu " window's, where the customer list runs, at column 3, row 6.
constexpr int kTapeAreaLeft = 4, kTapeAreaTop = 11;
constexpr int kCustAreaLeft = 3, kCustAreaTop = 6;

// The files whose bytes are compared before and after a list. The index files are among them, so a
// list that sorted without being told to would show up as a changed index.
constexpr const char* kDataFiles[] = {"tapes", "star", "cust", "video.index", "cust.index", "alpha.ind"};

// A line the program ends with CR LF, as the printer receives it: the text stream
// makes every LF a CR LF.
std::string printed_line(const std::string& text) { return text + "\r\r\n"; }

const std::string kTapeDashes = "       -----------------------------------------------";
// The leading CR CR LF is an empty line ended by the program's own CR LF, and the form feed after
// it moves the paper to a new page. The customer heading below starts with neither.
const std::string kIndianHead = "\r\r\n\f" + printed_line("       ******** VIDEOTAPE LIST (INDIAN) ********") +
                                printed_line(kTapeDashes);
const std::string kCustomerHead =
    printed_line("                     ******** CUSTOMER LIST (ZAM) ********") +
    printed_line("                     --------------------------------------");
// Between the 26th and the 27th entry: LF and a form feed, then CR LF.
const std::string kPageBreak = "\r\n\f\r\r\n";

// Keys as the owner presses them; `at_key`, when set, runs once, just before the next
// key is read (the owner seeing to the printer while a message waits).
class Owner : public HeadlessBackend {
 public:
  // Runs the pending callback before a key is taken, so whatever it changes is already in place
  // when the command gets the key and acts on it. Later keys go straight to the base class until
  // `at_key` is set again.
  int read_key() override {
    if (at_key) {
      // The callback is moved out and the member cleared before the call: a moved-from
      // std::function has an unspecified value, so without the explicit null the condition above
      // could hold a second time.
      std::function<void()> once = std::move(at_key);
      at_key = nullptr;
      once();
    }
    return HeadlessBackend::read_key();
  }
  std::function<void()> at_key;
};

// Fixture for the two lists and the text copy. A test writes its records with library_of or
// customers_of, which also reopen the files and note their bytes, queues the keys, and then runs a
// list through print_tapes or print_customers. The bytes printed are read back with printed().
class PrintListsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The base SetUp has to run first because `dir` is used here. printed() and any_job() look for
    // the plain name "printer.out", so they see this printer's output as long as `dir` is the
    // working directory.
    use_printer("file:" + (dir / "printer.out").string());
  }
  void TearDown() override {
    // The variable belongs to the whole process, so it is removed and the settings are loaded
    // again; otherwise the next test would start with a printer inside this test's directory.
    unsetenv("ZAM_PRINTER");
    load_settings();
    HeadlessTest::TearDown();
  }

  // Points the program at another printer; the settings are loaded again so that the new value is
  // taken up. The tests use "file:" with a path for the file printer and "device:" with a path for
  // a printer that may not be ready.
  static void use_printer(const std::string& printer) {
    setenv("ZAM_PRINTER", printer.c_str(), 1);
    load_settings();
  }
  // Every job the file printer received, in order.
  static std::string printed() {
    std::vector<uint8_t> bytes = file_bytes("printer.out");
    return std::string(bytes.begin(), bytes.end());
  }
  // Tells a job that arrived empty from no job: after a failed first write the file exists with
  // nothing in it, while a printer that cannot be opened leaves no file, and printed() is "" for
  // both.
  static bool any_job() { return std::filesystem::exists("printer.out"); }

  // Tapes as given, sorted into "video.index"; tape n gets stars "Sn", "", "".
  void library_of(const std::vector<VIDEO_STRUCT>& tapes) {
    std::vector<VIDEO2_STRUCT> stars;
    for (const VIDEO_STRUCT& t : tapes) stars.push_back(make_stars(t.number, "S" + std::to_string(t.number)));
    write_indexed_tapes(tapes, stars);
    open_and_note_files();
  }
  void customers_of(const std::vector<CUST_STRUCT>& customers) {
    write_indexed_customers(customers);
    open_and_note_files();
  }
  // Reopens the files so that the program works on what the test last wrote, then takes the
  // snapshot. A test that rewrites an index after library_of must call this again, or it compares
  // against the earlier bytes.
  void open_and_note_files() {
    close_all_files();
    open_library_files();
    for (const char* name : kDataFiles) files_before[name] = file_bytes(name);
  }
  void expect_files_unchanged() {
    for (const char* name : kDataFiles) EXPECT_EQ(file_bytes(name), files_before[name]) << name << " changed";
  }
  // Runs the list of `rating` on the queued keys; they must all be used.
  void print_tapes(int rating) {
    print_by_rating(rating);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1) << "the list's window stays open, and only it";
    EXPECT_EQ(prn_fp, nullptr);
  }
  // cprint writes into a window that is already open, so the menu window is put up first;
  // print_by_rating opens its own. Either way one window is left.
  void print_customers() {
    display_menu(19);
    cprint();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1);
  }

  static std::string tape_row(int y) { return text_at(kTapeAreaLeft, kTapeAreaTop + y - 1, 49); }
  static std::string cust_row(int y) { return text_at(kCustAreaLeft, kCustAreaTop + y - 1, 45); }
  // `s` must not be longer than `width`: the subtraction is unsigned, so a longer text would ask
  // for an enormous string.
  static std::string padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

  std::map<std::string, std::vector<uint8_t>> files_before;
};

VIDEO_STRUCT tape_of(uint16_t number, const std::string& name, uint8_t rating, uint8_t status = kInStore) {
  VIDEO_STRUCT t = make_tape(number, name, status);
  t.rating = rating;
  return t;
}

CUST_STRUCT customer_of(uint16_t number, const std::string& last_name, const std::string& first_name,
                        const std::string& street, const std::string& town, const std::string& phone,
                        uint8_t status = kCustActive) {
  CUST_STRUCT c = make_customer(number, last_name, first_name, phone);
  copy_field(c.street, street.c_str());
  copy_field(c.town_and_state, town.c_str());
  c.status = status;
  return c;
}

// --- the list of one video type ---

TEST_F(PrintListsTest, TapeListPrintsTheTapesOfItsTypeInNameOrderLeavingOutDeletedOnes) {
  // Tape 1 comes first by name; rented (2) and late (3) tapes are listed, the deleted
  // one (4) and the Pakistani one are not.
  library_of({tape_of(1, "AAKHRI RAASTA", 1), tape_of(2, "ZANJEER", 1, kRented), tape_of(3, "MUGHAL E AZAM", 2),
              tape_of(4, "BOBBY", 1, kDeleted), tape_of(5, "DEEWAR", 1, kLate)});
  keys.type("N");
  print_tapes(1);

  EXPECT_EQ(printed(), kIndianHead + "\r\r\n" + printed_line("AAKHRI RAASTA(S1,,)=1") + "\r\r\n" +
                           printed_line("DEEWAR(S5,,)=5") + "\r\r\n" + printed_line("ZANJEER(S2,,)=2"));
  EXPECT_EQ(text_at(22, 10, 12), " Print Menu ");
  EXPECT_EQ(text_at(3, 25, 74), std::string(23, ' ') + "<ESC> to go back" + std::string(35, ' '));
  EXPECT_EQ(back_at(kTapeAreaLeft, kTapeAreaTop), 7);
  EXPECT_EQ(tape_row(1), padded("                   Printing Indian", 49));
  // Row 3 shows one name at a time. AAKHRI RAASTA, 13 characters, stood here before the 7 of
  // ZANJEER, so the blanks after the name show that earlier ones were wiped.
  EXPECT_EQ(tape_row(3), padded("ZANJEER", 49));
  EXPECT_EQ(fore_at(kTapeAreaLeft, kTapeAreaTop + 2), 14);
  expect_files_unchanged();
}

TEST_F(PrintListsTest, EachVideoTypeHasItsScreenLineAndHeading) {
  const struct {
    int rating;
    const char* screen_line;
    const char* heading;
  } types[] = {
      {0, "Printing Songs", "       *********** VIDEOTAPE LIST (SONGS) ************"},
      {1, "Printing Indian", "       ******** VIDEOTAPE LIST (INDIAN) ********"},
      {2, "Printing Pakistani", "       ****** VIDEOTAPE LIST (PAKISTANI) *******"},
      {3, "Printing Drama", "       *********** VIDEOTAPE LIST (DRAMA) ************"},
      {4, "Printing Bungoli", "       ******** VIDEOTAPE LIST (BENGALI) *******"},
      {5, "Printing Gujrati", "       ******** VIDEOTAPE LIST (GUJRATI) *******"},
      {6, "Printing Tamil", "       ******** VIDEOTAPE LIST (TAMIL) *********"},
      {7, "Printing Others", "       ******** VIDEOTAPE LIST (MISCELENEOUS) ********"},
      {8, "Printing Mal", "       ******** VIDEOTAPE LIST (MAL) ***********"},
      {9, "Printing Kan", "       ******** VIDEOTAPE LIST (KAN) ***********"},
  };
  std::vector<VIDEO_STRUCT> tapes;
  // Tape r + 1 gets rating r, so each list holds exactly one tape: rating 4 prints "TYPE
  // 4(S5,,)=5".
  for (uint8_t r = 0; r < 10; ++r)
    tapes.push_back(tape_of(static_cast<uint16_t>(r + 1), "TYPE " + std::to_string(r), r));
  library_of(tapes);
  for (const auto& t : types) {
    SCOPED_TRACE(t.rating);
    std::filesystem::remove("printer.out");
    keys.type("n");
    print_tapes(t.rating);
    EXPECT_EQ(printed(), "\r\r\n\f" + printed_line(t.heading) + printed_line(kTapeDashes) + "\r\r\n" +
                             printed_line("TYPE " + std::to_string(t.rating) + "(S" + std::to_string(t.rating + 1) +
                                          ",,)=" + std::to_string(t.rating + 1)));
    EXPECT_EQ(tape_row(1), padded(std::string(19, ' ') + t.screen_line, 49));
    pop_window();
  }
}

TEST_F(PrintListsTest, TheTwentySeventhTapeStartsTheSecondPageWithoutAHeading) {
  std::vector<VIDEO_STRUCT> tapes;
  std::string entries;
  for (uint16_t n = 1; n <= 27; ++n) {
    // Zero-padded so that name order equals number order; unpadded, "TAPE 10" would sort before
    // "TAPE 2" and the expected entries would be in the wrong order.
    std::string name = "TAPE " + std::string(n < 10 ? "0" : "") + std::to_string(n);
    tapes.push_back(tape_of(n, name, 1));
    entries += "\r\r\n" + printed_line(name + "(S" + std::to_string(n) + ",,)=" + std::to_string(n));
    if (n == 26) entries += kPageBreak;
  }
  library_of(tapes);
  keys.type("N");
  print_tapes(1);
  EXPECT_EQ(printed(), kIndianHead + entries);
}

TEST_F(PrintListsTest, TapeListEndsAtTheEntryWithoutANextEvenWhenRecordsFollow) {
  library_of({tape_of(1, "ALPHA", 1), tape_of(2, "BETA", 1), tape_of(3, "GAMMA", 1)});
  // A stale record past the last entry names a tape of the type.
  std::vector<CUST_INDEX> index = index_entries(sorted_names(std::vector<VIDEO_STRUCT>{
      tape_of(1, "ALPHA", 1), tape_of(2, "BETA", 1)}));
  // GAMMA has a tape on file with the right rating, so it would be printed if the list ran to the
  // end of the index instead of stopping at BETA.
  CUST_INDEX stale{};
  copy_field(stale.name, "GAMMA");
  stale.number = 3;
  index.push_back(stale);
  write_name_index("video.index", index);
  open_and_note_files();
  keys.type("N");
  print_tapes(1);
  EXPECT_EQ(printed(), kIndianHead + "\r\r\n" + printed_line("ALPHA(S1,,)=1") + "\r\r\n" + printed_line("BETA(S2,,)=2"));
}

TEST_F(PrintListsTest, TheFirstEntryIsTheFirstIndexRecordThatNamesATape) {
  library_of({tape_of(1, "ALPHA", 1), tape_of(2, "BETA", 1)});
  // Leading records that name no tape (0, or one past the last) are passed over.
  std::vector<CUST_INDEX> index = index_entries(sorted_names(std::vector<VIDEO_STRUCT>{
      tape_of(1, "ALPHA", 1), tape_of(2, "BETA", 1)}));
  CUST_INDEX none{};
  copy_field(none.name, "NOBODY");
  // With two tapes on file, number 3 is one past the last. `next` is set so that the record cannot
  // be taken for the end of the list; its number alone makes it one to pass over.
  none.number = 3;
  none.next = 1;
  index.insert(index.begin() + 1, none);
  write_name_index("video.index", index);
  open_and_note_files();
  keys.type("N");
  print_tapes(1);
  EXPECT_EQ(printed(), kIndianHead + "\r\r\n" + printed_line("ALPHA(S1,,)=1") + "\r\r\n" + printed_line("BETA(S2,,)=2"));
}

TEST_F(PrintListsTest, SortQuestionTakesOnlyYOrNAndYSortsTheTapesFirst) {
  // "video.index" is stale: it lists ZULU before ALPHA, and BETA not at all.
  library_of({tape_of(1, "ZULU", 1), tape_of(2, "ALPHA", 1), tape_of(3, "BETA", 1)});
  write_name_index("video.index", index_entries({{"ZULU", 1}, {"ALPHA", 2}}));
  open_and_note_files();
  const std::string stale_list =
      kIndianHead + "\r\r\n" + printed_line("ZULU(S1,,)=1") + "\r\r\n" + printed_line("ALPHA(S2,,)=2");
  const std::string sorted_list = kIndianHead + "\r\r\n" + printed_line("ALPHA(S2,,)=2") + "\r\r\n" +
                                  printed_line("BETA(S3,,)=3") + "\r\r\n" + printed_line("ZULU(S1,,)=1");

  // ESC, an extended key and other letters are no answer; the question waits on.
  keys.key(key::kEsc).extended(key::kUp).type("xq");
  keys.type("n");
  print_tapes(1);
  EXPECT_EQ(printed(), stale_list);
  EXPECT_EQ(file_bytes("video.index"), files_before["video.index"]);
  EXPECT_TRUE(was_shown_at(kTapeAreaLeft, kTapeAreaTop, "Do You Want to Sort the Videotapes ?(Y/N) "));
  // The question is 42 characters long and fills screen columns 4 to 45; the cursor waits at
  // column 48, with two blank columns between.
  EXPECT_EQ(keys.frames.back().cursor_x, kTapeAreaLeft + 44);
  pop_window();

  std::filesystem::remove("printer.out");
  keys.type("y");
  print_tapes(1);
  EXPECT_EQ(printed(), sorted_list);
}

TEST_F(PrintListsTest, EveryFailureOfTheTapeListIsReportedAndStopsTheList) {
  const std::string first_entry = "\r\r\n" + printed_line("ALPHA(S1,,)=1");
  // On Linux this device can be opened but refuses writes for want of space, which gives a job
  // that is started and then cannot be delivered.
  const std::string full = "/dev/full";
  // For ALPHA and BETA the list's reads are the index (1), ALPHA's tape (2), its stars (3) and
  // BETA's tape (4). A failure at read 2 or 3 leaves just the heading: the blank line before an
  // entry is sent once the entry's records have been read.
  const struct Case {
    const char* what;
    std::string printer;  // "" the file printer of the test
    FileOp op;
    int nth;
    // The first key answers the sort question and ESC closes the message. A printer that is not
    // ready is found before the question, so that case has two ESCs, one for each message.
    const char* keys;
    std::vector<std::string> messages;
    bool job;  // whether a job reached the printer
    std::string printed;
  } cases[] = {
      {"index read", "", FileOp::read, 1, "N\x1b", {" Tapes index read error, <ESC> to continue "}, true, kIndianHead},
      {"tape read", "", FileOp::read, 2, "N\x1b", {" Video file read error, <ESC> to continue "}, true, kIndianHead},
      {"star read", "", FileOp::read, 3, "N\x1b", {" star file read error, <ESC> to continue "}, true, kIndianHead},
      {"second tape read", "", FileOp::read, 4, "N\x1b", {" Video file read error, <ESC> to continue "}, true,
       kIndianHead + first_entry},
      {"the sort's read", "", FileOp::read, 1, "Y\x1b", {" Video file read error, <ESC> to continue "}, false, ""},
      {"write to the printer", "", FileOp::write, 1, "N\x1b", {" Cannot write to printer, <ESC> to go back"}, true,
       ""},
      {"printer that cannot be opened", "file:" + (dir / "gone" / "printer.out").string(), FileOp::read, 0,
       "N\x1b", {" Cannot write to printer, <ESC> to go back"}, false, ""},
      {"job that cannot be sent", "file:" + full, FileOp::read, 0, "N\x1b",
       {" Cannot write to printer, <ESC> to go back"}, false, ""},
      {"printer not ready", "device:" + (dir / "gone" / "lp").string(), FileOp::read, 0, "\x1b\x1b",
       {"Check Printer and Hit <ESC> to Continue", "Cannot Write to Printer,<ESC> to exit"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_stack_reset();
    keys.frames.clear();
    std::filesystem::remove("printer.out");
    library_of({tape_of(1, "ALPHA", 1), tape_of(2, "BETA", 1)});
    use_printer(c.printer.empty() ? "file:" + (dir / "printer.out").string() : c.printer);
    // Armed after the files are written and opened, so that `nth` counts the list's own operations
    // and not those of the setup.
    fail_file_op(c.op, c.nth);
    keys.type(c.keys);
    print_tapes(1);
    clear_file_faults();
    for (const std::string& m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
    EXPECT_EQ(any_job(), c.job);
    EXPECT_EQ(printed(), c.printed);
    expect_files_unchanged();
  }
}

// --- the printer check ---

TEST_F(PrintListsTest, APrinterReadyAgainAtTheRetryIsPrintedOn) {
  Owner owner;
  // This test has its own backend because the key has to have a side effect. Frames and keys are
  // therefore checked on `owner`, and print_customers, which looks at `keys`, cannot be used.
  set_backend(&owner);
  customers_of({make_customer(1, "SMITH", "JOHN")});
  // The device appears while the first message waits: the owner switched it on.
  const std::string device = (dir / "lp").string();
  use_printer("device:" + device);
  // Creating an empty file at the device's path is what makes the printer ready. It happens as the
  // ESC is read, hence after the first check failed and before the retry.
  owner.at_key = [&device] { write_file(device, "", 0); };
  owner.key(key::kEsc);
  display_menu(19);
  cprint();
  EXPECT_EQ(owner.keys_left(), 0u);
  EXPECT_TRUE(message_window_was_shown(owner, " Check Printer and Hit <ESC> to Continue"));
  EXPECT_FALSE(message_window_was_shown(owner, " Cannot Write to Printer Hit <ESC> to exit"));
  std::vector<uint8_t> bytes = file_bytes(device);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kCustomerHead + "\r\r\n" + printed_line("SMITH JOHN(,. Tel.)=1"));
  // `owner` is a local object; the backend must point back to `keys` before it goes out of scope,
  // because TearDown runs afterwards.
  set_backend(&keys);
}

// --- the customer list ---

TEST_F(PrintListsTest, CustomerListPrintsEveryCustomerOfTheIndexDeletedOnesIncluded) {
  customers_of({customer_of(1, "SMITH", "JOHN", "12 HIGH ST", "LEEDS", "555-0101"),
                customer_of(2, "ADAMS", "MARY", "3 MILL LANE", "YORK", "555-0202", kCustDeleted),
                customer_of(3, "BAKER", "", "", "", "")});
  print_customers();
  EXPECT_EQ(printed(), kCustomerHead + "\r\r\n" + printed_line("ADAMS MARY(3 MILL LANE,YORK. Tel.555-0202)=2") +
                           "\r\r\n" + printed_line("BAKER (,. Tel.)=3") + "\r\r\n" +
                           printed_line("SMITH JOHN(12 HIGH ST,LEEDS. Tel.555-0101)=1"));
  EXPECT_EQ(cust_row(1), padded("Reading, Please wait", 45));
  EXPECT_EQ(cust_row(2), padded("SMITH JOHN", 45));
  EXPECT_EQ(console.fore, 7);
  EXPECT_TRUE(keys.frames.empty()) << "a list that prints never waits";
  expect_files_unchanged();
}

TEST_F(PrintListsTest, TheTwentySeventhCustomerStartsTheSecondPage) {
  std::vector<CUST_STRUCT> customers;
  std::string entries;
  for (uint16_t n = 1; n <= 27; ++n) {
    std::string name = "NAME" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    customers.push_back(make_customer(n, name, "A"));
    entries += "\r\r\n" + printed_line(name + " A(,. Tel.)=" + std::to_string(n));
    if (n == 26) entries += kPageBreak;
  }
  customers_of(customers);
  print_customers();
  EXPECT_EQ(printed(), kCustomerHead + entries);
}

TEST_F(PrintListsTest, EveryFailureOfTheCustomerListIsReportedAndStopsTheList) {
  // 40 customers: the index is read in blocks, the second from entry 17 on, before
  // the customers are.
  std::vector<CUST_STRUCT> customers;
  std::string first_sixteen;
  for (uint16_t n = 1; n <= 40; ++n) {
    std::string name = "NAME" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    customers.push_back(make_customer(n, name));
    if (n <= 16) first_sixteen += "\r\r\n" + printed_line(name + " (,. Tel.)=" + std::to_string(n));
  }
  // Reads 1 and 2 are the two index blocks and read 3 is the first customer. The case of read 3
  // expects a blank line after the heading because this list sends it before it reads the
  // customer, unlike the tape list.
  const struct Case {
    const char* what;
    std::string printer;
    FileOp op;
    int nth;
    const char* keys;
    std::vector<std::string> messages;
    bool job;
    std::string printed;
  } cases[] = {
      {"index read", "", FileOp::read, 1, "\x1b", {" Cust index read error, <ESC> to continue "}, true, kCustomerHead},
      {"index read in the middle", "", FileOp::read, 2, "\x1b", {" Cust index read error, <ESC> to continue "}, true,
       kCustomerHead + first_sixteen},
      {"customer read", "", FileOp::read, 3, "\x1b", {" cust file read error, <ESC> to continue "}, true,
       kCustomerHead + "\r\r\n"},
      {"write to the printer", "", FileOp::write, 1, "\x1b", {" Print ERROR, <ESC> to go back"}, true, ""},
      {"printer that cannot be opened", "file:" + (dir / "gone" / "printer.out").string(), FileOp::read, 0, "\x1b",
       {" Print ERROR, <ESC> to go back"}, false, ""},
      {"job that cannot be sent", "file:/dev/full", FileOp::read, 0, "\x1b", {" Print ERROR, <ESC> to go back"},
       false, ""},
      {"printer not ready", "device:" + (dir / "gone" / "lp").string(), FileOp::read, 0, "\x1b\x1b",
       {" Check Printer and Hit <ESC> to Continue", " Cannot Write to Printer Hit <ESC> to exit"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_stack_reset();
    keys.frames.clear();
    std::filesystem::remove("printer.out");
    customers_of(customers);
    use_printer(c.printer.empty() ? "file:" + (dir / "printer.out").string() : c.printer);
    fail_file_op(c.op, c.nth);
    keys.type(c.keys);
    print_customers();
    clear_file_faults();
    for (const std::string& m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
    EXPECT_EQ(any_job(), c.job);
    EXPECT_EQ(printed(), c.printed);
    expect_files_unchanged();
  }
}

TEST_F(PrintListsTest, CustomersAddedSinceTheSortEndTheListAtTheEndOfTheIndex) {
  std::vector<CUST_STRUCT> customers = {make_customer(1, "SMITH"), make_customer(2, "ADAMS")};
  write_indexed_customers(customers);
  // BAKER is added after the index was written, so "cust" holds three records and the index two
  // names. The two are printed, and looking for a third runs off the end of the index, which is
  // reported as a read error.
  customers.push_back(make_customer(3, "BAKER"));
  write_customers(customers);
  open_and_note_files();
  keys.key(key::kEsc);
  print_customers();
  EXPECT_TRUE(message_window_was_shown(keys, " Cust index read error, <ESC> to continue "));
  EXPECT_EQ(printed(), kCustomerHead + "\r\r\n" + printed_line("ADAMS (,. Tel.)=2") + "\r\r\n" +
                           printed_line("SMITH (,. Tel.)=1"));
}

TEST_F(PrintListsTest, ACustomerTheIndexNamesPastTheEndOfTheFileStopsTheListThere) {
  // BAKER, number 3, is in the index but no longer in "cust".
  write_indexed_customers({make_customer(1, "SMITH"), make_customer(2, "ADAMS"), make_customer(3, "BAKER")});
  // Keeps records 1 and 2. In name order ADAMS (2) is printed, BAKER (3) cannot be read, and SMITH
  // (1) is not reached although its record is still there.
  truncate_file("cust", 2 * static_cast<long>(sizeof(CUST_STRUCT)));
  open_and_note_files();
  keys.key(key::kEsc);
  print_customers();
  EXPECT_TRUE(message_window_was_shown(keys, " cust file read error, <ESC> to continue "));
  EXPECT_EQ(printed(), kCustomerHead + "\r\r\n" + printed_line("ADAMS (,. Tel.)=2") + "\r\r\n");
  EXPECT_EQ(cust_row(2), padded("ADAMS", 45)) << "the last name printed stays shown";
}

TEST_F(PrintListsTest, AFileHoldingMoreRecordsThanTheStoreCanNumberPrintsNothing) {
  // 65535 records: the next number wraps to 0, which names no record.
  const struct {
    const char* what;
    const char* file;
    long record_size;
    std::function<void()> command;
    const char* keys;
    const char* message;
  } cases[] = {
      {"tape list", "tapes", sizeof(VIDEO_STRUCT), [] { print_by_rating(1); }, "N\x1b", "VIDEO FILE PROBLEM"},
      {"customer list", "cust", sizeof(CUST_STRUCT), [] { display_menu(19); cprint(); }, "\x1b",
       "CUST FILE PROBLEM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window_stack_reset();
    library_of({tape_of(1, "ALPHA", 1)});
    customers_of({make_customer(1, "SMITH")});
    close_all_files();
    // Lengthens the file, which held one record, to 65535 records. The next number would be 65535
    // + 1, which is 0 in 16 bits. The files are closed first and opened again after, so the
    // program sees the new length.
    truncate_file(c.file, 65535 * c.record_size);
    open_library_files();
    keys.type(c.keys);
    c.command();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(message_window_was_shown(keys, c.message));
    EXPECT_FALSE(any_job());
  }
}

// --- printing a text file ---

TEST_F(PrintListsTest, PrinterCopiesAFileOfTheWorkingDirectoryAndSaysSo) {
  // Eight characters, CR, LF and a form feed make the 11 bytes. The name on disk is in lower case
  // while the command gets capitals, so the copy must find it whatever its case.
  write_file("letter.txt", "DEAR SIR\r\n\x0c", 11);
  put_window1(1, 3, 1, 8, 65, 15, " PRINT LETTERS ", "");
  printer("LETTER.TXT");
  EXPECT_EQ(printed(), std::string("DEAR SIR\r\n\x0c"));
  EXPECT_EQ(text_at(6, 10, 24), "        1 file(s) copied");

  // Inside an open job the file follows what was written before, in the same job.
  std::filesystem::remove("printer.out");
  prn_fp = open_printer();
  ASSERT_NE(prn_fp, nullptr);
  // This LF becomes CR LF on its way to the printer, while the letter's own CR LF arrives as it
  // is: the copy passes the file's bytes through without translating them.
  ASSERT_TRUE(prn_write(prn_fp, "\n\f"));
  printer("LETTER.TXT");
  ASSERT_EQ(close_printer(prn_fp), 0);
  EXPECT_EQ(printed(), std::string("\r\n\fDEAR SIR\r\n\x0c"));
}

TEST_F(PrintListsTest, PrinterLooksOnlyWhereTheNameSays) {
  // A file on PATH is not copied: the copy looks in the working directory.
  const char* old_path = std::getenv("PATH");
  // Copied at once, since a later setenv may invalidate the pointer getenv returned.
  const std::string saved_path = old_path == nullptr ? "" : old_path;
  std::filesystem::create_directory(dir / "bin");
  write_file("bin/memo", "MEMO", 4);
  setenv("PATH", (dir / "bin").c_str(), 1);
  put_window1(1, 3, 1, 8, 65, 15, " PRINT LETTERS ", "");
  printer("MEMO");
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(text_at(6, 10, 23), "File not found - MEMO  ");
  EXPECT_FALSE(any_job());

  // A name with its folder is found there.
  std::filesystem::create_directory(dir / "LETTERS");
  write_file("LETTERS/memo", "MEMO", 4);
  printer("LETTERS/MEMO");
  EXPECT_EQ(printed(), "MEMO");

  // A copy that cannot read its file copies nothing, and says so.
  std::filesystem::remove("printer.out");
  // LETTERS is a folder: the name is found, so there is no "File not found", but nothing can be
  // read from it.
  printer("LETTERS");
  EXPECT_EQ(text_at(6, 10, 24), "        0 file(s) copied");
  EXPECT_EQ(printed(), "");
}

}  // namespace
