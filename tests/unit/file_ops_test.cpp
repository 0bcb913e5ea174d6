#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/file_ops.h"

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
  EXPECT_EQ(file_ops_made() - before, 3);

  fail_nth_file_op(2);
  EXPECT_EQ(file_seek(fp, 0, SEEK_SET), 0);
  errno = 0;
  EXPECT_EQ(file_read(&byte, 1, fp), 0u);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(file_read(&byte, 1, fp), 1u) << "only the one call fails";

  fail_nth_file_op(1);
  clear_file_faults();
  EXPECT_EQ(file_flush(fp), 0) << "clearing the faults clears the any-call countdown";
  EXPECT_EQ(file_close(fp), 0);
}

}  // namespace
