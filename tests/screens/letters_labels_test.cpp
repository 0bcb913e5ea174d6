// Letters and mailing labels: the questions, and the bytes the printer receives
// through the file printer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/ui/window_stack.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/letters_labels.h"
#include "store/print_lists.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace {

// Both windows' text areas start at screen column 3, row 9.
constexpr int kAreaLeft = 3, kAreaTop = 9;

// The files a command reads here but must leave alone. with_label_spacing records their bytes and
// expect_files_unchanged compares them, so a test that alters one has to call with_label_spacing
// again before it compares.
constexpr const char* kDataFiles[] = {"cust", "setup"};
// The line ends are CR LF in the file already and the copy is expected byte for byte, so they
// arrive without the second CR that printed_line adds.
constexpr const char* kLetter = "DEAR CUSTOMER,\r\nNEW TAPES THIS WEEK.\r\n";

// Expected when the printer cannot be opened, when a write fails and when the finished job cannot
// be sent; one ESC closes it.
constexpr const char* kPrinterError = " Cannot write to printer, <ESC> to go back";
// A printer that is not ready shows this message and then the next one, so such a case needs two
// ESC keys in its script.
constexpr const char* kCheckPrinter = " Check Printer and Hit <ESC> to Continue";
constexpr const char* kCannotWrite = " Cannot Write to Printer Hit <ESC> to exit";

// A line the program ends with CR LF, as the printer receives it.
std::string printed_line(const std::string& text) { return text + "\r\r\n"; }
// LF and a form feed, as the printer receives them: the start of a letter, and the
// end of a label when labels are a page each.
const std::string kNewPage = "\r\n\f";

// Gives each test a file printer, a letter, five customers and a setup record. A test queues keys,
// lets run() drive one command through them, then checks the screen cells, the bytes in
// printer.out and the unchanged data files. The bare file names and the paths built from `dir`
// must mean the same place, or printed() would look beside the job.
class LettersLabelsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    use_printer("file:" + (dir / "printer.out").string());
    // The value is copied into a string at once because a later setenv may invalidate the pointer.
    // A PATH that was not set is kept as an empty one.
    const char* path = std::getenv("PATH");
    saved_path_ = path == nullptr ? "" : path;
    write_file("letter", kLetter, std::strlen(kLetter));
    // Five customers; number 3 is deleted.
    std::vector<CUST_STRUCT> customers;
    // Each row holds last name, first name, street and town; row n - 1 belongs to customer number
    // n.
    const char* names[][4] = {{"SMITH", "JOHN", "12 HIGH ST", "LEEDS"},
                              {"JONES", "MARY", "3 MILL LANE", "YORK"},
                              {"GONE", "AWAY", "NOWHERE", "NOWHERE"},
                              {"PATEL", "ANIL", "7 PARK RD", "BRADFORD"},
                              {"KHAN", "AMIR", "9 HILL ST", "LEEDS"}};
    for (uint16_t n = 1; n <= 5; ++n) {
      CUST_STRUCT c = make_customer(n, names[n - 1][0], names[n - 1][1]);
      copy_field(c.street, names[n - 1][2]);
      copy_field(c.town_and_state, names[n - 1][3]);
      customers.push_back(c);
    }
    // Index 2 is customer number 3. The record stays in the file, so the labels screen still
    // counts five customers while printing passes over this one.
    customers[2].status = kCustDeleted;
    write_customers(customers);
    // Comes last, because it opens the handles and records the bytes to compare with, and both
    // must see the customers just written.
    with_label_spacing(0);
  }
  // The printer variable is removed before the settings are loaded again; the other way round they
  // would keep this test's printer for the next one.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("ZAM_PRINTER");
    load_settings();
    HeadlessTest::TearDown();
  }

  // Setting the variable is not enough: the settings have to be loaded again to take it up. The
  // tests use a "file:" prefix for output to a path and "device:" for a printer that must be
  // ready.
  static void use_printer(const std::string& printer) {
    setenv("ZAM_PRINTER", printer.c_str(), 1);
    load_settings();
  }
  // Closes the handles before it rewrites the setup file, opens both files again and records their
  // bytes last, so that the new spacing counts as the state before the command.
  void with_label_spacing(int16_t spacing) {
    close_all_files();
    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.label_spacing = spacing;
    write_records<SETUP_STRUCT>("setup", {setup});
    cust_fp = file_open("cust", "r+b");
    setup_fp = file_open("setup", "r+b");
    for (const char* name : kDataFiles) files_before[name] = file_bytes(name);
  }
  void expect_files_unchanged() {
    for (const char* name : kDataFiles) EXPECT_EQ(file_bytes(name), files_before[name]) << name << " changed";
  }
  // Gives an empty string both for a job without bytes and for no job at all; any_job() tells the
  // two apart.
  static std::string printed() {
    std::vector<uint8_t> bytes = file_bytes("printer.out");
    return std::string(bytes.begin(), bytes.end());
  }
  static bool any_job() { return std::filesystem::exists("printer.out"); }

  // Runs a command on the queued keys; they must all be used, and its window stays open.
  void run(void (*command)()) {
    // With the stack reset, the command's own window becomes number 1, which the check on widx()
    // relies on. The frames are cleared so that a message left from an earlier run cannot satisfy
    // a later check.
    window_stack_reset();
    keys.frames.clear();
    command();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1);
    // A null handle shows that the command closed the printer, also on its failure paths.
    EXPECT_EQ(prn_fp, nullptr);
  }

  // Rows count from 1 inside the text area: row(3, n) reads screen row 9 + 3 - 1 = 11.
  static std::string row(int y, int length) { return text_at(kAreaLeft, kAreaTop + y - 1, length); }

  // The label of customer `n` of the fixture, as printed before its feed.
  static std::string label_of(const std::string& first, const std::string& last, const std::string& street,
                              const std::string& town) {
    // The town gets no line end of its own, since what follows it depends on the label spacing:
    // kNewPage for 0, otherwise one line end for each unit.
    const std::string indent(24, ' ');
    return printed_line("                     TO:") + printed_line(indent + first + " " + last) +
           printed_line(indent + street + ",") + indent + town;
  }

  std::map<std::string, std::vector<uint8_t>> files_before;

 private:
  std::string saved_path_;
};

// --- letters ---

TEST_F(LettersLabelsTest, EachLetterStartsANewPageAndCopiesTheFileUnchanged) {
  keys.type("letter\r").type("2\r").type("\r");
  run(print_letters);
  // The feed comes before each letter and none follows the last one.
  EXPECT_EQ(printed(), kNewPage + kLetter + kNewPage + kLetter);
  EXPECT_EQ(text_at(25, 8, 15), " PRINT LETTERS ");
  // 27 blanks, the 16 characters of the hint and 33 blanks make up the 76 cells read, so remains
  // of another text on that row would fail the check.
  EXPECT_EQ(text_at(3, 25, 76), std::string(27, ' ') + "<ESC> to go back" + std::string(33, ' '));
  EXPECT_EQ(back_at(kAreaLeft, kAreaTop), 3);
  EXPECT_EQ(row(1, 30), "Enter the file name to print: ");
  EXPECT_EQ(fore_at(kAreaLeft, kAreaTop), 15);
  EXPECT_EQ(text_at(kAreaLeft + 3, kAreaTop + 1, 24), "        1 file(s) copied");  // from column 4
  EXPECT_EQ(row(3, 39), " Is ABOVE information CORRECT ? (Y/N)..");
  EXPECT_EQ(fore_at(kAreaLeft, kAreaTop + 2), 4);
  EXPECT_EQ(row(4, 21), "Please Wait, Printing");
  EXPECT_EQ(fore_at(kAreaLeft, kAreaTop + 3), 14);
  expect_files_unchanged();
}

TEST_F(LettersLabelsTest, ALetterNameIsAcceptedWhenFoundHereOrAlongPath) {
  // Not found and empty: a beep each, and the name is asked again.
  keys.type("nofile\r").type("\r").type("LETTER\r").type("1\r").type("\r");
  run(print_letters);
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(printed(), kNewPage + kLetter);

  // Found only along PATH: accepted, but the copy looks in the working directory.
  std::filesystem::create_directory(dir / "letters");
  write_file("letters/memo", "MEMO", 4);
  setenv("PATH", (dir / "letters").c_str(), 1);
  // Removes the first run's output, so that what is read below can only come from the second run.
  std::filesystem::remove("printer.out");
  keys.type("memo\r").type("1\r").type("\r");
  run(print_letters);
  EXPECT_EQ(text_at(kAreaLeft + 3, kAreaTop + 1, 21), "File not found - MEMO");
  // The feed goes out before the copy is tried, so a letter that cannot be copied still leaves the
  // start of a page.
  EXPECT_EQ(printed(), kNewPage);
}

TEST_F(LettersLabelsTest, LetterCountsAndAnswersThatPrintNothingOrGoAhead) {
  // A count may hold an Enter of its own and then stands for two entries. Cut to 16 bits, 70000
  // would be 4464 and -40000 would be 25536, so a wrapped count would show as thousands of
  // letters.
  const struct {
    const char* count;
    const char* answer;
    int letters;  // -1: nothing printed, no job
  } cases[] = {
      {"0", "", 0},   {"-3", "", 0},  {"", "", 0},   {"ABC", "", 0}, {"1", "", 1},  {"1", "Y", 1},
      {"1", "X", 1},  {"1", "N", -1}, {"1", "NO", -1}, {"1", "n", -1}, {"3", "", 3},
      // Counts beyond 16 bits are not wrapped round: asked again after a beep.
      {"70000\r2", "", 2}, {"-40000\r1", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " / " + c.answer);
    std::filesystem::remove("printer.out");
    keys.type("letter\r").type(c.count).type("\r").type(c.answer).type("\r");
    run(print_letters);
    // A count of 0 still opens and closes the printer and leaves an empty job; an answer beginning
    // with N leaves no job.
    EXPECT_EQ(any_job(), c.letters >= 0);
    std::string expected;
    for (int k = 0; k < c.letters; ++k) expected += kNewPage + kLetter;
    EXPECT_EQ(printed(), expected);
  }
}

TEST_F(LettersLabelsTest, EveryFailureOfTheLettersIsReportedAndNothingMoreIsPrinted) {
  // `keys` holds one ESC for each expected message. `job` refers to printer.out in the test
  // directory, so it is false for /dev/full, which can be opened but refuses the data.
  const struct {
    const char* what;
    std::string printer;
    const char* keys;
    std::vector<std::string> messages;
    bool job;
  } cases[] = {
      {"printer not ready", "device:" + (dir / "gone" / "lp").string(), "\x1b\x1b", {kCheckPrinter, kCannotWrite},
       false},
      {"printer that cannot be opened", "file:" + (dir / "gone" / "printer.out").string(), "\x1b", {kPrinterError},
       false},
      {"job that cannot be sent", "file:/dev/full", "\x1b", {kPrinterError}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_printer(c.printer);
    keys.type("letter\r").type("2\r").type("\r").type(c.keys);
    run(print_letters);
    for (const std::string& m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
    EXPECT_EQ(any_job(), c.job);
    expect_files_unchanged();
  }

  // A failed write of the feed stops the copies.
  use_printer("file:" + (dir / "printer.out").string());
  // The first letter's feed is write 1 and copying the file is not counted, so write 2 is the
  // second letter's feed. Of three letters asked for, one is printed.
  fail_file_op(FileOp::write, 2);
  keys.type("letter\r").type("3\r").type("\r").key(key::kEsc);
  run(print_letters);
  EXPECT_TRUE(message_window_was_shown(keys, kPrinterError));
  EXPECT_EQ(printed(), kNewPage + kLetter);
}

// --- labels ---

TEST_F(LettersLabelsTest, LabelsOfTheActiveCustomersOfTheRangeWithEachSpacing) {
  const std::string jones = label_of("MARY", "JONES", "3 MILL LANE", "YORK");
  const std::string patel = label_of("ANIL", "PATEL", "7 PARK RD", "BRADFORD");
  const std::string six_line_ends = "\r\r\n\r\r\n\r\r\n\r\r\n\r\r\n\r\r\n";
  const struct {
    int16_t spacing;
    std::string printed;
  } cases[] = {
      {0, jones + kNewPage + patel + kNewPage},
      {6, jones + six_line_ends + patel + six_line_ends},
      {1, jones + "\r\r\n" + patel + "\r\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spacing);
    std::filesystem::remove("printer.out");
    with_label_spacing(c.spacing);
    // Customers 2 to 4: the deleted number 3 gets no label.
    keys.type("2\r").type("4\r").type("\r");
    run(print_labels);
    EXPECT_EQ(printed(), c.printed);
    EXPECT_EQ(text_at(26, 8, 14), " PRINT LABELS ");
    EXPECT_EQ(text_at(3, 25, 76), std::string(27, ' ') + "<ESC> to go back" + std::string(33, ' '));
    // The count includes the deleted customer.
    EXPECT_EQ(row(1, 24), "Total Customers Found: 5");
    EXPECT_EQ(row(3, 43), "Enter the Last Customer's number to Print: ");
    EXPECT_EQ(row(4, 39), " Is ABOVE information CORRECT ? (Y/N)..");
    EXPECT_EQ(fore_at(kAreaLeft, kAreaTop + 3), 4);
    EXPECT_EQ(fore_at(kAreaLeft, kAreaTop), 14);
    // The row keeps the name of the last label printed; the two blanks after its 10 characters
    // belong to the check.
    EXPECT_EQ(row(2, 12), "PATEL ANIL  ");
    EXPECT_EQ(row(5, 21), "Please Wait, Printing");
    expect_files_unchanged();
  }
}

TEST_F(LettersLabelsTest, LabelNumbersNameACustomerOfTheFile) {
  // Empty: asked again without a beep. Above the count, 0 and no number: a beep each.
  keys.type("\r").type("6\r").type("0\r").type("X\r").type("5\r");
  keys.type("\r").type("99999\r").type("5\r").type("\r");
  run(print_labels);
  // Three beeps come from 6, 0 and X at the first number and one from 99999 at the last; the two
  // empty entries add none.
  EXPECT_EQ(beeps(), 4);
  EXPECT_EQ(printed(), label_of("AMIR", "KHAN", "9 HILL ST", "LEEDS") + kNewPage);
  EXPECT_EQ(row(3, 43), "Enter the Last Customer's number to Print: ");

  // A first number above the last prints nothing; the printer is opened and closed.
  std::filesystem::remove("printer.out");
  // Each number is checked against the file but not against the other, so 4 to 2 is accepted and
  // gives an empty range.
  keys.type("4\r").type("2\r").type("\r");
  run(print_labels);
  EXPECT_TRUE(any_job());
  EXPECT_EQ(printed(), "");

  // Only an answer beginning with N stops.
  std::filesystem::remove("printer.out");
  keys.type("1\r").type("1\r").type("no\r");
  run(print_labels);
  EXPECT_FALSE(any_job());
}

TEST_F(LettersLabelsTest, EveryFailureOfTheLabelsIsReportedAndStopsThem) {
  // Twenty customers, read in blocks: the second block starts at customer 17.
  std::vector<CUST_STRUCT> customers;
  std::string first_sixteen;
  for (uint16_t n = 1; n <= 20; ++n) {
    customers.push_back(make_customer(n, "NAME" + std::to_string(n), "A"));
    // These customers have no street or town, so their labels end with an indented comma and a
    // line of indent alone.
    if (n <= 16) first_sixteen += label_of("A", "NAME" + std::to_string(n), "", "") + kNewPage;
  }
  // The handles still belong to the five-customer file; with_label_spacing in the loop closes and
  // reopens them before the command runs.
  write_customers(customers);
  const std::string here = "file:" + (dir / "printer.out").string();
  // `nth` counts the operations of the command: read 1 is the setup record, read 2 customers 1 to
  // 16 and read 3 the rest. The setup is read before any question, hence `asks` is false there,
  // and the printer is opened before the first customer read, hence `job` is true.
  const struct {
    const char* what;
    std::string printer;
    FileOp op;
    int nth;
    const char* keys;  // after the two numbers and the answer, when asked
    bool asks;         // whether the numbers are asked
    std::vector<std::string> messages;
    bool job;
    std::string printed;
  } cases[] = {
      {"setup read", here, FileOp::read, 1, "\x1b", false, {" Setup file read error, <ESC> to continue "}, false, ""},
      {"customer read", here, FileOp::read, 2, "\x1b", true, {" cust file read error, <ESC> to continue "}, true, ""},
      {"customer read in the middle", here, FileOp::read, 3, "\x1b", true,
       {" cust file read error, <ESC> to continue "}, true, first_sixteen},
      {"write to the printer", here, FileOp::write, 1, "\x1b", true, {kPrinterError}, true, ""},
      {"printer not ready", "device:" + (dir / "gone" / "lp").string(), FileOp::read, 0, "\x1b\x1b", true,
       {kCheckPrinter, kCannotWrite}, false, ""},
      {"printer that cannot be opened", "file:" + (dir / "gone" / "printer.out").string(), FileOp::read, 0, "\x1b",
       true, {kPrinterError}, false, ""},
      {"job that cannot be sent", "file:/dev/full", FileOp::read, 0, "\x1b", true, {kPrinterError}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("printer.out");
    with_label_spacing(0);
    use_printer(c.printer);
    if (c.asks) keys.type("1\r").type("20\r").type("\r");
    keys.type(c.keys);
    // Armed after the files are written and opened, so that none of that preparation uses up the
    // count.
    fail_file_op(c.op, c.nth);
    run(print_labels);
    clear_file_faults();
    for (const std::string& m : c.messages) EXPECT_TRUE(message_window_was_shown(keys, m)) << m;
    EXPECT_EQ(any_job(), c.job);
    EXPECT_EQ(printed(), c.printed);
    expect_files_unchanged();
  }
}

TEST_F(LettersLabelsTest, ACustomerFileOfMoreRecordsThanNumbersGetsNoLabels) {
  // 65535 records: the next number wraps to 0, which names no record.
  close_all_files();
  // The file must be closed while its length changes; the handles opened afterwards then see the
  // new size.
  truncate_file("cust", 65535 * static_cast<long>(sizeof(CUST_STRUCT)));
  cust_fp = file_open("cust", "r+b");
  setup_fp = file_open("setup", "r+b");
  // A single ESC closes the message; no customer number is asked for.
  keys.key(key::kEsc);
  run(print_labels);
  EXPECT_TRUE(message_window_was_shown(keys, "CUST FILE PROBLEM"));
  EXPECT_FALSE(any_job());
}

// --- both ---

TEST_F(LettersLabelsTest, EscAtEveryQuestionPrintsNothingAndChangesNoFile) {
  // Each script answers the questions before the tested one with accepted values, so that the ESC
  // lands on the question named in `what`.
  const struct {
    const char* what;
    void (*command)();
    const char* keys;
  } cases[] = {
      {"letter's name", print_letters, "\x1b"},
      {"number of letters", print_letters, "letter\r\x1b"},
      {"letters' confirmation", print_letters, "letter\r1\r\x1b"},
      {"first customer", print_labels, "\x1b"},
      {"last customer", print_labels, "1\r\x1b"},
      {"labels' confirmation", print_labels, "1\r5\r\x1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keys.type(c.keys);
    run(c.command);
    EXPECT_FALSE(any_job());
    expect_files_unchanged();
  }
}

}  // namespace
