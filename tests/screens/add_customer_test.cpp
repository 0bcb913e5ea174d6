/*
 * Drives the add-customer command through a scripted keyboard, then checks the headless screen,
 * the beeps and the exact bytes left in the cust and hist files. Each test queues every key first
 * and then runs add_cust(), because the command reads its keys synchronously. A script ending in
 * Esc lets the command return; one that simply stops makes it throw KeyScriptExhausted, which
 * freezes the screen at the question being asked. Expected records are built byte by byte, so a
 * change in the record layout fails here too. Faults in writing, flushing or sizing a file are
 * armed just before the command runs.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/records.h"
#include "platform/keyboard.h"
#include "store/add_customer.h"
#include "store/menus.h"
#include "tests/support/harness.h"

namespace {

// The window's text area starts at screen column 7, row 3.
int sx(int x) { return x + 6; }
// Window coordinates count from 1, so sx(1), sy(1) is screen cell 7, 3, and the confirmation
// question on row 9 stands at screen row 11.
int sy(int y) { return y + 2; }

// A new customer's history record is expected to be zero in every byte, so comparing whole records
// also catches stray data in fields no test names.
const std::vector<uint8_t> kEmptyHistory(sizeof(HIST_STRUCT), 0);

// Holds fresh, empty data files and the open menu window for each test. The command works on the
// global cust_fp and hist_fp, so a test that prepares its own files must close these and open them
// again.
class AddCustomerTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Mode w+b creates the file or empties it. A test with existing records has to reopen with
    // r+b, or its records would be gone before the command starts.
    cust_fp = file_open("cust", "w+b");
    hist_fp = file_open("hist", "w+b");
    // The window the customer menu opens around the command.
    display_menu(12);
  }

  // Types the five entries in the form's order, each with its Enter, and stops there. The answer
  // to the confirmation question is left to the caller, since that is where the tests differ.
  void type_customer(const char* last, const char* first, const char* street, const char* town, const char* phone) {
    for (const char* entry : {last, first, street, town, phone}) keys.type(entry).key(13);
  }

  // Runs the command until the key script runs out, leaving the screen as it was
  // while the command waited.
  void run_until_keys_run_out() { EXPECT_THROW(add_cust(), KeyScriptExhausted); }

  // Lays out one active customer by hand: last name at 0, first name at 16, street at 32, town at
  // 56, phone at 80, number at 94 and status at 96. The texts must already be in upper case, as
  // the command stores them, and short enough for their fields, because nothing is checked here.
  static std::vector<uint8_t> customer_bytes(const char* last, const char* first, const char* street, const char* town,
                                             const char* phone, uint16_t number) {
    // Starting from zeros gives each text its terminator and padding; the copies below leave the
    // terminator out.
    std::vector<uint8_t> b(sizeof(CUST_STRUCT), 0);
    std::memcpy(&b[0], last, std::strlen(last));
    std::memcpy(&b[16], first, std::strlen(first));
    std::memcpy(&b[32], street, std::strlen(street));
    std::memcpy(&b[56], town, std::strlen(town));
    std::memcpy(&b[80], phone, std::strlen(phone));
    // The number is stored low byte first: customer 4 gives the bytes 4, 0.
    b[94] = static_cast<uint8_t>(number & 0xFF);
    b[95] = static_cast<uint8_t>(number >> 8);
    b[96] = 1;  // active; tapes, chain, history count, paid, counter and member all 0
    return b;
  }

  // Takes the first vector by value and extends that copy, so a caller's snapshot of the file
  // stays usable after the call.
  static std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(AddCustomerTest, FormShowsPromptsNumberAndQuestion) {
  type_customer("smith", "ann", "12 main st", "springfield il 62701", "555-0101");
  run_until_keys_run_out();

  EXPECT_EQ(text_at(sx(1), sy(1), 36), "1. Enter Customer's Last Name: SMITH");
  EXPECT_EQ(text_at(sx(1), sy(2), 35), "2. Enter Customer's First Name: ANN");
  EXPECT_EQ(text_at(sx(1), sy(3), 43), "3. Enter Street Address(#,Name): 12 MAIN ST");
  EXPECT_EQ(text_at(sx(1), sy(4), 49), "4. Enter Town,State and Zip: SPRINGFIELD IL 62701");
  EXPECT_EQ(text_at(sx(1), sy(5), 31), "5. Enter Phone Number: 555-0101");
  EXPECT_EQ(text_at(sx(1), sy(7), 23), "Customer ID Number is 1");
  // The label takes 22 columns, so the number begins at column 23 and is checked there for a
  // colour of its own.
  EXPECT_EQ(fore_at(sx(1), sy(7)), 15);
  EXPECT_EQ(fore_at(sx(23), sy(7)), 6);
  EXPECT_EQ(text_at(sx(1), sy(9), 37), "Is ABOBE information correct? (Y/N): ");
  EXPECT_EQ(fore_at(sx(1), sy(9)), 5);
  EXPECT_EQ(fore_at(sx(1), sy(1)), 1);
  EXPECT_EQ(back_at(sx(1), sy(1)), 7);
  // Waiting for the answer just after the question.
  EXPECT_EQ(console.cursor_x, sx(38));
  // The question is 37 characters long, which puts the waiting cursor at column 38. Both files
  // must still be empty at this point: showing a number does not store anything.
  EXPECT_EQ(console.cursor_y, sy(9));
  EXPECT_TRUE(file_bytes("cust").empty());
  EXPECT_TRUE(file_bytes("hist").empty());
}

TEST_F(AddCustomerTest, YesSavesCustomerAndEmptyHistoryThenOffersABlankForm) {
  type_customer("smith", "ann", "12 main st", "springfield il 62701", "555-0101");
  keys.type("y");
  run_until_keys_run_out();

  // Saved and flushed before the next form waits for its first entry.
  EXPECT_EQ(file_bytes("cust"), customer_bytes("SMITH", "ANN", "12 MAIN ST", "SPRINGFIELD IL 62701", "555-0101", 1));
  EXPECT_EQ(file_bytes("hist"), kEmptyHistory);
  // The prompt fills 31 columns, so 24 blanks complete the 55 that are read, and the cursor waits
  // at column 32. The old entries, the number and the question must all be gone.
  EXPECT_EQ(text_at(sx(1), sy(1), 55), "1. Enter Customer's Last Name: " + std::string(24, ' '));
  for (int y = 2; y <= 11; ++y) EXPECT_EQ(text_at(sx(1), sy(y), 55), std::string(55, ' ')) << y;
  EXPECT_EQ(console.cursor_x, sx(32));
}

TEST_F(AddCustomerTest, NumbersFollowTheFileAndDuplicateNamesAreKept) {
  // The existing records keep number 0, so the expected 4 and 5 can only come from the length of
  // the file: three records, then four after the first save.
  CUST_STRUCT existing{};
  std::strcpy(existing.last_name, "OLD");
  existing.status = 1;
  write_records<CUST_STRUCT>("cust", {existing, existing, existing});
  HIST_STRUCT old_history{};
  // A mark in the old histories shows that the new empty ones are appended and not written over
  // them.
  old_history.tape_num[0] = 42;
  write_records<HIST_STRUCT>("hist", {old_history, old_history, old_history});
  std::vector<uint8_t> cust_before = file_bytes("cust");
  std::vector<uint8_t> hist_before = file_bytes("hist");
  file_close(cust_fp);
  file_close(hist_fp);
  // Reopened with r+b so that the three records just written survive.
  cust_fp = file_open("cust", "r+b");
  hist_fp = file_open("hist", "r+b");

  type_customer("lee", "kim", "1 elm", "troy ny", "555");
  keys.type("Y");
  type_customer("lee", "kim", "1 elm", "troy ny", "555");
  // Small and capital Y both save. The Esc is read by the blank form that follows the second save
  // and ends the command normally, so add_cust() can be called without expecting an exception.
  keys.type("y").key(27);
  add_cust();

  std::vector<uint8_t> cust_after = cust_before;
  cust_after = concat(cust_after, customer_bytes("LEE", "KIM", "1 ELM", "TROY NY", "555", 4));
  cust_after = concat(cust_after, customer_bytes("LEE", "KIM", "1 ELM", "TROY NY", "555", 5));
  EXPECT_EQ(file_bytes("cust"), cust_after);
  EXPECT_EQ(file_bytes("hist"), concat(concat(hist_before, kEmptyHistory), kEmptyHistory));
  EXPECT_TRUE(was_shown_at(sx(1), sy(7), "Customer ID Number is 5"));
}

TEST_F(AddCustomerTest, EmptyFirstEntriesBeepAndAreAskedAgain) {
  // Each entry is preceded by a bare Enter, which must be refused with one beep and leave the same
  // question waiting: five fields, five beeps.
  for (const char* entry : {"smith", "ann", "12 main st", "troy", "555"}) keys.key(13).type(entry).key(13);
  keys.type("y").key(27);
  add_cust();

  EXPECT_EQ(beeps(), 5);
  EXPECT_EQ(file_bytes("cust"), customer_bytes("SMITH", "ANN", "12 MAIN ST", "TROY", "555", 1));
}

TEST_F(AddCustomerTest, EscapeAnywhereWritesNothing) {
  struct Case {
    const char* stage;
    std::string keys;
  };
  // In these scripts \r is Enter and \x1b is Esc. After the five fields, n opens the line
  // question, 2 picks the first name and xyz is its replacement, so the last cases leave at ever
  // later points of a correction.
  const std::string fields = "a\rb\rc\rd\re\r";
  const Case cases[] = {
      {"last name", "\x1b"},
      {"first name", "a\r\x1b"},
      {"street", "a\rb\r\x1b"},
      {"town", "a\rb\rc\r\x1b"},
      {"phone", "a\rb\rc\rd\rpart\x1b"},
      {"confirmation", fields + "\x1b"},
      {"line question", fields + "n\x1b"},
      {"corrected entry", fields + "n2xyz\x1b"},
      {"after a correction", fields + "n2xyz\r\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    keys.type(c.keys);
    add_cust();
    // No key left over shows that the command stopped at the Esc itself. Had it wanted more, the
    // exhausted script would have thrown.
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_TRUE(file_bytes("cust").empty());
    EXPECT_TRUE(file_bytes("hist").empty());
    // The nine cases share one fixture, so the screen is wiped before the next one; the files need
    // no reset because they must have stayed empty.
    clrscr();
  }
}

TEST_F(AddCustomerTest, AnswerOtherThanYesOrNoBeepsAndIsAskedAgain) {
  type_customer("a", "b", "c", "d", "e");
  keys.type("q").key(13).extended(key::kRight).extended(key::kF10);
  run_until_keys_run_out();

  // One beep per key: an extended key is one key, and no letter of its own.
  EXPECT_EQ(beeps(), 4);
  // The wrong answers are wiped and the cursor waits after the question again.
  EXPECT_EQ(text_at(sx(38), sy(9), 2), "  ");
  EXPECT_EQ(console.cursor_x, sx(38));
  EXPECT_EQ(console.cursor_y, sy(9));
}

TEST_F(AddCustomerTest, CorrectionTakesOnlyLineNumbersOneToFive) {
  type_customer("smith", "ann", "12 main st", "troy", "555");
  // The n opens the line question; 0, 6, x and q are each refused there with a beep, and the
  // command goes on waiting for a number.
  keys.type("n06xq");
  run_until_keys_run_out();

  EXPECT_EQ(beeps(), 4);
  EXPECT_EQ(text_at(sx(1), sy(10), 34), "Type line number to be corrected: ");
  EXPECT_EQ(fore_at(sx(1), sy(10)), 15);
}

TEST_F(AddCustomerTest, CorrectionReplacesOneLineAndMayEmptyIt) {
  type_customer("smith", "ann", "12 main st", "troy", "555");
  // After a correction the command is back at the confirmation question, so the second one needs
  // its own n. An empty entry, refused when the form is first filled in, is taken here without a
  // beep and leaves the street all zeros.
  keys.type("n2").type("bob").key(13);  // first name replaced
  keys.type("n3").key(13);              // street emptied: accepted in a correction
  keys.type("y").key(27);
  add_cust();

  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(file_bytes("cust"), customer_bytes("SMITH", "BOB", "", "TROY", "555", 1));
  EXPECT_TRUE(was_shown_at(sx(1), sy(2), "2. Enter Customer's First Name: BOB "));
}

TEST_F(AddCustomerTest, CorrectionClearsItsQuestionAndReturnsToTheAnswer) {
  type_customer("smith", "ann", "12 main st", "troy", "555");
  keys.type("n1").type("jones").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(text_at(sx(1), sy(1), 37), "1. Enter Customer's Last Name: JONES ");
  // Row 10 held the line question and must be blank again, with the cursor back after the
  // confirmation question on row 9.
  EXPECT_EQ(text_at(sx(1), sy(10), 55), std::string(55, ' '));
  EXPECT_EQ(console.cursor_x, sx(38));
  EXPECT_EQ(console.cursor_y, sy(9));
}

// One field, by its line on the form, and the longest text it can hold: the field's size less one
// byte for the terminator.
struct LongEntryCase {
  int line;
  size_t longest;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one the fixture already has.
class AddCustomerLongEntryTest : public AddCustomerTest, public ::testing::WithParamInterface<LongEntryCase> {};

// Longer entries are refused, not cut: the clerk sees the notice and types again,
// and a field never reaches into the next one.
TEST_P(AddCustomerLongEntryTest, EntryLongerThanItsFieldIsRefused) {
  const LongEntryCase c = GetParam();
  const std::string too_long(c.longest + 1, 'X');
  const std::string longest(c.longest, 'W');
  std::string fields[5] = {"L", "F", "S", "T", "P"};
  for (int k = 1; k <= 5; ++k) {
    if (k == c.line) keys.type(too_long).key(13);
    keys.type(k == c.line ? longest : fields[k - 1]).key(13);
  }
  keys.type("y").key(27);
  add_cust();

  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(was_shown_at(sx(1), sy(11), " Exceeded maximum string length "));
  fields[c.line - 1] = longest;
  EXPECT_EQ(file_bytes("cust"), customer_bytes(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                               fields[3].c_str(), fields[4].c_str(), 1));
}

// The limits follow from the offsets in customer_bytes: the street runs from 32 to 56, so 24 bytes
// hold 23 characters, and the phone from 80 to 94, so 14 hold 13.
INSTANTIATE_TEST_SUITE_P(EachField, AddCustomerLongEntryTest,
                         ::testing::Values(LongEntryCase{1, 15}, LongEntryCase{2, 15}, LongEntryCase{3, 23},
                                           LongEntryCase{4, 23}, LongEntryCase{5, 13}));

TEST_F(AddCustomerTest, RefusedCorrectionLeavesTheNextLineAsItWas) {
  type_customer("smith", "ann", "12 main st", "troy", "555");
  // 31 characters run past the row's end onto line 2 before they are refused.
  keys.type("n1").type(std::string(31, 'Z')).key(13).type("jones").key(13);
  run_until_keys_run_out();

  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(text_at(sx(1), sy(1), 37), "1. Enter Customer's Last Name: JONES ");
  EXPECT_EQ(text_at(sx(1), sy(2), 36), "2. Enter Customer's First Name: ANN ");
  EXPECT_EQ(text_at(sx(1), sy(11), 55), std::string(55, ' '));
}

// Names the file operation to fail and which one of its kind, counted from 1. The customer's write
// and flush are the first of their kind, the history's the second.
struct WriteFailureCase {
  const char* what;
  FileOp op;
  int nth;
  const char* message;
};

class AddCustomerWriteFailureTest : public AddCustomerTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(AddCustomerWriteFailureTest, EndsTheCommandWithItsMessage) {
  const WriteFailureCase c = GetParam();
  type_customer("smith", "ann", "12 main st", "troy", "555");
  keys.type("y").key(27);  // the ESC acknowledges the message
  fail_file_op(c.op, c.nth);
  add_cust();

  EXPECT_EQ(keys.keys_left(), 0u);
  // The message has a window of its own, so its place is given in screen coordinates and not
  // through sx and sy.
  EXPECT_TRUE(was_shown_at(7, 11, c.message));
  // This holds in all four cases. The command's file is still open when the bytes are read, so a
  // history record whose flush failed does not show either.
  EXPECT_TRUE(file_bytes("hist").empty());
}

// The last argument turns each case's text into the end of the test's name, so the texts must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EachWrite, AddCustomerWriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"CustomerRecord", FileOp::write, 1, " Customer file write error, <ESC> to continue "},
        WriteFailureCase{"CustomerFlush", FileOp::flush, 1, " Customer file write error, <ESC> to continue "},
        WriteFailureCase{"HistoryRecord", FileOp::write, 2, " Hist file write error, <ESC> to go back"},
        WriteFailureCase{"HistoryFlush", FileOp::flush, 2, " Hist file write error, <ESC> to go back"}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

// The customer is saved before its history and is not taken back when the history fails: cust ends
// with one record and hist with none.
TEST_F(AddCustomerTest, CustomerIsKeptWhenOnlyItsHistoryFails) {
  type_customer("smith", "ann", "12 main st", "troy", "555");
  keys.type("y").key(27);
  fail_file_op(FileOp::write, 2);
  add_cust();

  EXPECT_EQ(file_bytes("cust"), customer_bytes("SMITH", "ANN", "12 MAIN ST", "TROY", "555", 1));
  EXPECT_TRUE(file_bytes("hist").empty());
}

// The new customer's number is the record count plus 1: a count that cannot be
// learned must stop the command, not give out number 1 over the first customer.
TEST_F(AddCustomerTest, FileSizeThatCannotBeLearnedTakesNoCustomer) {
  CUST_STRUCT existing{};
  std::strcpy(existing.last_name, "OLD");
  existing.number = 1;
  existing.status = 1;
  write_records<CUST_STRUCT>("cust", {existing, existing});
  HIST_STRUCT old_history{};
  old_history.tape_num[0] = 42;
  write_records<HIST_STRUCT>("hist", {old_history, old_history});
  const std::vector<uint8_t> cust_before = file_bytes("cust");
  const std::vector<uint8_t> hist_before = file_bytes("hist");
  file_close(cust_fp);
  file_close(hist_fp);
  cust_fp = file_open("cust", "r+b");
  hist_fp = file_open("hist", "r+b");

  type_customer("smith", "ann", "12 main st", "troy", "555");
  // A Y would save the customer under any number shown; the ESC acknowledges the message.
  keys.type("y").key(27);
  // Armed last, after the files are prepared and reopened, so that the failure meets the command's
  // own question for the size. With two records the next number would have been 3; no number line
  // may appear at all.
  fail_file_op(FileOp::size, 1);
  add_cust();

  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_TRUE(was_shown_at(7, 11, "CUST FILE PROBLEM"));
  EXPECT_FALSE(was_shown_at(sx(1), sy(7), "Customer ID Number is"));
  EXPECT_EQ(file_bytes("cust"), cust_before);
  EXPECT_EQ(file_bytes("hist"), hist_before);
}

// Customer numbers are 16-bit: with 65535 records there is no next number, and
// record 1 must not be overwritten by a count that wrapped to 0.
TEST_F(AddCustomerTest, FullCustomerFileTakesNoMoreCustomers) {
  file_close(cust_fp);
  // Growing the file fills it with zero bytes, which stand in for 65535 records without writing
  // each one. It is closed first and reopened with r+b to keep that length.
  std::filesystem::resize_file("cust", 65535u * sizeof(CUST_STRUCT));
  cust_fp = file_open("cust", "r+b");
  type_customer("smith", "ann", "12 main st", "troy", "555");
  keys.key(27);
  add_cust();

  EXPECT_TRUE(was_shown_at(7, 11, "CUST FILE PROBLEM"));
  // An unchanged length rules out an appended record, and the empty name below rules out one
  // written over record 1, where the number 65535 + 1 would lead once it wraps in 16 bits.
  EXPECT_EQ(std::filesystem::file_size("cust"), 65535u * sizeof(CUST_STRUCT));
  CUST_STRUCT first{};
  std::FILE* fp = std::fopen("cust", "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(std::fread(&first, sizeof first, 1, fp), 1u);
  std::fclose(fp);
  EXPECT_EQ(first.last_name[0], '\0');  // record 1 untouched
  EXPECT_TRUE(file_bytes("hist").empty());
}

}  // namespace
