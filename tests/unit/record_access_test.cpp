// Reading and writing records by number, the record counts, the rental file's free
// records and chains, and how each of them fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/rental_chain.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"

namespace {

// Compared character for character with what the screen holds, so it has to be spelled exactly as
// the program displays it.
const char* const kFatal = "Fetal error detected, <ESC> and Run (Fix Database)";
constexpr int16_t kLinkSize = sizeof(RENTED_STRUCT);

// Builds one rental record. At most five tapes are taken and further ones are dropped, while
// unused slots stay 0. For example chain_link(5, {11, 12}, 3) belongs to customer 5, holds 11, 12,
// 0, 0, 0 and continues at record 3. A `next` of 0 ends the chain, and a `cust` of 0 makes the
// record free.
RENTED_STRUCT chain_link(uint16_t cust, std::vector<uint16_t> tapes, uint16_t next) {
  RENTED_STRUCT r{};
  r.cust_number = cust;
  for (size_t i = 0; i < tapes.size() && i < 5; ++i) r.tape_out[i] = tapes[i];
  r.index_to_next = next;
  return r;
}

// Compares the whole record, so a change to a field that a test does not name still counts as a
// difference.
bool same_link(const RENTED_STRUCT& a, const RENTED_STRUCT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Stricter than being free: a record with cust_number 0 but leftover tapes or a leftover link is
// free to the search, yet fails this check. Tests use it where a record must have been cleared,
// not merely given up.
bool is_free_and_blank(const RENTED_STRUCT& r) { return same_link(r, RENTED_STRUCT{}); }

VIDEO_STRUCT tape(uint16_t number, const char* name) {
  VIDEO_STRUCT v{};
  std::snprintf(v.name, sizeof v.name, "%s", name);
  v.number = number;
  v.status = kInStore;
  return v;
}

// Fixture for the record functions, which work on the global handles video_fp, cust_fp, rent_fp
// and setup_fp. A test puts records on disk, opens the handle, scripts the keys that a message
// will wait for, makes the call, and then compares the file and the recorded frames.
class RecordAccess : public HeadlessTest {
 protected:
  // The message window's first text row.
  static bool fatal_error_shown_now() { return text_at(7, 11, static_cast<int>(std::strlen(kFatal))) == kFatal; }
  // Looks through the frames recorded during the key script instead of the current screen, because
  // the window is closed again by the time the call returns. Tests that loop over cases clear
  // keys.frames first, or a message from an earlier case would count for a later one.
  bool fatal_error_was_shown() const { return message_window_was_shown(keys, kFatal); }

  // The records are written before the open because "r+b" does not create a file. A failed ASSERT
  // in here returns from this helper only; the calling test carries on with a null handle.
  void open_tapes(const std::vector<VIDEO_STRUCT>& tapes) {
    write_records("tapes", tapes);
    video_fp = file_open("tapes", "r+b");
    ASSERT_NE(video_fp, nullptr);
  }
  void open_rental(const std::vector<RENTED_STRUCT>& links) {
    write_records("rental", links);
    rent_fp = file_open("rental", "r+b");
    ASSERT_NE(rent_fp, nullptr);
  }
  // The rental file as it stands on disk once the handle is flushed.
  static std::vector<RENTED_STRUCT> rental_on_disk() {
    // read_records goes by file name, not through rent_fp, so bytes still in the stream's buffer
    // would be missing from what it returns.
    if (rent_fp != nullptr) file_flush(rent_fp);
    return read_records<RENTED_STRUCT>("rental");
  }
};

// --- Reading and writing by number -------------------------------------------

TEST_F(RecordAccess, RecordsAreReadAndWrittenInPlaceAndCountPlusOneAppends) {
  open_tapes({tape(1, "ONE"), tape(2, "TWO")});
  VIDEO_STRUCT v;
  ASSERT_EQ(read_record(video_fp, 2, &v, sizeof v), 0);
  EXPECT_STREQ(v.name, "TWO");

  VIDEO_STRUCT changed = tape(1, "UNO");
  ASSERT_EQ(write_record(video_fp, 1, &changed, sizeof changed), 0);
  VIDEO_STRUCT added = tape(3, "THREE");
  // The file holds two records, so number 3 is one past the last and the write makes the file
  // longer instead of replacing something.
  ASSERT_EQ(write_record(video_fp, 3, &added, sizeof added), 0);
  file_flush(video_fp);

  auto on_disk = read_records<VIDEO_STRUCT>("tapes");
  ASSERT_EQ(on_disk.size(), 3u);
  EXPECT_STREQ(on_disk[0].name, "UNO");
  EXPECT_STREQ(on_disk[1].name, "TWO");
  EXPECT_STREQ(on_disk[2].name, "THREE");
  ASSERT_EQ(read_record(video_fp, 3, &v, sizeof v), 0);
  EXPECT_STREQ(v.name, "THREE");
}

TEST_F(RecordAccess, RecordZeroIsAFatalErrorThatTakesTwoEscapes) {
  using Access = std::function<int()>;
  VIDEO_STRUCT v = tape(9, "NINE");
  const std::pair<const char*, Access> cases[] = {
      {"read", [&] { return read_record(video_fp, 0, &v, sizeof v); }},
      {"write", [&] { return write_record(video_fp, 0, &v, sizeof v); }},
  };
  for (const auto& [what, access] : cases) {
    SCOPED_TRACE(what);
    // Each case starts from a newly written file and a new handle, since the handle is closed at
    // the end of the loop body.
    open_tapes({tape(1, "ONE"), tape(2, "TWO")});
    const auto before = file_bytes("tapes");
    const std::string screen_before = screen_text();
    keys.frames.clear();
    // Letters and Enter do not close the message; after ESC one more ESC is waited
    // for, with nothing shown and nothing echoed.
    keys.type("ab").key(13).key(27).type("q").key(13).key(27);

    EXPECT_EQ(access(), kRecordFailure);
    EXPECT_TRUE(fatal_error_was_shown());
    // An empty key script shows that the call waited for the second ESC too. Had it returned after
    // the first one, "q", Enter and ESC would still be queued.
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
    EXPECT_EQ(screen_text(), screen_before);
    ASSERT_FALSE(keys.frames.empty());
    EXPECT_EQ(std::memcmp(keys.frames.back().cells, console.cells, sizeof console.cells), 0)
        << "the second wait shows no window";
    file_flush(video_fp);
    // For the write case this shows that record number 0 is refused before any byte of `v` gets
    // into the file.
    EXPECT_EQ(file_bytes("tapes"), before);
    file_close(video_fp);
  }
}

// The script holds a single ESC. It closes the message, and the second wait then finds no key
// left, which the harness reports by throwing KeyScriptExhausted.
TEST_F(RecordAccess, OneEscapeIsNotEnoughToGetPastTheFatalError) {
  open_tapes({tape(1, "ONE")});
  VIDEO_STRUCT v;
  keys.key(27);
  EXPECT_THROW(read_record(video_fp, 0, &v, sizeof v), KeyScriptExhausted);
  EXPECT_FALSE(fatal_error_shown_now()) << "the message window closes at the first ESC";
}

TEST_F(RecordAccess, RecordsPastTheEndFailWithoutAMessage) {
  // Two whole records and the first 10 bytes of a third.
  std::vector<uint8_t> bytes(2 * sizeof(VIDEO_STRUCT) + 10, 'x');
  write_file("tapes", bytes.data(), bytes.size());
  video_fp = file_open("tapes", "r+b");
  VIDEO_STRUCT v;
  // Record 2 ends exactly where the second whole record does, so it still reads. Record 3 starts
  // inside the file but has only 10 bytes, and record 4 starts after the last byte; both give the
  // same answer.
  EXPECT_EQ(read_record(video_fp, 2, &v, sizeof v), 0);
  EXPECT_EQ(read_record(video_fp, 3, &v, sizeof v), kRecordFailure);  // short
  EXPECT_EQ(read_record(video_fp, 4, &v, sizeof v), kRecordFailure);  // beyond
  EXPECT_TRUE(keys.frames.empty()) << "nothing was shown or waited for";
}

// The test opens nothing, so the functions without a handle parameter find their global handle
// null. get_next_record is given a file name as well, but must not create that file when the
// handle is missing.
TEST_F(RecordAccess, AHandleNeverOpenedFailsEveryOperation) {
  RENTED_STRUCT r{};
  SETUP_STRUCT s{};
  EXPECT_EQ(read_record(nullptr, 1, &r, kLinkSize), kRecordFailure);
  EXPECT_EQ(write_record(nullptr, 1, &r, kLinkSize), kRecordFailure);
  EXPECT_EQ(get_setup_info(&s), kRecordFailure);
  EXPECT_EQ(get_next_record("rental"), kRecordFailure);
  EXPECT_EQ(clear_now(1), kRecordFailure);
  EXPECT_TRUE(keys.frames.empty());
  EXPECT_FALSE(file_exists("rental"));
}

// The next number is the count of whole records plus one, so an empty file gives 1. The count
// comes from the file's size and not from the number stored in a record: writing tape 1 into both
// record 1 and record 2 gives 3.
TEST_F(RecordAccess, NextNumbersCountWhatIsOnDiskThroughTheHandle) {
  cust_fp = file_open("cust", "w+b");
  video_fp = file_open("tapes", "w+b");
  EXPECT_EQ(next_cust_num(), 1);
  EXPECT_EQ(next_video_num(), 1);

  CUST_STRUCT c{};
  c.number = 1;
  ASSERT_EQ(write_record(cust_fp, 1, &c, sizeof c), 0);
  // The record counts only once it has left the stream's buffer, hence the flush before the number
  // is asked for again.
  file_flush(cust_fp);
  EXPECT_EQ(next_cust_num(), 2);
  EXPECT_EQ(next_video_num(), 1);

  VIDEO_STRUCT v = tape(1, "ONE");
  ASSERT_EQ(write_record(video_fp, 1, &v, sizeof v), 0);
  ASSERT_EQ(write_record(video_fp, 2, &v, sizeof v), 0);
  file_flush(video_fp);
  EXPECT_EQ(next_video_num(), 3);

  // A torn last record, one byte short, is not counted.
  close_all_files();
  // Twelve records less one byte are eleven whole ones, so the next number is 12. Rounding up
  // would give 13 and leave the torn record in place for good.
  std::vector<uint8_t> customers(12 * sizeof(CUST_STRUCT) - 1, 0);
  write_file("cust", customers.data(), customers.size());
  std::vector<uint8_t> tapes(12 * sizeof(VIDEO_STRUCT) - 1, 0);
  write_file("tapes", tapes.data(), tapes.size());
  cust_fp = file_open("cust", "r+b");
  video_fp = file_open("tapes", "r+b");
  EXPECT_EQ(next_cust_num(), 12);
  EXPECT_EQ(next_video_num(), 12);
}

// A count that cannot be learned is no count: 0, which no caller takes as a number,
// never 1, which would hand out record 1 again over its customer or tape.
TEST_F(RecordAccess, NextNumbersAreZeroWhenTheFileSizeCannotBeLearned) {
  open_tapes({tape(1, "ONE"), tape(2, "TWO")});
  write_records<CUST_STRUCT>("cust", std::vector<CUST_STRUCT>(3));
  cust_fp = file_open("cust", "r+b");
  ASSERT_NE(cust_fp, nullptr);

  // The second argument says which coming call of that operation fails, here the very next one.
  // The fault is used up by it, so the following call counts three customers and answers 4.
  fail_file_op(FileOp::size, 1);
  EXPECT_EQ(next_cust_num(), 0);
  EXPECT_EQ(next_cust_num(), 4) << "only the failed call answers 0";
  fail_file_op(FileOp::size, 1);
  EXPECT_EQ(next_video_num(), 0);
  EXPECT_EQ(next_video_num(), 3);
  EXPECT_TRUE(keys.frames.empty()) << "the callers report it, with their own message";
}

// --- Free rental records -----------------------------------------------------

TEST_F(RecordAccess, GetNextRecordHandsOutTheLowestFreeRecordOrAppends) {
  struct Case {
    const char* what;
    std::vector<uint16_t> owners;  // cust_number of each record; 0 is free
    int expected;
    size_t records_after;
  };
  const Case cases[] = {
      {"empty file: one cleared record appended", {}, 1, 1},
      {"every record taken: one appended", {4, 5, 6}, 4, 4},
      {"records 3 and 7 free: the lowest", {4, 5, 0, 6, 7, 8, 0, 9}, 3, 8},
      {"only the last free", {4, 5, 6, 0}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RENTED_STRUCT> links;
    // A free record may keep stale slots and a stale link: only cust_number counts.
    for (uint16_t owner : c.owners) links.push_back(chain_link(owner, {11, 12}, owner == 0 ? 2 : 0));
    open_rental(links);

    EXPECT_EQ(get_next_record("rental"), c.expected);
    auto after = rental_on_disk();
    ASSERT_EQ(after.size(), c.records_after);
    for (size_t i = 0; i < links.size(); ++i) EXPECT_TRUE(same_link(after[i], links[i])) << "record " << i + 1;
    if (after.size() > links.size()) {
      EXPECT_TRUE(is_free_and_blank(after.back()));
    }

    // Asked again before the record is taken, the same number comes back.
    EXPECT_EQ(get_next_record("rental"), c.expected);
    // An appended record is itself free, so the second search finds it and appends nothing more.
    // With owners 4, 5, 6 the first call adds a blank record 4, and the second answers 4 again
    // with the file still at four records.
    EXPECT_EQ(rental_on_disk().size(), c.records_after);
    file_close(rent_fp);
  }
}

// Owners 4, 5, 0, 6, 0 leave records 3 and 5 free. Taking 3 moves the answer to 5, and taking 5
// leaves none, so record 6 is appended. The search has to see records written through rent_fp just
// before it.
TEST_F(RecordAccess, GetNextRecordMovesOnOnceTheFreeRecordIsTaken) {
  open_rental({chain_link(4, {1}, 0), chain_link(5, {2}, 0), chain_link(0, {}, 0), chain_link(6, {3}, 0), chain_link(0, {}, 0)});
  ASSERT_EQ(get_next_record("rental"), 3);
  RENTED_STRUCT taken = chain_link(9, {21}, 0);
  ASSERT_EQ(write_record(rent_fp, 3, &taken, kLinkSize), 0);
  EXPECT_EQ(get_next_record("rental"), 5);
  ASSERT_EQ(write_record(rent_fp, 5, &taken, kLinkSize), 0);
  EXPECT_EQ(get_next_record("rental"), 6);
  EXPECT_EQ(rental_on_disk().size(), 6u);
}

TEST_F(RecordAccess, GetNextRecordWithTheFileGoneStartsAtRecordOne) {
  rent_fp = file_open("rental", "w+b");
  ASSERT_NE(rent_fp, nullptr);
  RENTED_STRUCT stale = chain_link(7, {1, 2, 3}, 0);
  ASSERT_EQ(write_record(rent_fp, 1, &stale, kLinkSize), 0);
  ASSERT_EQ(std::remove("rental"), 0);

  // On Linux a removed file stays readable through a handle that is still open, so customer 7's
  // record could still be found there. The answer 1, and the blank record then read through
  // rent_fp, show that the search does not go on with the removed file.
  EXPECT_EQ(get_next_record("rental"), 1);
  RENTED_STRUCT first;
  ASSERT_EQ(read_record(rent_fp, 1, &first, kLinkSize), 0);
  EXPECT_TRUE(is_free_and_blank(first));
}

// A rental file of `records` links, every one taken.
std::vector<RENTED_STRUCT> taken_links(uint32_t records) {
  std::vector<RENTED_STRUCT> links;
  // n % 900 + 1 runs from 1 to 900, so no record gets cust_number 0 and counts as free by
  // accident: n = 899 gives 900 and n = 900 gives 1.
  for (uint32_t n = 1; n <= records; ++n) links.push_back(chain_link(static_cast<uint16_t>(n % 900 + 1), {11}, 0));
  return links;
}

TEST_F(RecordAccess, GetNextRecordFindsTheLowestFreeRecordAnywhereInALargeFile) {
  constexpr uint32_t kRecords = 20000;
  std::vector<RENTED_STRUCT> links = taken_links(kRecords);
  // The last record stays free throughout: every search below passes over a later one.
  links.back() = RENTED_STRUCT{};
  open_rental(links);
  // A free record with stale slots and a stale link: only cust_number counts.
  const RENTED_STRUCT freed = chain_link(0, {11, 12}, 2);
  std::vector<uint32_t> positions = {1, 2, kRecords - 1, kRecords};
  // Adds the records just before, at and just after each multiple of 256, such as 255, 256 and
  // 257. A search that works in blocks of a multiple of 256 records is thereby tried on both sides
  // of its block edges, where an off-by-one would show.
  for (uint32_t k = 256; k < kRecords; k += 256)
    for (uint32_t p : {k - 1, k, k + 1}) positions.push_back(p);
  for (uint32_t p : positions) {
    SCOPED_TRACE(p);
    ASSERT_EQ(write_record(rent_fp, p, freed), 0);
    EXPECT_EQ(get_next_record("rental"), static_cast<int16_t>(p));
    // Puts the original record back, so that in the next round the only free records are again the
    // one under test and the last one. At p = 20000 the original is itself blank, and the last
    // record stays free.
    ASSERT_EQ(write_record(rent_fp, p, links[p - 1]), 0);
  }
  auto after = rental_on_disk();
  ASSERT_EQ(after.size(), links.size()) << "nothing appended while a record is free";
  for (uint32_t n = 1; n <= kRecords; ++n) ASSERT_TRUE(same_link(after[n - 1], links[n - 1])) << "record " << n;

  // None free: one cleared record appended after the last.
  links.back() = chain_link(5, {13}, 0);
  // Takes the one record that was kept free, so the next search goes through the whole file
  // without a hit and has to append record 20001.
  ASSERT_EQ(write_record(rent_fp, kRecords, links.back()), 0);
  EXPECT_EQ(get_next_record("rental"), static_cast<int16_t>(kRecords + 1));
  after = rental_on_disk();
  ASSERT_EQ(after.size(), links.size() + 1);
  EXPECT_TRUE(is_free_and_blank(after.back()));
  for (uint32_t n = 1; n <= kRecords; ++n) ASSERT_TRUE(same_link(after[n - 1], links[n - 1])) << "record " << n;
  EXPECT_TRUE(keys.frames.empty());
}

TEST_F(RecordAccess, GetNextRecordReadsTheLargestFileInAFewBlocks) {
  // The most records get_next_record can number; only the last is free. The search
  // reads at most one block per 4096 records, each with one positioning.
  constexpr uint32_t kRecords = 32767;
  // Division rounded up: (32767 + 4095) / 4096 is 8, and eight blocks of 4096 cover 32768 records.
  constexpr int kMostBlocks = (kRecords + 4095) / 4096;
  std::vector<RENTED_STRUCT> links = taken_links(kRecords);
  links.back() = RENTED_STRUCT{};
  open_rental(links);
  // The fault is set one read past the allowance and is meant not to fire. A search that needs a
  // ninth read runs into it and answers with a failure instead of 32767.
  fail_file_op(FileOp::read, kMostBlocks + 1);
  EXPECT_EQ(get_next_record("rental"), static_cast<int16_t>(kRecords));
  // Drops the read fault that did not fire, so that the second search is limited by the seek fault
  // alone. That one sits at 1 + 8 + 1, the tenth positioning.
  clear_file_faults();
  fail_file_op(FileOp::seek, 1 + kMostBlocks + 1);  // the end, then the blocks
  EXPECT_EQ(get_next_record("rental"), static_cast<int16_t>(kRecords));
  EXPECT_TRUE(keys.frames.empty());
}

TEST_F(RecordAccess, EveryFailureOfASearchOverManyBlocksIsReportedAndAppendsNothing) {
  constexpr uint32_t kRecords = 20000;
  const std::vector<RENTED_STRUCT> links = taken_links(kRecords);
  open_rental(links);
  // A failed read of any block answers -3 without a message; counting them finds how
  // many blocks the search reads.
  constexpr int kMostReads = 64;
  int reads = 0;
  // Fails the first read, then the second, and so on for as long as the fault still hits. If the
  // search takes five reads, rounds 1 to 5 fail and set `reads` to 5; round 6 succeeds, leaves
  // `reads` at 5, and the condition 5 == 6 ends the loop.
  for (int nth = 1; nth <= kMostReads + 1 && reads == nth - 1; ++nth) {
    fail_file_op(FileOp::read, nth);
    int16_t got = get_next_record("rental");
    clear_file_faults();
    if (got == kRecordFailure) {
      reads = nth;
      ASSERT_EQ(rental_on_disk().size(), links.size()) << "read " << nth << ": nothing appended";
    }
  }
  ASSERT_LE(reads, kMostReads) << "the search reads a few blocks, not a record at a time";
  EXPECT_GE(reads, 2) << "a file this large takes more than one block";
  EXPECT_TRUE(keys.frames.empty());
  // The search that succeeded appended a record: the file as it was.
  file_close(rent_fp);
  open_rental(links);
  // Positioning: at the end silently, at a block fatally, for the append silently.
  for (int nth = 1; nth <= reads + 2; ++nth) {
    SCOPED_TRACE(testing::Message() << "positioning " << nth);
    // Positioning 1 finds the end, 2 to reads + 1 go to the blocks, and reads + 2 goes to the
    // append. With five reads, numbers 2 to 6 are fatal, while 1 and 7 are silent.
    const bool at_a_block = nth >= 2 && nth <= reads + 1;
    keys.frames.clear();
    // The two ESC are queued only where the fatal message is expected. A silent failure that
    // waited for a key would run out of script, and a fatal one that did not wait would leave keys
    // behind.
    if (at_a_block) keys.key(27).key(27);
    fail_file_op(FileOp::seek, nth);
    EXPECT_EQ(get_next_record("rental"), kRecordFailure);
    clear_file_faults();
    EXPECT_EQ(fatal_error_was_shown(), at_a_block);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
    ASSERT_EQ(rental_on_disk().size(), links.size()) << "nothing appended";
  }
  auto after = rental_on_disk();
  for (uint32_t n = 1; n <= kRecords; ++n) ASSERT_TRUE(same_link(after[n - 1], links[n - 1])) << "record " << n;
}

// --- Releasing chains ----------------------------------------------------------

TEST_F(RecordAccess, ClearNowFreesEveryLinkOfAChainAndNoOther) {
  struct Case {
    const char* what;
    std::vector<RENTED_STRUCT> links;
    int16_t head;
    std::vector<int> freed;  // record numbers
  };
  const RENTED_STRUCT other = chain_link(8, {31, 32, 33, 34, 35}, 0);
  const Case cases[] = {
      {"one link", {other, chain_link(5, {11, 12}, 0)}, 2, {2}},
      {"three links", {chain_link(5, {11}, 3), other, chain_link(5, {12}, 4), chain_link(5, {13}, 0)}, 1, {1, 3, 4}},
      // 1 -> 3 -> 4 -> 2: a link past the third is freed too, or it could never be
      // handed out again.
      {"four links",
       {chain_link(5, {11, 12, 13, 14, 15}, 3), chain_link(5, {26, 0, 27}, 0), chain_link(5, {16, 17, 18, 19, 20}, 4),
        chain_link(5, {21, 22, 23, 24, 25}, 2), other},
       1,
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_rental(c.links);
    EXPECT_EQ(clear_now(c.head), 0);
    auto after = rental_on_disk();
    ASSERT_EQ(after.size(), c.links.size());
    for (size_t i = 0; i < after.size(); ++i) {
      bool freed = std::find(c.freed.begin(), c.freed.end(), static_cast<int>(i + 1)) != c.freed.end();
      if (freed) {
        EXPECT_TRUE(is_free_and_blank(after[i])) << "record " << i + 1 << " should be free";
      } else {
        EXPECT_TRUE(same_link(after[i], c.links[i])) << "record " << i + 1 << " should be untouched";
      }
    }
    // This relies on `freed` being listed in ascending order and on the file having no other free
    // record. For the chain 1, 3, 4, 2 the answer is 1, the lowest number and not the link freed
    // last.
    EXPECT_EQ(get_next_record("rental"), c.freed.front()) << "the lowest freed link is handed out again";
    file_close(rent_fp);
  }
  EXPECT_TRUE(keys.frames.empty());
}

TEST_F(RecordAccess, ClearNowStopsAtALoopAfterFreeingEachLinkOnce) {
  // 1 -> 2 -> 1: a damaged chain that runs in a circle.
  open_rental({chain_link(5, {11}, 2), chain_link(5, {12}, 1), chain_link(8, {31}, 0)});
  // A circle counts as a finished chain, not as a failure: the answer is 0, both links are
  // cleared, and customer 8's record 3 is left alone.
  EXPECT_EQ(clear_now(1), 0);
  auto after = rental_on_disk();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(is_free_and_blank(after[0]));
  EXPECT_TRUE(is_free_and_blank(after[1]));
  EXPECT_TRUE(same_link(after[2], chain_link(8, {31}, 0)));
}

TEST_F(RecordAccess, ClearNowStopsAtALinkBeyondTheEndAndKeepsWhatItFreed) {
  // Record 1 points to record 9 in a file of two. The head is cleared before its successor is
  // read, so the failure at 9 comes too late for it, and nothing is rolled back.
  open_rental({chain_link(5, {11}, 9), chain_link(6, {12}, 0)});
  EXPECT_EQ(clear_now(1), kRecordFailure);
  auto after = rental_on_disk();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_TRUE(is_free_and_blank(after[0]));
  EXPECT_TRUE(same_link(after[1], chain_link(6, {12}, 0)));
  EXPECT_TRUE(keys.frames.empty()) << "a short read shows no message";
}

// --- Failures of the file operations --------------------------------------------

TEST_F(RecordAccess, EachFailedFileOperationAnswersMinusThreeAndOnlyPositioningIsFatal) {
  // The chain 1 -> 3 -> 4 -> 2 of customer 5, and customer 8's link.
  const std::vector<RENTED_STRUCT> chain = {chain_link(5, {11}, 3), chain_link(5, {14}, 0), chain_link(5, {12}, 4), chain_link(5, {13}, 2),
                                            chain_link(8, {31}, 0)};
  const std::vector<VIDEO_STRUCT> tapes = {tape(1, "ONE"), tape(2, "TWO")};
  VIDEO_STRUCT v = tape(2, "CHANGED");
  SETUP_STRUCT s{};

  // `nth` counts calls of that one operation from the start of `run`, so an entry depends on the
  // order in which the function seeks, reads and writes. A change to that order moves the fault to
  // another step, and the entry must be renumbered with it.
  struct Case {
    const char* what;
    FileOp op;
    int nth;
    std::function<int()> run;
    bool fatal;
    // Which rental records are free afterwards (the rest as before).
    std::vector<int> freed;
  };
  // clear_now seeks to read a link and again to write it. Seeks 1 and 2 therefore belong to record
  // 1, and seek 3 is the read of record 3, with only record 1 freed so far. Writes go 1, 3, 4, so
  // failing the third leaves 1 and 3 free. For get_next_record five records fit in one block: seek
  // 1 finds the end, seek 2 goes to the block, seek 3 to the append.
  const Case cases[] = {
      {"read_record: positioning", FileOp::seek, 1, [&] { return read_record(video_fp, 1, &v, sizeof v); }, true, {}},
      {"read_record: transfer", FileOp::read, 1, [&] { return read_record(video_fp, 1, &v, sizeof v); }, false, {}},
      {"write_record: positioning", FileOp::seek, 1, [&] { return write_record(video_fp, 2, &v, sizeof v); }, true,
       {}},
      {"write_record: transfer", FileOp::write, 1, [&] { return write_record(video_fp, 2, &v, sizeof v); }, false,
       {}},
      {"get_setup_info: positioning", FileOp::seek, 1, [&] { return get_setup_info(&s); }, false, {}},
      {"get_setup_info: transfer", FileOp::read, 1, [&] { return get_setup_info(&s); }, false, {}},
      {"get_next_record: finding the end", FileOp::seek, 1, [] { return int{get_next_record("rental")}; }, false,
       {}},
      {"get_next_record: positioning at the records", FileOp::seek, 2, [] { return int{get_next_record("rental")}; },
       true, {}},
      {"get_next_record: reading the records", FileOp::read, 1, [] { return int{get_next_record("rental")}; }, false,
       {}},
      {"get_next_record: positioning to append", FileOp::seek, 3, [] { return int{get_next_record("rental")}; },
       false, {}},
      {"get_next_record: appending", FileOp::write, 1, [] { return int{get_next_record("rental")}; }, false, {}},
      {"clear_now: reading the head", FileOp::read, 1, [] { return clear_now(1); }, false, {}},
      {"clear_now: positioning at the second link", FileOp::seek, 3, [] { return clear_now(1); }, true, {1}},
      {"clear_now: writing the second link", FileOp::write, 2, [] { return clear_now(1); }, false, {1}},
      {"clear_now: writing the third link", FileOp::write, 3, [] { return clear_now(1); }, false, {1, 3}},
      // Without the file's size no walk can tell a loop from a chain: it frees nothing.
      {"clear_now: learning the file's size", FileOp::size, 1, [] { return clear_now(1); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes what the previous case opened, so that its buffers and file positions cannot reach
    // into this one; the files are then written anew.
    close_all_files();
    open_tapes(tapes);
    open_rental(chain);
    write_records("setup", std::vector<SETUP_STRUCT>{SETUP_STRUCT{}});
    setup_fp = file_open("setup", "r+b");
    keys.frames.clear();
    if (c.fatal) keys.key(27).key(27);

    fail_file_op(c.op, c.nth);
    EXPECT_EQ(c.run(), kRecordFailure);
    clear_file_faults();

    EXPECT_EQ(fatal_error_was_shown(), c.fatal);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
    // Pushes out anything a failed write_record may have left in the buffer. Record 2 must still
    // read "TWO" afterwards, not the "CHANGED" that the call was given.
    file_flush(video_fp);
    auto tapes_after = read_records<VIDEO_STRUCT>("tapes");
    ASSERT_EQ(tapes_after.size(), 2u);
    EXPECT_STREQ(tapes_after[1].name, "TWO");
    auto after = rental_on_disk();
    ASSERT_EQ(after.size(), chain.size()) << "nothing appended";
    for (size_t i = 0; i < after.size(); ++i) {
      bool freed = std::find(c.freed.begin(), c.freed.end(), static_cast<int>(i + 1)) != c.freed.end();
      EXPECT_TRUE(freed ? is_free_and_blank(after[i]) : same_link(after[i], chain[i])) << "record " << i + 1;
    }
  }
}

TEST_F(RecordAccess, TheEndOfCommandSaveReportsAFailedFlushOrSyncInTheMessageWindow) {
  struct Case {
    FileOp op;
    int nth;
    const char* message;
  };
  // "tapes" is saved before "cust".
  const Case cases[] = {
      {FileOp::flush, 1, "Cannot save file tapes to disk, <ESC> to continue "},
      {FileOp::sync, 1, "Cannot save file tapes to disk, <ESC> to continue "},
      {FileOp::flush, 2, "Cannot save file cust to disk, <ESC> to continue "},
      {FileOp::sync, 2, "Cannot save file cust to disk, <ESC> to continue "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    close_all_files();
    video_fp = file_open("tapes", "w+b");
    cust_fp = file_open("cust", "w+b");
    // Only a file written since its last sync is synced.
    ASSERT_EQ(file_write("x", 1, video_fp), 1u);
    ASSERT_EQ(file_write("x", 1, cust_fp), 1u);
    keys.frames.clear();
    // Here one ESC is enough, unlike the fatal error's two; "x" and Enter before it must be
    // ignored. The single ESC also means that a failure on one file brings up one message, not a
    // further one for the other file.
    keys.type("x").key(13).key(27);
    // The count runs across both files: the first flush or sync is that of "tapes" and the second
    // that of "cust", which is how `nth` chooses the name in the message.
    fail_file_op(c.op, c.nth);
    EXPECT_EQ(sync_data_files(), kRecordFailure);
    clear_file_faults();
    EXPECT_TRUE(message_window_was_shown(keys, c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(widx(), 0);
  }

  // Without faults everything written reaches the disk and nothing is shown.
  close_all_files();
  video_fp = file_open("tapes", "w+b");
  VIDEO_STRUCT v = tape(1, "ONE");
  ASSERT_EQ(write_record(video_fp, 1, &v, sizeof v), 0);
  keys.frames.clear();
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_TRUE(keys.frames.empty());
  // The file is read by name without a flush in the test, so its full size shows that
  // sync_data_files itself moved the buffered record out.
  EXPECT_EQ(file_bytes("tapes").size(), sizeof v);
}

TEST_F(RecordAccess, AWriteThatFailsOnlyAtTheFlushIsReported) {
  // A full disk accepts the write into the stream's buffer and refuses the flush.
  video_fp = file_open("/dev/full", "r+b");
  if (video_fp == nullptr) GTEST_SKIP() << "no /dev/full here";
  VIDEO_STRUCT v = tape(1, "ONE");
  // The write succeeds because the record only goes into the stream's buffer. The device refuses
  // it when sync_data_files flushes, and the message says "tapes" although the path is /dev/full:
  // the name goes with the handle video_fp.
  ASSERT_EQ(write_record(video_fp, 1, &v, sizeof v), 0);
  keys.key(27);
  EXPECT_EQ(sync_data_files(), kRecordFailure);
  EXPECT_TRUE(message_window_was_shown(keys, "Cannot save file tapes to disk, <ESC> to continue "));
}

TEST_F(RecordAccess, DataFilesAreCreatedForTheirOwnerOnly) {
  const mode_t old_mask = umask(0);
  int created = 0;
  // A plain fopen would create files with 0666 less the umask, that is 0666 and 0644 for these two
  // masks. Expecting 0600 under both shows that the mode does not depend on the user's umask.
  for (mode_t mask : {mode_t{0}, mode_t{022}}) {
    umask(mask);
    for (const char* mode : {"w+b", "wb+", "wb", "ab"}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " umask " << mask);
      // Each round needs a new name, because permissions are given only when a file is created and
      // an existing one would keep its old ones.
      std::string name = "created-" + std::to_string(++created);
      std::FILE* fp = file_open(name.c_str(), mode);
      ASSERT_NE(fp, nullptr);
      file_close(fp);
      struct stat st {};
      ASSERT_EQ(stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  // The umask belongs to the whole process, so it is put back before later tests create files.
  umask(old_mask);

  // Opening for update never creates, and a failed open creates nothing either.
  EXPECT_EQ(file_open("cust", "r+b"), nullptr);
  EXPECT_FALSE(file_exists("cust"));
  fail_file_op(FileOp::open, 1);
  EXPECT_EQ(file_open("cust", "w+b"), nullptr);
  EXPECT_FALSE(file_exists("cust"));
}

}  // namespace

namespace {

TEST(FileClose, AFailedCloseIsReportedAndTheHandleIsGoneEitherWay) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char dir_template[] = "/tmp/zam-close-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string path = std::string(dir_template) + "/f";
  std::FILE* fp = file_open(path.c_str(), "w+b");
  ASSERT_NE(fp, nullptr);
  fail_file_op(FileOp::close, 1);
  EXPECT_EQ(file_close(fp), EOF);
  // file_close clears the caller's variable even when closing failed. The stream cannot be used
  // after a close in either case, and the null handle makes a second file_close a harmless 0.
  EXPECT_EQ(fp, nullptr);
  EXPECT_EQ(file_close(fp), 0) << "closing no handle is no failure";
  clear_file_faults();

  {
    ScopedFile scoped(path.c_str(), "r+b");
    ASSERT_TRUE(scoped);
    EXPECT_EQ(scoped.close(), 0);
    EXPECT_FALSE(scoped);
  }
  // rmdir removes only an empty directory, so the file has to go first.
  std::remove(path.c_str());
  rmdir(dir_template);
}

}  // namespace

namespace {

// Runs the numbering functions as the repair program. The tests open no handle beforehand: in this
// variant next_video_num and next_cust_num open the file themselves, so a failed open has to be
// told apart from a missing file.
class RepairNumbering : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
  }
};

TEST_F(RepairNumbering, AFileThatFailsToOpenIsNeverCreatedAnewOverItsRecords) {
  std::vector<VIDEO_STRUCT> three(3);
  write_records("tapes", three);
  fail_file_op(FileOp::open, 1);
  // The functions return an unsigned number, so the failure value -3 arrives as 65533. An answer
  // of 1 would mean that the three records had been taken for an empty file.
  EXPECT_EQ(next_video_num(), static_cast<uint16_t>(kRecordFailure));
  EXPECT_EQ(file_bytes("tapes").size(), 3 * sizeof(VIDEO_STRUCT)) << "the records are still there";
  EXPECT_EQ(next_video_num(), 4);
  // A missing file is created empty, as the repair program counts on.
  EXPECT_EQ(next_cust_num(), 1);
  EXPECT_TRUE(file_exists("cust"));
}

TEST_F(RepairNumbering, AFileWhoseSizeCannotBeLearnedAnswersAsOneThatFailedToOpen) {
  std::vector<VIDEO_STRUCT> three(3);
  write_records("tapes", three);
  const std::vector<uint8_t> before = file_bytes("tapes");
  // The same fault that makes the other variant answer 0 gives the failure value here. The bytes
  // are compared as well, so a file of unknown size is not emptied, and the next call counts its
  // three records and answers 4.
  fail_file_op(FileOp::size, 1);
  EXPECT_EQ(next_video_num(), static_cast<uint16_t>(kRecordFailure));
  EXPECT_EQ(file_bytes("tapes"), before);
  EXPECT_EQ(next_video_num(), 4);
}

}  // namespace
