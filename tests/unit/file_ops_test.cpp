#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "tests/support/foundation_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/store_fixture.h"

namespace {

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("zam-file-ops-" + std::to_string(::getpid()));
    clear_file_faults();
  }
  void TearDown() override {
    clear_file_faults();
    std::filesystem::remove(path_);
  }
  std::filesystem::path path_;
};

// A fault sweep counts a session's calls and fails each in turn: the count must step
// once per call of any kind, and the Nth call must fail whatever its kind.
TEST_F(FileOpsTest, TheNthCallOfAnyKindFailsAndEveryCallIsCounted) {
  long before = file_ops_made();
  std::FILE* fp = file_open(path_.c_str(), "w+b");
  ASSERT_NE(fp, nullptr);
  char byte = 'x';
  EXPECT_EQ(file_write(&byte, 1, fp), 1u);
  EXPECT_EQ(file_seek(fp, 0, SEEK_SET), 0);
  EXPECT_EQ(file_tell(fp), 0);
  EXPECT_EQ(file_ops_made() - before, 4);

  fail_nth_file_op(2);
  EXPECT_EQ(file_seek(fp, 0, SEEK_SET), 0);
  errno = 0;
  EXPECT_EQ(file_read(&byte, 1, fp), 0u);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(file_read(&byte, 1, fp), 1u) << "only the one call fails";

  fail_file_op(FileOp::tell, 1);
  EXPECT_EQ(file_tell(fp), -1);
  EXPECT_EQ(file_tell(fp), 1);

  fail_nth_file_op(1);
  clear_file_faults();
  EXPECT_EQ(file_flush(fp), 0) << "clearing the faults clears the any-call countdown";
  EXPECT_EQ(file_close(fp), 0);
}

// The end-of-command sync makes durable what a handle was given since its last sync:
// a write marks it, even one that failed; a sync whose fsync was tried clears it,
// even a failed one, which is never retried as if it had worked; a failed flush
// leaves the bytes in the stream, so the mark stays for the next sync to save them.
TEST_F(FileOpsTest, AHandleIsUnsyncedFromAWriteUntilItsSyncIsTried) {
  struct Step {
    const char* what;
    FileOp failing;  // count_: none
    bool write;      // else sync
    bool unsynced_after;
  };
  const Step steps[] = {
      {"a fresh handle's sync", FileOp::count_, false, false},
      {"a write", FileOp::count_, true, true},
      {"its sync", FileOp::count_, false, false},
      {"a write that fails", FileOp::write, true, true},
      {"a sync whose flush fails", FileOp::flush, false, true},
      {"a sync whose fsync fails", FileOp::sync, false, false},
      {"another write", FileOp::count_, true, true},
  };
  std::FILE* fp = file_open(path_.c_str(), "w+b");
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(file_written_since_sync(fp));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.failing != FileOp::count_) fail_file_op(s.failing, 1);
    bool worked = s.write ? file_write("x", 1, fp) == 1 : file_sync(fp) == 0;
    EXPECT_EQ(worked, s.failing == FileOp::count_);
    clear_file_faults();
    EXPECT_EQ(file_written_since_sync(fp), s.unsynced_after);
  }

  // Closed, the handle is forgotten; one opened again at the same address is new.
  std::FILE* closed = fp;
  EXPECT_EQ(file_close(fp), 0);
  EXPECT_FALSE(file_written_since_sync(closed));
  std::FILE* again = file_open(path_.c_str(), "r+b");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(file_written_since_sync(again));
  EXPECT_EQ(file_close(again), 0);
}

// The data file a program-wide handle holds, by its name.
std::string data_file_name(std::FILE* fp) {
  const std::pair<std::FILE*, const char*> handles[] = {
      {video_fp, "tapes"}, {star_fp, "star"},   {cust_fp, "cust"},   {rent_fp, "rental"},          {setup_fp, "setup"},
      {alpha_fp, "alpha.ind"}, {hist_fp, "hist"}, {tally_fp, "tally"}, {custi_fp, "cust.index"}, {videoi_fp, "video.index"},
      {stari_fp, "star.index"}};
  for (const auto& [handle, name] : handles)
    if (handle == fp) return name;
  return "?";
}

class OpenDataFiles : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (Handle& h : handles_) h.fp = file_open(h.name, "w+b");
    set_sync_observer([this](std::FILE* fp) { synced.push_back(data_file_name(fp)); });
  }
  void TearDown() override {
    set_sync_observer(nullptr);
    HeadlessTest::TearDown();
  }

  static void write_to(std::FILE* fp) { ASSERT_EQ(file_write("x", 1, fp), 1u); }

  std::vector<std::string> synced;

 private:
  struct Handle {
    std::FILE*& fp;
    const char* name;
  };
  Handle handles_[10] = {{video_fp, "tapes"},     {star_fp, "star"},       {cust_fp, "cust"},  {rent_fp, "rental"},
                         {setup_fp, "setup"},     {alpha_fp, "alpha.ind"}, {hist_fp, "hist"},  {tally_fp, "tally"},
                         {custi_fp, "cust.index"}, {videoi_fp, "video.index"}};
};

TEST_F(OpenDataFiles, SyncsExactlyTheFilesWrittenSinceTheirLastSyncInItsOrder) {
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_EQ(synced, std::vector<std::string>{}) << "nothing written, nothing synced";

  write_to(hist_fp);
  write_to(cust_fp);
  write_to(cust_fp);
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_EQ(synced, (std::vector<std::string>{"cust", "hist"}));
  EXPECT_EQ(file_bytes("cust").size(), 2u);
  EXPECT_EQ(file_bytes("hist").size(), 1u);

  synced.clear();
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_EQ(synced, std::vector<std::string>{});

  // A handle opened again after its writes starts clean; the new one's writes count.
  write_to(videoi_fp);
  file_close(videoi_fp);
  videoi_fp = file_open("video.index", "r+b");
  write_to(tally_fp);
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_EQ(synced, std::vector<std::string>{"tally"});

  // The quiet variant, for a program being stopped, syncs the same way.
  synced.clear();
  write_to(setup_fp);
  write_to(video_fp);
  sync_data_files_quietly();
  EXPECT_EQ(synced, (std::vector<std::string>{"tapes", "setup"}));
  EXPECT_TRUE(keys.frames.empty());
}

TEST_F(OpenDataFiles, AFailedSyncIsToldAndTheNextCommandSyncsOnlyWhatItWrote) {
  write_to(star_fp);
  write_to(rent_fp);
  keys.type("x").key(13).key(27);  // only ESC closes the message
  fail_file_op(FileOp::sync, 1);
  EXPECT_EQ(sync_data_files(), kRecordFailure);
  clear_file_faults();
  EXPECT_TRUE(message_window_was_shown(keys, "Cannot save file star to disk, <ESC> to continue "));
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(synced, std::vector<std::string>{"star"}) << "the sync ends at the first failure";

  // The failed fsync is not tried again; the file not reached is.
  synced.clear();
  EXPECT_EQ(sync_data_files(), 0);
  EXPECT_EQ(synced, std::vector<std::string>{"rental"});
}

// A single flush of one data file says which file it could not save.
TEST_F(OpenDataFiles, AFailedFlushOfOneFileNamesIt) {
  keys.key(27);
  fail_file_op(FileOp::flush, 1);
  EXPECT_EQ(flush_data_file(rent_fp), kRecordFailure);
  EXPECT_TRUE(message_window_was_shown(keys, "Cannot save file rental to disk, <ESC> to continue "));
  EXPECT_EQ(flush_data_file(rent_fp), 0);
  std::FILE* unopened = nullptr;
  EXPECT_EQ(flush_data_file(unopened), 0);
}

// The free-record search takes the rental file's length from the position at its
// end: one that cannot be learned is no empty file, whose answer would be record 1,
// a link of somebody's chain.
TEST_F(OpenDataFiles, AFailedTellIsNoFreeRentalRecord) {
  RENTED_STRUCT used{};
  used.cust_number = 4;
  used.tape_out[0] = 9;
  ASSERT_EQ(write_record(rent_fp, 1, used), 0);
  ASSERT_EQ(file_flush(rent_fp), 0);
  const std::vector<uint8_t> before = file_bytes("rental");

  fail_file_op(FileOp::tell, 1);
  EXPECT_EQ(get_next_record("rental"), kRecordFailure);
  file_flush(rent_fp);
  EXPECT_EQ(file_bytes("rental"), before) << "nothing appended";
  EXPECT_EQ(get_next_record("rental"), 2);
}

// The real commands, run from the main menu: each syncs what it wrote, and only that.
class SyncedByCommand : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    start_store();
    set_sync_observer([this](std::FILE* fp) { synced.push_back(data_file_name(fp)); });
  }
  void TearDown() override {
    set_sync_observer(nullptr);
    StoreTest::TearDown();
  }
  std::vector<std::string> synced;
};

TEST_F(SyncedByCommand, EachCommandSyncsTheFilesItWrote) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> synced;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      // What start-up wrote into the new store is made durable after the first command.
      {"the first command after start-up", "x", {"setup", "alpha.ind", "tally"}},
      {"a command that changes nothing", "x", {}},
      {"a menu left at once", "c" + esc, {}},
      {"adding a customer", "ca" + std::string("smith\rann\r12 main st\rtroy ny\r555\r") + "y" + esc + esc,
       {"cust", "hist"}},
      {"looking a customer up", "cs1\ry" + esc + esc, {}},
      {"correcting a customer", "cs1\rn2peter\ry" + esc + esc, {"cust"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synced.clear();
    keys.type(c.keys);
    EXPECT_TRUE(run_main_menu());
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(synced, c.synced);
  }
}

}  // namespace
