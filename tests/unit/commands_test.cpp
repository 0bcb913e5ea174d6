#include "platform/commands.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "platform/file_faults.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

class CommandsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    set_program_runner(nullptr);
    release_store_lock();
    HeadlessTest::TearDown();
  }

  static void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read_text(const fs::path& path) {
    std::vector<uint8_t> bytes = file_bytes(path.string());
    return std::string(bytes.begin(), bytes.end());
  }
  static void make_executable(const fs::path& path, const std::string& text) {
    write_text(path, text);
    fs::permissions(path, fs::perms::owner_all);
  }
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::string saved_path_;
};

// Counts how often the terminal is lent to another program and taken back.
struct LendingBackend : HeadlessBackend {
  int suspended = 0, resumed = 0;
  void suspend() override { ++suspended; }
  void resume() override { ++resumed; }
};

TEST_F(CommandsTest, CopyCreatesTheTargetWithTheSourceBytesPrivateToTheOwner) {
  std::string content("TAPE\0\x01\xff record bytes", 20);
  write_text("TEMPV", content);

  ASSERT_TRUE(copy_file_over("TEMPV", "tapes"));

  EXPECT_EQ(read_text("tapes"), content);
  EXPECT_EQ(fs::status("tapes").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in("."), (std::set<std::string>{"TEMPV", "tapes"}));  // no temporary file left
  EXPECT_EQ(read_text("TEMPV"), content);
}

TEST_F(CommandsTest, CopyReplacesALongerTargetWhole) {
  write_text("TEMPV", "new");
  write_text("tapes", "an older and much longer file");

  ASSERT_TRUE(copy_file_over("TEMPV", "tapes"));

  EXPECT_EQ(read_text("tapes"), "new");
}

TEST_F(CommandsTest, CopyIntoAnotherFolder) {
  fs::create_directory("data");
  write_text("TEMPS", "stars");

  ASSERT_TRUE(copy_file_over("TEMPS", "data/star"));

  EXPECT_EQ(read_text("data/star"), "stars");
  EXPECT_EQ(names_in("data"), (std::set<std::string>{"star"}));
}

TEST_F(CommandsTest, AFailedCopyLeavesTheTargetAndNoTemporaryFile) {
  write_text("tapes", "the working file");
  fs::create_directory("TEMPV");  // opens, but reading it fails in the middle of the copy
  struct Case {
    const char* from;
    const char* to;
  };
  for (const Case& c : {Case{"missing", "tapes"}, Case{"TEMPV", "tapes"}, Case{"tapes", "no-such-folder/tapes"}}) {
    SCOPED_TRACE(std::string(c.from) + " over " + c.to);
    EXPECT_FALSE(copy_file_over(c.from, c.to));
    EXPECT_EQ(read_text("tapes"), "the working file");
    EXPECT_EQ(names_in("."), (std::set<std::string>{"TEMPV", "tapes"}));
  }
}

// Every step of a copy fails through the fault seam: each leaves the working file
// and no temporary file behind, and none is taken for a missing source.
TEST_F(CommandsTest, EveryFailedStepOfACopyLeavesTheTarget) {
  write_text("tapes", "the working file");
  write_text("TEMPV", std::string(100 * 1024, 'n'));  // two reads' worth
  struct Case {
    const char* what;
    FileOp op;
    int nth;
  };
  const Case cases[] = {
      {"opening the source", FileOp::copy_open, 1}, {"creating the copy beside the target", FileOp::copy_open, 2},
      {"the first read", FileOp::copy_read, 1},      {"a later read", FileOp::copy_read, 2},
      {"the first write", FileOp::copy_write, 1},    {"a later write", FileOp::copy_write, 2},
      {"the sync", FileOp::copy_sync, 1},            {"the close", FileOp::copy_close, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fail_file_op(c.op, c.nth);
    bool not_found = true;
    errno = 0;
    EXPECT_FALSE(copy_file_over("TEMPV", "tapes", &not_found));
    clear_file_faults();
    EXPECT_FALSE(not_found);
    EXPECT_EQ(read_text("tapes"), "the working file");
    EXPECT_EQ(names_in("."), (std::set<std::string>{"TEMPV", "tapes"}));
  }
  bool not_found = true;
  ASSERT_TRUE(copy_file_over("TEMPV", "tapes", &not_found));
  EXPECT_FALSE(not_found);
  EXPECT_EQ(read_text("tapes"), read_text("TEMPV"));
}

// What is not a regular file is never read: a FIFO no one writes to would hold the
// copy for ever. The kind is learned from what was opened, so that a file swapped for
// one after the caller looked is caught too; it counts as not found, like a missing one.
TEST_F(CommandsTest, ACopyFromAFifoOrAFolderIsNotFoundAndNeverWaits) {
  write_text("tapes", "the working file");
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  fs::create_directory("FOLDER");
  for (const char* from : {"FIFO", "FOLDER", "MISSING"}) {
    SCOPED_TRACE(from);
    bool not_found = false;
    std::future<bool> copy =
        std::async(std::launch::async, [&not_found, from] { return copy_file_over(from, "tapes", &not_found); });
    if (copy.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Lets a copy held by the FIFO go, so that the test ends.
      int writer = ::open("FIFO", O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the copy waited on the FIFO";
    }
    EXPECT_FALSE(copy.get());
    EXPECT_TRUE(not_found);
    EXPECT_EQ(read_text("tapes"), "the working file");
    EXPECT_EQ(names_in("."), (std::set<std::string>{"FIFO", "FOLDER", "tapes"}));
  }
}

TEST_F(CommandsTest, DeleteRemovesOnlyAnExistingFile) {
  write_text("rental", "x");
  EXPECT_TRUE(delete_file("rental"));
  EXPECT_FALSE(fs::exists("rental"));
  EXPECT_FALSE(delete_file("rental"));
}

TEST_F(CommandsTest, FindsANameWithoutRegardToCase) {
  fs::create_directory("b");
  for (const char* name : {"Tapes", "star", "CUST", "cust"}) write_text(fs::path("b") / name, name);
  struct Case {
    const char* name;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"TAPES", "Tapes"}, {"tapes", "Tapes"}, {"Star", "star"},      {"cust", "cust"},  // the exact spelling first
      {"CUST", "CUST"},   {"Rental", {}},     {"tape", {}},          {"Tapes2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_name_ignoring_case("b", c.name), c.found);
  }
  EXPECT_EQ(find_name_ignoring_case("no-such-folder", "tapes"), std::nullopt);
}

TEST_F(CommandsTest, FindsAProgramOnPathOnlyAsAnExecutableFile) {
  fs::create_directories("first/probe-program");  // a folder of that name
  fs::create_directory("second");
  write_text("second/probe-program", "#!/bin/sh\n");  // not executable
  fs::create_directory("third");
  make_executable("third/probe-program", "#!/bin/sh\n");
  std::string folders = (dir / "first").string() + ":" + (dir / "second").string() + ":" + (dir / "third").string();
  setenv("PATH", folders.c_str(), 1);

  EXPECT_EQ(find_program("probe-program"), (dir / "third/probe-program").string());
  EXPECT_EQ(find_program("no-such-program"), std::nullopt);
  EXPECT_EQ(find_program(""), std::nullopt);
}

TEST_F(CommandsTest, AProgramBesideThisOneComesBeforePath) {
  fs::path own_folder = fs::read_symlink("/proc/self/exe").parent_path();
  std::string name = "commands-test-probe-" + std::to_string(getpid());
  fs::path beside = own_folder / name;
  make_executable(beside, "#!/bin/sh\n");
  fs::create_directory("bin");
  make_executable(dir / "bin" / name, "#!/bin/sh\n");
  setenv("PATH", (dir / "bin").c_str(), 1);

  std::optional<std::string> found = find_program(name);
  fs::remove(beside);

  EXPECT_EQ(found, beside.string());
}

TEST_F(CommandsTest, SearchpathLooksInTheWorkingFolderThenAlongPathIgnoringCase) {
  write_text("letter.txt", "Dear member");
  fs::create_directory("notes");
  write_text("notes/Reminder", "late");
  fs::create_directory("on-path");
  write_text("on-path/Form.Txt", "form");
  fs::create_directory("FOLDER");
  setenv("PATH", (dir / "on-path").c_str(), 1);
  struct Case {
    const char* typed;
    bool found;
  };
  for (const Case& c : {Case{"LETTER.TXT", true}, Case{"letter.txt", true}, Case{"FORM.TXT", true},
                        Case{"notes/REMINDER", true}, Case{"FOLDER", false}, Case{"MISSING.TXT", false},
                        Case{"", false}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(searchpath(c.typed), c.found);
  }
}

TEST_F(CommandsTest, RunProgramUsesTheRunnerATestSets) {
  std::string ran;
  set_program_runner([&ran](const std::string& name) {
    ran = name;
    return 5;
  });
  EXPECT_EQ(run_program("zamfix"), 5);
  EXPECT_EQ(ran, "zamfix");
}

TEST_F(CommandsTest, RunProgramLendsTheTerminalAndAnswersTheExitStatus) {
  LendingBackend lending;
  set_backend(&lending);
  fs::create_directory("bin");
  // The program sees no arguments and runs in the working directory.
  make_executable("bin/probe-program", "#!/bin/sh\n[ $# -eq 0 ] && echo ran > ran.txt\nexit 3\n");
  setenv("PATH", (dir / "bin").c_str(), 1);

  EXPECT_EQ(run_program("probe-program"), 3);

  EXPECT_EQ(read_text("ran.txt"), "ran\n");
  EXPECT_EQ(lending.suspended, 1);
  EXPECT_EQ(lending.resumed, 1);
  EXPECT_EQ(text_at(1, 1, 24), std::string(24, ' '));
}

TEST_F(CommandsTest, AProgramThatCannotRunGivesTheCommandProcessorsMessage) {
  LendingBackend lending;
  set_backend(&lending);
  fs::create_directory("bin");
  make_executable("bin/not-a-program", "no interpreter line\n");  // execv refuses it
  setenv("PATH", (dir / "bin").c_str(), 1);

  for (const char* name : {"no-such-program", "not-a-program"}) {
    SCOPED_TRACE(name);
    console_reset();
    gotoxy(5, 3);
    EXPECT_EQ(run_program(name), -1);
    EXPECT_EQ(text_at(5, 3, 25), "Bad command or file name ");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 4);
  }
  EXPECT_EQ(lending.suspended, lending.resumed);
}

// What the test process's SIGINT and SIGQUIT dispositions were when it forked, and
// how often either reached its own handler.
struct sigaction int_at_fork, quit_at_fork;
bool watching_forks = false;
volatile std::sig_atomic_t signals_caught = 0;

void note_dispositions_at_fork() {
  if (!watching_forks) return;
  sigaction(SIGINT, nullptr, &int_at_fork);
  sigaction(SIGQUIT, nullptr, &quit_at_fork);
}

void count_signal(int) { signals_caught = signals_caught + 1; }

// The signals a process ignores, from its status in /proc.
uint64_t ignored_signals(const std::string& status) {
  size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + 7), nullptr, 16);
}

// Ctrl-C and Ctrl-\ at the repair program's terminal are its own: the waiting
// program ignores them from before the fork to after the wait, then has its own
// handlers back; the started program gets them at their defaults.
TEST_F(CommandsTest, RunProgramIgnoresInterruptAndQuitFromBeforeTheForkUntilTheProgramEnds) {
  static const bool registered = pthread_atfork(note_dispositions_at_fork, nullptr, nullptr) == 0;
  ASSERT_TRUE(registered);
  LendingBackend lending;
  set_backend(&lending);
  fs::create_directory("bin");
  // Shell builtins only: PATH holds just this folder.
  make_executable("bin/interrupting-program",
                  "#!/bin/sh\n"
                  "while read -r line; do echo \"$line\"; done < /proc/$$/status > child-status.txt\n"
                  "kill -INT $PPID\nkill -QUIT $PPID\nexit 4\n");
  setenv("PATH", (dir / "bin").c_str(), 1);

  struct sigaction counting {}, old_int {}, old_quit {};
  counting.sa_handler = count_signal;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &counting, &old_int), 0);
  ASSERT_EQ(sigaction(SIGQUIT, &counting, &old_quit), 0);
  signals_caught = 0;
  watching_forks = true;
  int status = run_program("interrupting-program");
  watching_forks = false;
  struct sigaction int_after {}, quit_after {};
  sigaction(SIGINT, &old_int, &int_after);
  sigaction(SIGQUIT, &old_quit, &quit_after);

  EXPECT_EQ(status, 4);
  EXPECT_EQ(signals_caught, 0) << "a signal of the started program reached the waiting one";
  EXPECT_EQ(int_at_fork.sa_handler, SIG_IGN) << "SIGINT is ignored before the fork";
  EXPECT_EQ(quit_at_fork.sa_handler, SIG_IGN) << "SIGQUIT is ignored before the fork";
  EXPECT_EQ(int_after.sa_handler, count_signal) << "the waiting program's own handler is back";
  EXPECT_EQ(quit_after.sa_handler, count_signal);
  std::string child = read_text("child-status.txt");
  ASSERT_NE(child.find("SigIgn:"), std::string::npos) << child;
  EXPECT_EQ(ignored_signals(child) & ((uint64_t{1} << (SIGINT - 1)) | (uint64_t{1} << (SIGQUIT - 1))), 0u)
      << "the started program can be interrupted";
}

TEST_F(CommandsTest, TheStoreLockExcludesAnyOtherHolder) {
  ASSERT_TRUE(take_store_lock());
  EXPECT_TRUE(take_store_lock());  // already held by this program

  EXPECT_EQ(fs::status(".zam.lock").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in("."), (std::set<std::string>{".zam.lock"}));

  int other = ::open(".zam.lock", O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);

  release_store_lock();
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  errno = 0;
  EXPECT_FALSE(take_store_lock());
  EXPECT_EQ(errno, EWOULDBLOCK);

  ::close(other);
  EXPECT_TRUE(take_store_lock());
}

// A lock that fails for any reason but another holder is told apart from one: errno
// is not EWOULDBLOCK, and nothing is held, so that the next try can take it.
TEST_F(CommandsTest, AFailedLockIsNoLockAndNoOtherHolder) {
  fail_file_op(FileOp::lock, 1);
  errno = 0;
  EXPECT_FALSE(take_store_lock());
  EXPECT_EQ(errno, EIO);
  clear_file_faults();

  int other = ::open(".zam.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the failed lock holds nothing";
  ::close(other);
  EXPECT_TRUE(take_store_lock());
}

}  // namespace
