// The shop inventory: its menu and windows, items looked up by number and by name and
// corrected, items added up to the file's capacity, shelf labels with their printed
// bytes, and every failure with its message and the files it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "store/inventory.h"
#include "store/menus.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The text areas: the item windows' (" Item Status", " Add Item ") from screen column
// 12, row 9, 43 wide; the " Make Labels " window's from column 3, row 9, 40 wide.
constexpr int kItemLeft = 12, kItemWidth = 43;
constexpr int kLabelLeft = 3, kLabelWidth = 40;
constexpr int kAreaTop = 9;

const std::string kEsc = "\x1b";
const char* const kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
const char* const kReadError = " Invent file read ERROR";
const char* const kReadErrorByName = " Invent File read error";
const char* const kWriteError = "Inventory File write error";
const char* const kAddError = "Inventory File Problem";
const char* const kFull = "Inventory File Full";
const char* const kFileError = "Invent File Error";
const char* const kPrinterError = "ERROR writing to Printer";
const char* const kCheckPrinter = " Check Printer and Hit <ESC> to Continue";
const char* const kCannotPrint = " Cannot Write to Printer Hit <ESC> to exit";

const std::string kStoreName = "RAJ VIDEO CENTRE";
const std::string kStorePhone = "(416) 555-0199";

ITEMS_STRUCT make_item(uint16_t number, const char* name, float purchase, float retail, float weight, uint16_t qty) {
  ITEMS_STRUCT item{};
  copy_field(item.name, name);
  item.number = number;
  item.status = 1;
  item.purchase = purchase;
  item.retail = retail;
  item.weight = weight;
  item.qty = qty;
  return item;
}

std::vector<uint8_t> bytes_of(const std::vector<ITEMS_STRUCT>& items) {
  std::vector<uint8_t> bytes(items.size() * sizeof(ITEMS_STRUCT));
  if (!items.empty()) std::memcpy(bytes.data(), items.data(), bytes.size());
  return bytes;
}

// One shelf label as the printer receives it: each CR LF the program writes arrives as
// CR CR LF.
std::string printed_label(const std::string& name_and_number, const std::string& figures) {
  std::string label = "\x1bg" + kStoreName + std::string("\x1bW\0", 3) + "\r\r\n";
  label += kStorePhone + "\r\r\n";
  label += "------------------\r\r\n";
  label += name_and_number + "\r\r\n";
  label += figures;
  for (int i = 0; i < 7; ++i) label += "\r\r\n";
  return label;
}
// After the last label: LF and a form feed.
const std::string kLabelsEnd = "\r\n\f";

using Files = std::map<std::string, std::vector<uint8_t>>;

class InventoryTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    setenv("ZAM_PRINTER", ("file:" + (dir / "printer.out").string()).c_str(), 1);
    setenv("ZAM_STORE_NAME", kStoreName.c_str(), 1);
    setenv("ZAM_STORE_PHONE", kStorePhone.c_str(), 1);
    load_settings();
    items = {make_item(1, "COLA", 0.75f, 1.25f, 2.5f, 40), make_item(2, "CHIPS", 0.40f, 0.99f, 0.25f, 120),
             make_item(3, "COLA", 0.70f, 1.20f, 2.5f, 6), make_item(4, "COLAS", 3.00f, 5.50f, 10.0f, 2)};
    add_tape_record(store, "SHOLAY");
    add_customer_record(store, "SMITH", "JOHN");
    rent_tape(store, 1, 1, now_seconds() - 3600);
  }
  void TearDown() override {
    for (const char* name : {"ZAM_PRINTER", "ZAM_STORE_NAME", "ZAM_STORE_PHONE"}) unsetenv(name);
    load_settings();
    HeadlessTest::TearDown();
  }

  static void use_printer(const std::string& printer) {
    setenv("ZAM_PRINTER", printer.c_str(), 1);
    load_settings();
  }

  // A fresh start of the menu: the store's files and "invet" as the fixture has them
  // (no "invet" when `with_items` is false), the " INVENTORY " window open.
  void start(bool with_items = true) {
    close_all_files();
    clear_file_faults();
    window_stack_reset();
    keys.frames.clear();
    write_store(store);
    std::filesystem::remove("invet");
    std::filesystem::remove("printer.out");
    if (with_items) write_records("invet", items);
    open_store_files();
    display_menu(22);
  }
  // Runs the menu on `script` and ESC at the menu; every key must be used and the menu
  // window left open for its caller to close.
  void run(const std::string& script) {
    keys.type(script).key(key::kEsc);
    inventory();
    clear_file_faults();
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 1) << "the menu window stays open for the business menu to close";
  }
  // Runs the menu on `script`, which ends while a question waits for its answer.
  void run_until_waiting(const std::string& script) {
    keys.type(script);
    EXPECT_THROW(inventory(), KeyScriptExhausted);
  }

  Files all_files() const {
    for (std::FILE* fp : {video_fp, star_fp, cust_fp, rent_fp, hist_fp})
      if (fp != nullptr) std::fflush(fp);
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }
  static std::string printed() {
    std::vector<uint8_t> bytes = file_bytes("printer.out");
    return std::string(bytes.begin(), bytes.end());
  }
  static bool printer_job_started() { return std::filesystem::exists("printer.out"); }

  static std::string item_row(int y) { return rtrim(text_at(kItemLeft, kAreaTop + y - 1, kItemWidth)); }
  static std::string label_row(int y) { return rtrim(text_at(kLabelLeft, kAreaTop + y - 1, kLabelWidth)); }
  bool shown_in_item_window(int x, int y, const std::string& text) const {
    return was_shown_at(kItemLeft + x - 1, kAreaTop + y - 1, text);
  }
  bool shown_in_label_window(int x, int y, const std::string& text) const {
    return was_shown_at(kLabelLeft + x - 1, kAreaTop + y - 1, text);
  }

  std::vector<ITEMS_STRUCT> items;
  StoreRecords store;
};

// ----- the menu -----

TEST_F(InventoryTest, EachKeyOpensItsWindowAndEscapeReturnsWithTheMenuStillOpen) {
  struct Case {
    std::string key;
    const char* title;
    int title_x;  // left + (right - left - length) / 2
    int right_frame;
  };
  const Case cases[] = {{"S", " Item Status", 27, 56},
                        {"a", " Add Item ", 28, 56},
                        {"M", " Make Labels ", 16, 44},
                        {"m", " Make Labels ", 16, 44}};
  const std::string prompt = prompt_line(24, "<ESC> to go to previous menu", 74);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    start();
    run(c.key + kEsc);
    EXPECT_TRUE(was_shown_at(c.title_x, 8, c.title));
    EXPECT_TRUE(was_shown_at(c.right_frame, 8, "\xbf"));
    EXPECT_TRUE(was_shown_at(3, 25, prompt));
    EXPECT_EQ(beeps(), 0);
    // Back at the menu: its own window and prompt again.
    EXPECT_EQ(text_at(12, 9, 20), "(S) Inventory Status");
    EXPECT_EQ(text_at(12, 14, 23), "Select Desired Function");
    EXPECT_EQ(text_at(3, 25, 76), exit_prompt());
  }

  start();
  int before = beeps();
  run("Xq");
  EXPECT_EQ(beeps(), before + 2) << "a key the menu does not know only beeps";

  // After one command the menu takes the next.
  start();
  run("S" + kEsc + "A" + kEsc);
  EXPECT_TRUE(was_shown_at(28, 8, " Add Item "));
}

// ----- counting and creating "invet" -----

TEST_F(InventoryTest, TheNextItemNumberCountsWholeItemsAndAMissingFileIsCreatedEmpty) {
  start(false);
  EXPECT_EQ(next_item(), 1);
  ASSERT_TRUE(std::filesystem::exists("invet"));
  EXPECT_TRUE(file_bytes("invet").empty());
  struct stat st {};
  ASSERT_EQ(stat("invet", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "created for its owner only";

  start();
  EXPECT_EQ(next_item(), 5);
  std::vector<uint8_t> partial = bytes_of(items);
  partial.resize(partial.size() + 10, 0xEE);
  write_file("invet", partial.data(), partial.size());
  EXPECT_EQ(next_item(), 5) << "a part of a record is no item";
  EXPECT_EQ(file_bytes("invet"), partial);
}

TEST_F(InventoryTest, AFileThatCannotBeOpenedOrMeasuredIsNeverCreatedAnewOverTheItems) {
  for (FileOp op : {FileOp::open, FileOp::seek}) {
    start();
    fail_file_op(op, 1);
    EXPECT_EQ(next_item(), 65533);
    clear_file_faults();
    EXPECT_EQ(file_bytes("invet"), bytes_of(items));
  }
}

// ----- lookup and correction -----

TEST_F(InventoryTest, TheLookupShowsTheItemAsStored) {
  start();
  run_until_waiting("S2\r");
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  2");
  EXPECT_EQ(fore_at(kItemLeft, kAreaTop), 4);
  EXPECT_EQ(item_row(2), "");
  EXPECT_EQ(item_row(3), "1. Item Name     : CHIPS");
  EXPECT_EQ(item_row(4), "2. Purchase Price:$  0.40");
  EXPECT_EQ(item_row(5), "3. Retail Price  :$  0.99");
  EXPECT_EQ(item_row(6), "4. Weight (lbs)  :  0.25 lbs");
  EXPECT_EQ(item_row(7), "5. Qty. Left     : 120");
  EXPECT_EQ(fore_at(kItemLeft, kAreaTop + 2), 7);
  EXPECT_EQ(fore_at(kItemLeft, kAreaTop + 6), 3);
  EXPECT_EQ(item_row(8), "");
  EXPECT_EQ(item_row(9), "Is ABOVE information CORRECT? (Y/N)");
  EXPECT_EQ(fore_at(kItemLeft, kAreaTop + 8), 6);
  EXPECT_EQ(wherex(), 37);
  EXPECT_EQ(wherey(), 9);
}

TEST_F(InventoryTest, CorrectionsAreWrittenOnlyOnYAndOnlyWhenTheClerkCorrected) {
  struct Case {
    const char* what;
    std::string script;  // after "S2\r"
    std::function<void(ITEMS_STRUCT&)> change;
    int beeps;
  };
  const auto none = [](ITEMS_STRUCT&) {};
  const Case cases[] = {
      {"Y alone", "Y", none, 0},
      {"a wrong key, then Y", "xY", none, 1},
      {"the name", "N1fanta\rY", [](auto& i) { copy_field(i.name, "FANTA"); }, 0},
      {"the name of 31 characters", "N1" + std::string(31, 'b') + "\rY",
       [](auto& i) { copy_field(i.name, std::string(31, 'B').c_str()); }, 0},
      {"the purchase price", "N20.8\rY", [](auto& i) { i.purchase = 0.8f; }, 0},
      {"the retail price", "N34.5\rY", [](auto& i) { i.retail = 4.5f; }, 0},
      {"the weight", "N43\rY", [](auto& i) { i.weight = 3.0f; }, 0},
      {"the quantity", "N512\rY", [](auto& i) { i.qty = 12; }, 0},
      {"the largest quantity", "N565535\rY", [](auto& i) { i.qty = 65535; }, 0},
      {"a price that is no number", "N3ABC\rY", [](auto& i) { i.retail = 0.0f; }, 0},
      {"two lines", "N34.5\rN20.8\rY",
       [](auto& i) {
         i.retail = 4.5f;
         i.purchase = 0.8f;
       },
       0},
      {"a line number out of range first", "N934.5\rY", [](auto& i) { i.retail = 4.5f; }, 1},
      {"an empty name keeps it", "N1\rY", none, 1},
      {"an empty price keeps it", "N3\rY", none, 1},
      {"an empty quantity keeps it", "N5\rY", none, 1},
      // Stored in 16 bits these would be 4464 and 65535 items.
      {"a quantity past 16 bits is refused", "N570000\rY", none, 1},
      {"a negative quantity is refused", "N5-1\rY", none, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    int before = beeps();
    run("S2\r" + c.script);
    EXPECT_EQ(beeps(), before + c.beeps);
    std::vector<ITEMS_STRUCT> expected = items;
    c.change(expected[1]);
    EXPECT_EQ(file_bytes("invet"), bytes_of(expected));
  }
}

TEST_F(InventoryTest, YWithoutACorrectionDoesNotWriteAtAll) {
  start();
  fail_file_op(FileOp::write, 1);
  run("S1\rY");
  EXPECT_FALSE(message_window_was_shown(keys, kWriteError));
}

TEST_F(InventoryTest, ACorrectedLineShowsTheValueTheItemNowHolds) {
  start();
  run_until_waiting("S2\rN34.5\r");
  EXPECT_EQ(item_row(5), "3. Retail Price  :$  4.50");
  EXPECT_EQ(item_row(10), "") << "the line question is gone";
  EXPECT_TRUE(shown_in_item_window(1, 10, " Type line number to be corrected:  "));
  EXPECT_EQ(wherex(), 37);
  EXPECT_EQ(wherey(), 9);

  // A refused quantity shows the one kept.
  start();
  run_until_waiting("S2\rN570000\r");
  EXPECT_EQ(item_row(7), "5. Qty. Left     : 120");

  // The notice of an empty name would wrap over line 2: it stands on the line
  // question's row, and line 2 is intact.
  start();
  run_until_waiting("S2\rN1\r");
  EXPECT_TRUE(shown_in_item_window(1, 10, " Exceeded maximum string length "));
  EXPECT_EQ(item_row(3), "1. Item Name     : CHIPS");
  EXPECT_EQ(item_row(4), "2. Purchase Price:$  0.40");

  // A name too long for the row wraps while typed; the lines are shown again after it.
  start();
  run_until_waiting("S2\rN1" + std::string(31, 'K') + "\r");
  EXPECT_EQ(item_row(3), "1. Item Name     : " + std::string(24, 'K'));
  EXPECT_EQ(item_row(4), "2. Purchase Price:$  0.40");
}

TEST_F(InventoryTest, ANumberThatNamesNoItemIsRefusedAndAskedAgain) {
  for (const char* entry : {"0\r", "5\r", "-1\r", "ABC\r", "000001\r"}) {
    SCOPED_TRACE(entry);
    start();
    int before = beeps();
    run_until_waiting(std::string("S") + entry);
    EXPECT_TRUE(shown_in_item_window(21, 1, "Invalid Number "));
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(item_row(1), "Enter Item number :");
    EXPECT_EQ(wherex(), 21);
  }
  // Then a good one is taken.
  start();
  run_until_waiting("S5\r4\r");
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  4");
}

TEST_F(InventoryTest, WithoutAnItemFileTheFirstCommandCreatesItAndNoNumberNamesAnItem) {
  start(false);
  run_until_waiting("S1\r");
  EXPECT_TRUE(shown_in_item_window(21, 1, "Invalid Number "));
  EXPECT_TRUE(file_bytes("invet").empty());
  ASSERT_TRUE(std::filesystem::exists("invet"));

  start(false);
  run_until_waiting("M1\r");
  EXPECT_TRUE(shown_in_label_window(25, 1, "Invalid Number"));
  ASSERT_TRUE(std::filesystem::exists("invet"));
}

TEST_F(InventoryTest, TheSearchByNameTakesTheOneItemOfThatName) {
  start();
  run_until_waiting("S\rchips\r");
  EXPECT_TRUE(shown_in_item_window(1, 2, " Enter Item's Name : "));
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  2");
  EXPECT_EQ(item_row(3), "1. Item Name     : CHIPS");

  // The whole name: neither a part of one nor a longer one.
  start();
  run_until_waiting("S\rCOLAS\r");
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  4");
  for (const char* entry : {"COL\r", "COLASS\r", "\r"}) {
    SCOPED_TRACE(entry);
    start();
    int before = beeps();
    run_until_waiting(std::string("S\r") + entry);
    EXPECT_TRUE(shown_in_item_window(22, 2, "Invalid Name"));
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(item_row(2), " Enter Item's Name :");
    EXPECT_EQ(wherex(), 22);
  }
}

TEST_F(InventoryTest, SeveralItemsOfOneNameAreListedAndOnlyAListedNumberIsTaken) {
  start();
  int before = beeps();
  run_until_waiting("S\rCOLA\r2\r4\r");
  EXPECT_EQ(item_row(3), " Select One of the following and <ENTER>:");
  EXPECT_EQ(text_at(kItemLeft, kAreaTop + 3, 6), " 1  3 ");
  EXPECT_EQ(wherex(), 7);
  EXPECT_EQ(beeps(), before + 2);

  start();
  run_until_waiting("S\rCOLA\r3\r");
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  3");
  EXPECT_EQ(item_row(7), "5. Qty. Left     : 6");

  // At most 99 are listed; the hundredth cannot be chosen.
  items.clear();
  for (uint16_t n = 1; n <= 100; ++n) items.push_back(make_item(n, "TEA", 1, 2, 1, n));
  start();
  before = beeps();
  run_until_waiting("S\rTEA\r100\r99\r");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(item_row(1), "INFORMATION ABOUT  99");
}

// ----- adding -----

TEST_F(InventoryTest, AddingWritesTheNewItemWholeAtTheNextNumber) {
  start();
  run_until_waiting("Acola\r0.75\r1.25\r2.5\r40\r");
  EXPECT_EQ(item_row(1), "1. Enter Item name    : COLA");
  EXPECT_EQ(item_row(2), "2. Purchase price     :$ 0.75");
  EXPECT_EQ(item_row(3), "3. Enter Retail Price :$ 1.25");
  EXPECT_EQ(item_row(4), "4. Enter Weight (lbs) : 2.5");
  EXPECT_EQ(item_row(5), "5. Enter Quantity     : 40");
  EXPECT_EQ(item_row(6), "Assigned Item number is 5");
  EXPECT_EQ(fore_at(kItemLeft, kAreaTop + 5), 4);
  EXPECT_EQ(item_row(7), "Is ABOVE information correct ? : (Y/N)");

  start();
  run("Acola\r0.75\r1.25\r2.5\r40\rY");
  std::vector<ITEMS_STRUCT> expected = items;
  expected.push_back(make_item(5, "COLA", 0.75f, 1.25f, 2.5f, 40));
  EXPECT_EQ(file_bytes("invet"), bytes_of(expected));
  // The store's own files stay open and as they were.
  ASSERT_NE(video_fp, nullptr);
  ASSERT_NE(cust_fp, nullptr);
  VIDEO_STRUCT tape;
  EXPECT_EQ(read_record(video_fp, 1, tape), 0);
  EXPECT_STORE_SOUND();

  // The first item of a missing file is number 1.
  start(false);
  run("Aice\r1\r2\r3\r4\rY");
  EXPECT_EQ(file_bytes("invet"), bytes_of({make_item(1, "ICE", 1, 2, 3, 4)}));
}

TEST_F(InventoryTest, EachEntryOfTheNewItemIsAskedAgainWhileItIsEmptyOrRefused) {
  struct Case {
    const char* what;
    std::string script;  // after "A"
    ITEMS_STRUCT item;
    int beeps;
  };
  const Case cases[] = {
      {"every entry empty once", "\rtea\r\r1\r\r2\r\r3\r\r4\rY", make_item(5, "TEA", 1, 2, 3, 4), 5},
      {"a wrong key at the question", "tea\r1\r2\r3\r4\rqY", make_item(5, "TEA", 1, 2, 3, 4), 1},
      {"prices that are no numbers", "tea\rX\r.5\r1E2\r0\rY", make_item(5, "TEA", 0, 0.5f, 100, 0), 0},
      // Stored in 16 bits these would be other quantities.
      {"a quantity past 16 bits", "tea\r1\r2\r3\r65536\r65535\rY", make_item(5, "TEA", 1, 2, 3, 65535), 1},
      {"a negative quantity", "tea\r1\r2\r3\r-4\r4\rY", make_item(5, "TEA", 1, 2, 3, 4), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    int before = beeps();
    run("A" + c.script);
    EXPECT_EQ(beeps(), before + c.beeps);
    std::vector<ITEMS_STRUCT> expected = items;
    expected.push_back(c.item);
    EXPECT_EQ(file_bytes("invet"), bytes_of(expected));
  }
}

TEST_F(InventoryTest, Item20000IsTheLastThatCanBeAdded) {
  items.clear();
  for (uint16_t n = 1; n < kMostItems; ++n) items.push_back(make_item(n, "BOX", 1, 2, 3, 4));
  start();
  run("Abox\r1\r2\r3\r4\rY");
  std::vector<ITEMS_STRUCT> all = read_records<ITEMS_STRUCT>("invet");
  ASSERT_EQ(all.size(), 20000u);
  EXPECT_EQ(all.back().number, 20000);

  items = all;
  start();
  run("A" + kEsc);
  EXPECT_TRUE(message_window_was_shown(keys, kFull));
  EXPECT_EQ(file_bytes("invet").size(), 20000u * sizeof(ITEMS_STRUCT));
}

// ----- shelf labels -----

TEST_F(InventoryTest, ThreeLabelsPrintThirtyThreeLinesThenALineFeedAndAFormFeed) {
  start();
  run_until_waiting("M2\r3\r");
  EXPECT_EQ(label_row(1), "INFORMATION ABOUT  2");
  EXPECT_EQ(label_row(3), "1. Item Name     : CHIPS");
  EXPECT_EQ(label_row(4), "2. Purchase Price:$  0.40");
  EXPECT_EQ(label_row(5), "3. Retail Price  :$  0.99");
  EXPECT_EQ(label_row(6), "4. Weight (lbs)  :   0.25 lbs");
  EXPECT_EQ(label_row(7), "5. Qty. Left     : 120");
  EXPECT_EQ(label_row(9), "6. Number of LABELS to print : 3");
  EXPECT_EQ(label_row(10), "Is Printer READY to PRINT ? (Y/N)");
  EXPECT_EQ(fore_at(kLabelLeft, kAreaTop + 9), 14);
  EXPECT_FALSE(printer_job_started());

  start();
  run("M2\r3\rY");
  const std::string label = printed_label("CHIPS  Item # 2", "Wt= 0.25 lbs Price=$ 0.99     ");
  const std::string bytes = printed();
  EXPECT_EQ(bytes, label + label + label + kLabelsEnd);
  size_t line_ends = 0;
  for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; ++at) ++line_ends;
  EXPECT_EQ(line_ends, 34u) << "33 lines of labels and the line feed after them";
  EXPECT_EQ(file_bytes("invet"), bytes_of(items));
}

TEST_F(InventoryTest, TheLabelOfItemNShowsAndPrintsItemN) {
  struct Case {
    uint16_t number;
    float weight, retail;
    std::string first_lines;  // name and number
    std::string figures;
  };
  const Case cases[] = {
      {1, 2.5f, 12.99f, "COLA  Item # 1", "Wt= 2.5 lbs Price=$ 12.99     "},
      {3, 23456.0f, 1000.0f, "COLA  Item # 3", "Wt= 2.346e+04 lbs Price=$ 1000     "},
      {4, 0.0f, 0.5f, "COLAS  Item # 4", "Wt= 0 lbs Price=$ 0.5     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_lines);
    items[c.number - 1u].weight = c.weight;
    items[c.number - 1u].retail = c.retail;
    start();
    run("M" + std::to_string(c.number) + "\r\rY");
    EXPECT_TRUE(shown_in_label_window(1, 1, "INFORMATION ABOUT  " + std::to_string(c.number)));
    EXPECT_TRUE(shown_in_label_window(1, 9, "6. Number of LABELS to print : 1"));
    EXPECT_EQ(printed(), printed_label(c.first_lines, c.figures) + kLabelsEnd);
  }
}

TEST_F(InventoryTest, TheNumberOfLabels) {
  const std::string label = printed_label("CHIPS  Item # 2", "Wt= 0.25 lbs Price=$ 0.99     ");
  struct Case {
    const char* entry;
    const char* shown;
    int labels;
    int beeps;
  };
  const Case cases[] = {
      {"\r", "1", 1, 0},
      {"0\r", "1", 1, 0},
      {"2\r", "2", 2, 0},
      {"-2\r", "-2", 0, 0},
      // Taken in 16 bits this would be 4464 labels.
      {"70000\r2\r", "2", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    start();
    int before = beeps();
    run(std::string("M2\r") + c.entry + "Y");
    EXPECT_EQ(beeps(), before + c.beeps);
    EXPECT_TRUE(shown_in_label_window(32, 9, c.shown));
    std::string expected;
    for (int i = 0; i < c.labels; ++i) expected += label;
    EXPECT_EQ(printed(), expected + kLabelsEnd);
  }
}

TEST_F(InventoryTest, OnlyYAtThePrinterQuestionPrints) {
  start();
  run("M2\r1\rN");
  EXPECT_FALSE(printer_job_started());

  start();
  int before = beeps();
  run("M2\r1\rqY");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(printed(), printed_label("CHIPS  Item # 2", "Wt= 0.25 lbs Price=$ 0.99     ") + kLabelsEnd);
}

TEST_F(InventoryTest, TheLabelNumberIsRefusedUnlessItNamesAnItemEmptyIncluded) {
  for (const char* entry : {"\r", "0\r", "5\r", "X\r"}) {
    SCOPED_TRACE(entry);
    start();
    int before = beeps();
    run_until_waiting(std::string("M") + entry);
    EXPECT_TRUE(shown_in_label_window(25, 1, "Invalid Number"));
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(label_row(1), "Enter the item number :");
  }
}

TEST_F(InventoryTest, APrinterThatIsNotReadyOrCannotBeOpenedPrintsNothing) {
  start();
  use_printer("device:" + (dir / "gone" / "lp").string());
  run("M2\r1\rY" + kEsc + kEsc);
  EXPECT_TRUE(message_window_was_shown(keys, kCheckPrinter));
  EXPECT_TRUE(message_window_was_shown(keys, kCannotPrint));
  EXPECT_FALSE(message_window_was_shown(keys, kPrinterError));

  start();
  use_printer("file:" + (dir / "gone" / "printer.out").string());
  run("M2\r1\rY" + kEsc);
  EXPECT_FALSE(message_window_was_shown(keys, kCheckPrinter));
  EXPECT_TRUE(message_window_was_shown(keys, kPrinterError));
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

// ----- failures -----

struct Failure {
  const char* what;
  FileOp op;
  int nth;
  std::string script;  // from the menu key on, ESC for each message included
  std::vector<const char*> messages;
};

TEST_F(InventoryTest, EveryFailureOfTheLookupIsReportedAndTheItemIsAsItWas) {
  const std::string correct = "S2\rN34.5\rY" + kEsc;
  const Failure cases[] = {
      {"invet not opened to count", FileOp::open, 1, "S" + kEsc, {kFileError}},
      {"invet not measured", FileOp::seek, 1, "S" + kEsc, {kFileError}},
      {"invet not opened for the number", FileOp::open, 2, "S2\r" + kEsc, {kReadError}},
      {"invet not opened for the name", FileOp::open, 2, "S\r" + kEsc, {kReadError}},
      {"the item not read", FileOp::read, 1, "S2\r" + kEsc, {kReadError}},
      {"the item not found", FileOp::seek, 2, "S2\r" + kEsc + kEsc + kEsc, {kFatal, kReadError}},
      {"the names not read", FileOp::read, 1, "S\rCHIPS\r" + kEsc, {kReadErrorByName}},
      {"the item found by name not read", FileOp::read, 2, "S\rCHIPS\r" + kEsc, {kReadErrorByName}},
      {"the correction not written", FileOp::write, 1, correct, {kWriteError}},
      {"the correction's place not found", FileOp::seek, 3, "S2\rN34.5\rY" + kEsc + kEsc + kEsc,
       {kFatal, kWriteError}},
      {"the correction not flushed", FileOp::flush, 1, correct, {kWriteError}},
      {"the correction not synced", FileOp::sync, 1, correct, {kWriteError}},
      {"invet not closed after the correction", FileOp::close, 2, correct, {kWriteError}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    fail_file_op(c.op, c.nth);
    run(c.script);
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_EQ(file_bytes("invet"), bytes_of(items));
  }
}

TEST_F(InventoryTest, EveryFailureOfAddingIsReportedAndLeavesNoItemNorPartOfOne) {
  const std::string form = "Atea\r1\r2\r3\r4\rY";
  const Failure cases[] = {
      {"invet not opened to count", FileOp::open, 1, "A" + kEsc, {kFull}},
      {"invet not measured", FileOp::seek, 1, "A" + kEsc, {kFull}},
      {"invet not opened for the item", FileOp::open, 2, "A" + kEsc, {kAddError}},
      {"the item not written", FileOp::write, 1, form + kEsc, {kAddError}},
      {"the item's place not found", FileOp::seek, 2, form + kEsc + kEsc + kEsc, {kFatal, kAddError}},
      {"the item not flushed", FileOp::flush, 1, form + kEsc, {kAddError}},
      {"the item not synced", FileOp::sync, 1, form + kEsc, {kAddError}},
      {"invet not closed after the item", FileOp::close, 2, form + kEsc, {kAddError}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    fail_file_op(c.op, c.nth);
    run(c.script);
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_EQ(file_bytes("invet"), bytes_of(items));
    EXPECT_EQ(next_item(), 5) << "the number is still free";
  }
}

TEST_F(InventoryTest, EveryFailureOfTheLabelsIsReportedAndNothingIsPrinted) {
  const Failure cases[] = {
      {"invet not opened to count", FileOp::open, 1, "M" + kEsc, {kFileError}},
      {"invet not opened for the item", FileOp::open, 2, "M2\r" + kEsc, {kReadError}},
      {"the item not read", FileOp::read, 1, "M2\r" + kEsc, {kReadError}},
      {"the item not found", FileOp::seek, 2, "M2\r" + kEsc + kEsc + kEsc, {kFatal, kReadError}},
      {"the label not taken by the printer", FileOp::write, 1, "M2\r1\rY" + kEsc, {kPrinterError}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    fail_file_op(c.op, c.nth);
    run(c.script);
    for (const char* message : c.messages) EXPECT_TRUE(message_window_was_shown(keys, message)) << message;
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(file_bytes("invet"), bytes_of(items));
  }
}

TEST_F(InventoryTest, EscapeAtEveryQuestionLeavesEveryFileAsItWas) {
  const char* const scripts[] = {
      "S",          "S2\r",         "S2\rN",      "S2\rN3",          "S2\rN34.5\r", "S2\rN1",
      "S\r",        "S\rCOLA\r",    "A",          "Atea\r",          "Atea\r1\r",   "Atea\r1\r2\r",
      "Atea\r1\r2\r3\r",            "Atea\r1\r2\r3\r4\r",            "M",           "M2\r",
      "M2\r1\r",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    start();
    const Files before = all_files();
    run(script + kEsc);
    EXPECT_EQ(all_files(), before);
  }
  // N at the questions that have no corrections leaves as well.
  for (const char* script : {"Atea\r1\r2\r3\r4\rN", "M2\r1\rN"}) {
    SCOPED_TRACE(script);
    start();
    const Files before = all_files();
    run(script);
    EXPECT_EQ(all_files(), before);
  }
}

}  // namespace
