#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "store/menus.h"
#include "common/record_scan.h"
#include "store/overdue_list.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_invariants.h"

namespace {

// The " List Overdue Videotapes " window's text area starts at screen column 3, row 2.
constexpr int kAreaLeft = 3, kAreaTop = 2, kAreaWidth = 73;
constexpr int32_t kHour = 3600;
constexpr const char* kMoreToCome = " Hit Any key to Continue ..";
constexpr const char* kNoMore = " NO More Late videotapes Found";
constexpr const char* kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
constexpr const char* kVideoReadError = " video file read error, <ESC> to continue ";
constexpr const char* kCustReadError = " Cust file read error, <ESC> to continue ";

// Keys as they reach the counter: each arrives when the program asks for it, except
// those the clerk typed ahead, which are already waiting when the program looks.
class CounterKeys : public HeadlessBackend {
 public:
  CounterKeys& arrive(std::string_view keys) {
    type(keys);
    waiting_.insert(waiting_.end(), keys.size(), false);
    return *this;
  }
  CounterKeys& arrive_key(int k) {
    key(k);
    waiting_.push_back(false);
    return *this;
  }
  CounterKeys& arrive_extended(int scan) {
    extended(scan);
    waiting_.push_back(false);
    return *this;
  }
  CounterKeys& ahead(std::string_view keys) {
    type(keys);
    waiting_.insert(waiting_.end(), keys.size(), true);
    return *this;
  }

  bool key_waiting() override { return !waiting_.empty() && waiting_.front(); }
  int read_key() override {
    if (!key_waiting()) {
      Frame f;
      std::copy(&console.cells[0][0], &console.cells[0][0] + kScreenRows * kScreenCols, &f.cells[0][0]);
      waits.push_back(f);
    }
    int k = HeadlessBackend::read_key();
    waiting_.pop_front();
    return k;
  }

  // The screen each time the program waited for a key that had not arrived yet.
  std::vector<Frame> waits;

 private:
  std::deque<bool> waiting_;
};

// Row `y` of the list's text area as a frame shows it, without trailing blanks.
std::string row_of(const Frame& f, int y) {
  std::string s;
  for (int x = 0; x < kAreaWidth; ++x) s += static_cast<char>(f.cells[kAreaTop + y - 2][kAreaLeft + x - 1].ch);
  return rtrim(s);
}

// The page's closing line, written from column 2 of row 18.
std::string notice_of(const Frame& f) { return row_of(f, 18).substr(1); }

const char* const kDataFiles[] = {"tapes", "star", "cust", "rental", "hist"};

class OverdueListTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    set_backend(&clerk);
    now = now_seconds();
    add_customer_record(store, "SMITH", "JOHN");
    add_customer_record(store, "JONES", "MARY");
    copy_field(store.customer(1).phone_number, "555-0101");
    copy_field(store.customer(2).phone_number, "555-0202");
  }

  // A tape rented to `cust` `seconds` ago; its number.
  uint16_t rented_tape(int32_t seconds, uint16_t cust = 1, const std::string& name = "") {
    uint16_t n = add_tape_record(store, name.empty() ? "TAPE " + std::to_string(store.tapes.size() + 1) : name);
    rent_tape(store, cust, n, now - seconds);
    return n;
  }
  // Tapes as `pattern` says, one per character: L rented two days ago, . in store.
  void tapes_as(const std::string& pattern) {
    for (char c : pattern)
      if (c == 'L')
        rented_tape(48 * kHour);
      else
        add_tape_record(store, "TAPE " + std::to_string(store.tapes.size() + 1));
  }

  void write_and_open() {
    close_all_files();
    window_stack_reset();
    write_store(store);
    open_store_files();
    for (const char* name : kDataFiles) files_before[name] = file_bytes(name);
  }
  // Runs the command in its window on the arriving keys; they must all be used.
  void run() {
    write_and_open();
    display_menu(10);
    overdue();
    EXPECT_EQ(clerk.keys_left(), 0u);
  }
  void expect_files_unchanged() {
    close_all_files();
    for (const char* name : kDataFiles) EXPECT_EQ(file_bytes(name), files_before[name]) << name << " changed";
  }

  static std::string row(int y) { return rtrim(text_at(kAreaLeft, kAreaTop + y - 1, kAreaWidth)); }
  static int fore(int x, int y) { return fore_at(kAreaLeft + x - 1, kAreaTop + y - 1); }
  // A list row as the columns put it: number, title, days, customer, first name, phone.
  static std::string list_row(unsigned tape, const std::string& title, const std::string& days, unsigned cust,
                              const std::string& first_name, const std::string& phone) {
    std::string r(kAreaWidth, ' ');
    auto put = [&r](size_t x, const std::string& s) { r.replace(x - 1, s.size(), s); };
    put(1, std::to_string(tape));
    put(6, title.substr(0, 23));
    put(29, days);
    put(37, std::to_string(cust));
    put(42, first_name);
    put(58, phone);
    return rtrim(r);
  }

  CounterKeys clerk;
  StoreRecords store;
  int32_t now = 0;
  std::map<std::string, std::vector<uint8_t>> files_before;
};

TEST_F(OverdueListTest, AnEmptyTapeFileEndsRightAfterTheHeadings) {
  run();
  EXPECT_EQ(row(1), "Tape       Tape            Days     Cust       Cust        Phone");
  EXPECT_EQ(row(2), "Num        Name           Overdue   Num        Name        Number");
  EXPECT_EQ(fore(1, 1), 1);
  EXPECT_EQ(fore(1, 2), 1);
  for (int y = 3; y <= 19; ++y) EXPECT_EQ(row(y), "") << "row " << y;
  EXPECT_TRUE(clerk.waits.empty());
  EXPECT_EQ(clerk.bells, 0);
  expect_files_unchanged();
}

TEST_F(OverdueListTest, ShowsEachColumnWhereItBelongs) {
  // A title longer than its column is cut where the days column is cleared.
  uint16_t n = rented_tape(73 * kHour, 2, "THE GOOD THE BAD AND THE UGLY 2");
  store.tape(n).number = 77;  // the list shows the record number, not the field
  clerk.arrive(" ");
  run();
  const Frame& page = clerk.waits.at(0);
  EXPECT_EQ(row_of(page, 4), list_row(1, "THE GOOD THE BAD AND THE UGLY 2", " 3", 2, "MARY", "555-0202"));
  EXPECT_EQ(fore(1, 4), 4);
  EXPECT_EQ(fore(6, 4), 4);
  EXPECT_EQ(fore(30, 4), 4);
  EXPECT_EQ(fore(42, 4), 4);
  EXPECT_EQ(fore(58, 4), 5);
  EXPECT_EQ(fore(65, 4), 5);
  EXPECT_EQ(notice_of(page), kNoMore);
  EXPECT_EQ(fore(2, 18), 4);
  EXPECT_EQ(clerk.bells, 1);
  EXPECT_STORE_SOUND();
  expect_files_unchanged();
}

TEST_F(OverdueListTest, ATapeIsLateAfterADayAndOnlyWithARenterToCall) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* days;  // the days shown, or nullptr when the tape is not listed
    bool sound = true;
  };
  const Case cases[] = {
      {"out exactly 24 hours", [this] { rented_tape(24 * kHour); }, nullptr},
      {"out 24 hours and a second", [this] { rented_tape(24 * kHour + 1); }, " 1"},
      {"out 23 hours", [this] { rented_tape(23 * kHour); }, nullptr},
      {"out 25 hours", [this] { rented_tape(25 * kHour); }, " 1"},
      {"out 49 hours", [this] { rented_tape(49 * kHour); }, " 2"},
      {"stored late, out 49 hours",
       [this] { store.tape(rented_tape(49 * kHour)).status = kLate; }, " 2"},
      {"stored late, out an hour",
       [this] { store.tape(rented_tape(kHour)).status = kLate; }, " 0"},
      {"late with no renter",
       [this] {
         uint16_t n = add_tape_record(store, "ORPHAN");
         store.tape(n).status = kRented;
         store.tape(n).date_rented = now - 72 * kHour;
       },
       nullptr, false},
      {"in store with an old rental date",
       [this] {
         uint16_t n = rented_tape(72 * kHour);
         return_tape(store, n);
       },
       nullptr},
      {"deleted, an old rental left in the record",
       [this] {
         uint16_t n = add_tape_record(store, "GONE");
         store.tape(n).status = kDeleted;
         store.tape(n).cust_number = 1;
         store.tape(n).date_rented = now - 72 * kHour;
       },
       nullptr},
      {"the renter deleted",
       [this] {
         rented_tape(72 * kHour, 2);
         store.customer(2).status = kCustDeleted;
       },
       nullptr, false},
  };
  const StoreRecords fresh = store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = fresh;
    clerk.waits.clear();
    c.make();
    clerk.arrive(" ");
    run();
    ASSERT_EQ(clerk.waits.size(), 1u);
    const Frame& page = clerk.waits[0];
    if (c.days == nullptr) {
      EXPECT_EQ(row_of(page, 4), "");
    } else {
      CUST_STRUCT renter = store.customer(store.tape(1).cust_number);
      EXPECT_EQ(row_of(page, 4), list_row(1, field_text(store.tape(1).name), c.days, renter.number,
                                          field_text(renter.first_name), field_text(renter.phone_number)));
    }
    EXPECT_EQ(row_of(page, 5), "");
    EXPECT_EQ(notice_of(page), kNoMore);
    if (c.sound) EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(OverdueListTest, PagesHoldTwelveRowsAndTheLastOneSaysSo) {
  struct Case {
    const char* what;
    std::string tapes;
    std::vector<int> rows;  // rows on each page
  };
  const Case cases[] = {
      {"exactly one page, the last tape the twelfth late one", "L.L.L.L.L.L.L.L.L.L.L.L", {12}},
      {"one page, then tapes that are not late", std::string(12, 'L') + "...", {12, 0}},
      {"one page and one entry", std::string(13, 'L'), {12, 1}},
      {"none late", ".....", {0}},
      {"thirty late", std::string(30, 'L'), {12, 12, 6}},
  };
  const StoreRecords fresh = store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = fresh;
    clerk.waits.clear();
    clerk.bells = 0;
    tapes_as(c.tapes);
    std::vector<unsigned> late;
    for (size_t i = 0; i < c.tapes.size(); ++i)
      if (c.tapes[i] == 'L') late.push_back(static_cast<unsigned>(i + 1));
    for (size_t p = 0; p < c.rows.size(); ++p) clerk.arrive("x");
    run();
    ASSERT_EQ(clerk.waits.size(), c.rows.size());
    size_t listed = 0;
    for (size_t p = 0; p < c.rows.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const Frame& page = clerk.waits[p];
      const bool last_page = p + 1 == c.rows.size();
      for (int r = 0; r < c.rows[p]; ++r, ++listed) {
        unsigned tape = late.at(listed);
        EXPECT_EQ(row_of(page, 4 + r), list_row(tape, "TAPE " + std::to_string(tape), " 2", 1, "JOHN", "555-0101"));
      }
      if (last_page) {
        for (int y = 4 + c.rows[p]; y <= 17; ++y) EXPECT_EQ(row_of(page, y), "") << "row " << y;
      }
      EXPECT_EQ(notice_of(page), last_page ? kNoMore : kMoreToCome);
    }
    EXPECT_EQ(listed, late.size());
    EXPECT_EQ(clerk.bells, 1);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(OverdueListTest, EscAtAnyPageEndsTheListAndChangesNothing) {
  tapes_as(std::string(30, 'L'));
  for (int esc_at = 1; esc_at <= 3; ++esc_at) {
    SCOPED_TRACE("ESC at page " + std::to_string(esc_at));
    clerk.waits.clear();
    clerk.bells = 0;
    for (int p = 1; p < esc_at; ++p) clerk.arrive(" ");
    clerk.arrive_key(key::kEsc);
    run();
    EXPECT_EQ(clerk.waits.size(), static_cast<size_t>(esc_at));
    EXPECT_EQ(clerk.bells, esc_at == 3 ? 1 : 0);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(OverdueListTest, AnExtendedKeyIsOneKeyAtEveryPage) {
  tapes_as(std::string(30, 'L'));
  clerk.arrive_extended(key::kDown).arrive_extended(key::kPgDn).arrive_extended(key::kDown);
  run();
  ASSERT_EQ(clerk.waits.size(), 3u);
  EXPECT_EQ(row_of(clerk.waits[1], 4), list_row(13, "TAPE 13", " 2", 1, "JOHN", "555-0101"));
  EXPECT_EQ(notice_of(clerk.waits[2]), kNoMore);
  // The last page's key is read whole: no scan code is left for the menu to take.
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(OverdueListTest, KeysTypedWhileAPageIsSearchedAreDiscarded) {
  tapes_as(std::string(30, 'L'));
  clerk.arrive(" ").ahead("AB").arrive_key(key::kEsc);
  run();
  ASSERT_EQ(clerk.waits.size(), 2u);
  EXPECT_EQ(row_of(clerk.waits[1], 4), list_row(13, "TAPE 13", " 2", 1, "JOHN", "555-0101"));
  EXPECT_EQ(clerk.bells, 0);
}

TEST_F(OverdueListTest, AFailedReadShowsItsMessageAndEndsTheList) {
  struct Case {
    const char* what;
    FileOp op;
    int nth;
    std::vector<const char*> messages;
    int escapes;  // the message window takes one; the damage message one more
  };
  // Reads: the first block of tapes, then the renter of each late tape found.
  const Case cases[] = {
      {"the tape file cannot be read", FileOp::read, 1, {kVideoReadError}, 1},
      {"positioning in the tape file fails", FileOp::seek, 1, {kFatal, kVideoReadError}, 3},
      {"the renter cannot be read", FileOp::read, 2, {kCustReadError}, 1},
      {"positioning in the customer file fails", FileOp::seek, 2, {kFatal, kCustReadError}, 3},
  };
  tapes_as("..L.L");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clerk.waits.clear();
    clerk.frames.clear();
    for (int i = 0; i < c.escapes; ++i) clerk.arrive_key(key::kEsc);
    write_and_open();
    display_menu(10);
    fail_file_op(c.op, c.nth);
    overdue();
    clear_file_faults();
    EXPECT_EQ(clerk.keys_left(), 0u);
    for (const char* m : c.messages) EXPECT_TRUE(message_window_was_shown(clerk, m)) << m;
    // Only the message windows waited: no page was offered.
    EXPECT_EQ(clerk.waits.size(), static_cast<size_t>(c.escapes));
    // The list stopped on its first row, still searching.
    EXPECT_EQ(row(4), " SEARCHING,..Please wait");
    EXPECT_EQ(fore(2, 4), 14);
    EXPECT_STORE_SOUND();
    expect_files_unchanged();
  }
}

TEST_F(OverdueListTest, ARenterPastTheEndOfTheCustomerFileIsAReadError) {
  store.tape(rented_tape(72 * kHour)).cust_number = 9;
  clerk.arrive_key(key::kEsc);
  run();
  EXPECT_TRUE(message_window_was_shown(clerk, kCustReadError));
  EXPECT_EQ(clerk.waits.size(), 1u);
  expect_files_unchanged();
}

TEST_F(OverdueListTest, ListsTapesNumberedFiftyThousandAndAbove) {
  // The largest stores number up to 65534 tapes; the list reaches all of them.
  while (store.tapes.size() < 50000) store.tapes.push_back(make_tape(static_cast<uint16_t>(store.tapes.size() + 1), "X"));
  store.stars.resize(store.tapes.size());
  uint16_t n = rented_tape(72 * kHour, 1, "LAST ONE");
  ASSERT_EQ(n, 50001);
  clerk.arrive(" ");
  run();
  ASSERT_EQ(clerk.waits.size(), 1u);
  EXPECT_EQ(row_of(clerk.waits[0], 4), list_row(50001, "LAST ONE", " 3", 1, "JOHN", "555-0101"));
  EXPECT_EQ(notice_of(clerk.waits[0]), kNoMore);
  expect_files_unchanged();
}

TEST_F(OverdueListTest, ATapeFileTooLongToNumberIsReported) {
  // 65535 records: the next number wraps to 0, and no tape number reaches the last.
  store.tapes.assign(65535, make_tape(1, "X"));
  clerk.arrive_key(key::kEsc);
  run();
  EXPECT_TRUE(message_window_was_shown(clerk, "VIDEO FILE PROBLEM"));
  EXPECT_EQ(clerk.waits.size(), 1u);
  EXPECT_EQ(row(4), "");
  expect_files_unchanged();
}

// The block reader both lists scan their files with.
class RecordScanTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (uint16_t n = 1; n <= kRecords; ++n) stars.push_back(make_stars(n, "STAR " + std::to_string(n), "B", "C"));
    write_records("star", stars);
    star_fp = file_open("star", "r+b");
    ASSERT_NE(star_fp, nullptr);
  }
  static constexpr uint16_t kRecords = 3000;  // 162 KB: blocks of every size
  std::vector<VIDEO2_STRUCT> stars;
};

TEST_F(RecordScanTest, ReadsEachRecordAskedForInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<uint32_t> order;
  };
  std::vector<uint32_t> all, sparse, backwards, jumps;
  for (uint32_t n = 1; n <= kRecords; ++n) all.push_back(n);
  for (uint32_t n = 5; n <= kRecords; n += 97) sparse.push_back(n);
  for (int n = kRecords; n >= 1; n -= 7) backwards.push_back(static_cast<uint32_t>(n));
  jumps = {1, 2, 3, 2999, 17, 18, 1500, 3000, 1};
  const Case cases[] = {{"every record", all}, {"every 97th", sparse}, {"backwards", backwards}, {"jumps", jumps}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordScan scan = start_scan<VIDEO2_STRUCT>(star_fp, kRecords);
    for (uint32_t n : c.order) {
      VIDEO2_STRUCT got{};
      ASSERT_TRUE(scan_record(scan, n, got)) << n;
      EXPECT_EQ(got.number, n);
      EXPECT_EQ(field_text(got.star1), "STAR " + std::to_string(n));
    }
  }
}

TEST_F(RecordScanTest, ARecordItCannotReadIsAFailureNeverAnAnswer) {
  VIDEO2_STRUCT got{};
  // Past the end of a file shorter than the scan was told.
  RecordScan longer = start_scan<VIDEO2_STRUCT>(star_fp, kRecords + 5u);
  EXPECT_TRUE(scan_record(longer, kRecords, got));
  EXPECT_FALSE(scan_record(longer, kRecords + 1u, got));
  // Outside the scan, and into a record of another size.
  RecordScan scan = start_scan<VIDEO2_STRUCT>(star_fp, 10);
  EXPECT_FALSE(scan_record(scan, 0, got));
  EXPECT_FALSE(scan_record(scan, 11, got));
  VIDEO_STRUCT other{};
  EXPECT_FALSE(scan_record(scan, 1, other));

  // A read that fails part way through the file: the records before it are read and
  // the one it stops at is a failure, not the end of the file.
  RecordScan whole = start_scan<VIDEO2_STRUCT>(star_fp, kRecords);
  fail_file_op(FileOp::read, 3);
  uint32_t failed_at = 0;
  for (uint32_t n = 1; n <= kRecords && failed_at == 0; ++n) {
    got = VIDEO2_STRUCT{};
    if (!scan_record(whole, n, got))
      failed_at = n;
    else
      EXPECT_EQ(got.number, n);
  }
  EXPECT_GT(failed_at, 1u);
  EXPECT_LT(failed_at, static_cast<uint32_t>(kRecords));

  // A failed positioning is damage to the files, shown as such.
  keys.key(key::kEsc).key(key::kEsc);
  RecordScan again = start_scan<VIDEO2_STRUCT>(star_fp, kRecords);
  fail_file_op(FileOp::seek, 1);
  EXPECT_FALSE(scan_record(again, 1, got));
  EXPECT_TRUE(message_window_was_shown(keys, kFatal));
  EXPECT_EQ(keys.keys_left(), 0u);
}

}  // namespace
