// The programs' command line and exit status. --help and --version answer on
// standard output and touch nothing in the folder; any other argument is refused
// with the usage and status 2. A store program that ends after a failure, at start
// or when the repair program gives the folder back, ends with status 1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/record_fields.h"
#include "common/records.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

const std::string kZamUsage =
    "usage: zam\n"
    "       zam --help | --version\n"
    "Runs the video store's counter program on the data files of the working directory.\n";
const std::string kZamfixUsage =
    "usage: zamfix\n"
    "       zamfix --help | --version\n"
    "Repairs the video store's data files in the working directory; the store program starts it\n"
    "with F at its main menu.\n";
const std::string kZamcatUsage =
    "usage: zamcat CSVFILE [DIR]\n"
    "       zamcat --from-store STOREDIR [DIR]\n"
    "       zamcat --help | --version\n"
    "Writes tapes.ref, star.ref, ralpha.ind and rvideo.ind into DIR (default: here).\n"
    "CSV rows: title,star1,star2,star3,video type 0-9,category A-H or X,fee\n";

constexpr TextArea kMessageWindow{5, 10};
constexpr TextArea kMainMenu{26, 8};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    root = make_scratch_folder("zam-command-line");
    ASSERT_FALSE(root.empty());
    dir = root / "store";
    fs::create_directory(dir);
  }

  void TearDown() override {
    session.reset();
    remove_scratch_folder(root);
  }

  static fs::path program(const char* name) { return fs::path(ZAM_BINARY_DIR) / name; }

  static std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Every data file a store needs, empty but for the setup record, so that the store
  // program starts without a question; in a folder of its own, any earlier session
  // ended.
  void write_new_store() {
    session.reset();
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const char* name : {"cust", "rental", "hist", "tapes", "star", "tally"}) std::ofstream(dir / name);
    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 5;
    std::ofstream(dir / "setup", std::ios::binary) << bytes_of(setup);
  }

  TerminalSession& start(const fs::path& binary) {
    session = std::make_unique<TerminalSession>(
        binary, dir,
        std::vector<std::string>{"LANG=C.UTF-8", "ZAM_INITIAL_PASSWORD=OWNER", "ZAM_SOUND=off",
                                 "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
        true);
    return *session;
  }

  // The wait status as a readable exit status: the status, or -1 for a program that
  // did not end by itself.
  static int exit_status(int wait_status) {
    return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }

  fs::path root, dir;
  std::unique_ptr<TerminalSession> session;
};

// Each answer in an empty folder of its own: the command line is answered before
// the folder is locked or anything in it is opened.
TEST_F(CommandLine, HelpVersionAndRefusedArgumentsTouchNothing) {
  auto version = [](const char* name) { return std::string(name) + " " + ZAM_VERSION + "\n"; };
  const struct {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"zam", {"--help"}, 0, kZamUsage, ""},
      {"zam", {"--version"}, 0, version("zam"), ""},
      {"zam", {"--version", "--help"}, 0, kZamUsage, ""},
      {"zam", {"data"}, 2, "", "zam: unexpected argument: data\n" + kZamUsage},
      {"zam", {"-h"}, 2, "", "zam: unknown option: -h\n" + kZamUsage},
      {"zamfix", {"--help"}, 0, kZamfixUsage, ""},
      {"zamfix", {"--version"}, 0, version("zamfix"), ""},
      {"zamfix", {"--fix-everything"}, 2, "", "zamfix: unknown option: --fix-everything\n" + kZamfixUsage},
      {"zamcat", {"--help"}, 0, kZamcatUsage, ""},
      {"zamcat", {"--version"}, 0, version("zamcat"), ""},
      {"zamcat", {"--from-store", "--help"}, 0, kZamcatUsage, ""},
      {"zamcat", {"-x", "titles.csv"}, 2, "", "zamcat: unknown option: -x\n" + kZamcatUsage},
      {"zamcat", {}, 2, "", kZamcatUsage},
      {"zamcat", {"titles.csv", ".", "more"}, 2, "", kZamcatUsage},
      {"zamcat", {"titles.csv", "--from-store"}, 2, "", "zamcat: --from-store comes first\n" + kZamcatUsage},
  };
  for (const auto& c : cases) {
    std::string line = c.program;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const fs::path folder = root / "empty";
    fs::create_directory(folder);
    std::vector<std::string> argv{program(c.program).string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramOutput run = run_to_end(argv, folder);
    EXPECT_EQ(exit_status(run.status), c.status) << "wait status " << run.status;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{}) << "no lock, no file";
    fs::remove_all(folder);
  }
}

// Help that cannot be written was not given.
TEST_F(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
  for (const char* name : {"zam", "zamfix", "zamcat"}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(name) + " " + option);
      ProgramOutput run = run_to_end({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", program(name).string(), option},
                                     dir);
      EXPECT_EQ(exit_status(run.status), 1) << "wait status " << run.status;
      EXPECT_EQ(run.err, std::string(name) + ": cannot write to standard output: No space left on device\n");
    }
  }
}

// A data file that is there but cannot be opened ends the store program at start,
// after its message, with status 1.
TEST_F(CommandLine, AStartThatCannotOpenADataFileEndsWithStatus1) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"cust", "ERROR: Customer File Access Error - See ZAM User's Manual"},
      {"hist", "History File Error,<ESC> to continue "},
      {"tapes", "ERROR: Videotape File Access Error - See ZAM User's Manual"},
      {"star", "ERROR: Star File Access Error - See ZAM User's Manual"},
      {"setup", "ERROR: Setup File Access Error - See ZAM User's Manual"},
      {"tally", "ERROR: Daily Tally File Access Error - See ZAM User's Manual"},
      {"rental", "ERROR: Customer Rental File Access Error - See ZAM User's Manual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_new_store();
    fs::remove(dir / c.file);
    fs::create_directory(dir / c.file);  // there, and no file to open
    TerminalSession& s = start(program("zam"));
    ASSERT_TRUE(s.wait_for_text_at(kMessageWindow.column(1), kMessageWindow.row(1), c.message));
    s.send(kEsc);
    int status = s.wait_exit();
    EXPECT_EQ(exit_status(status), 1) << "wait status " << status;
  }
}

// The repair program refuses a folder whose lock another program holds, as the
// store program does, with status 1.
TEST_F(CommandLine, ALockHeldElsewhereEndsTheRepairProgramWithStatus1) {
  int other_copy = open((dir / ".zam.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other_copy, 0);
  ASSERT_EQ(flock(other_copy, LOCK_EX | LOCK_NB), 0);
  ProgramOutput run = run_to_end({program("zamfix").string()}, dir);
  EXPECT_EQ(exit_status(run.status), 1) << "wait status " << run.status;
  EXPECT_EQ(run.err, "zamfix: the data files in this folder are in use by another copy of zam or zamfix\n");
  close(other_copy);
}

// The store program as installed beside a stand-in repair program, which does to the
// folder what the test asks while it runs, and the end the store program then comes
// to: a folder it cannot take back, or a data file it cannot open again, ends it
// with status 1 after the message.
TEST_F(CommandLine, AFolderNotGivenBackAfterTheRepairProgramEndsWithStatus1) {
  const fs::path bin = root / "bin";
  fs::create_directory(bin);
  fs::copy_file(program("zam"), bin / "zam");
  {
    std::ofstream fake(bin / "zamfix");
    fake << "#!/bin/sh\n"
            "touch repairing\n"
            "i=0\n"
            "while [ ! -e repaired ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";
  }
  fs::permissions(bin / "zamfix", fs::perms::owner_all);

  int other_copy = -1;
  const struct {
    const char* name;
    std::function<void()> while_repairing;
    const char* message;
  } cases[] = {
      {"another copy takes the folder",
       [&] {
         other_copy = open((dir / ".zam.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(other_copy, 0);
         ASSERT_EQ(flock(other_copy, LOCK_EX | LOCK_NB), 0) << "the store program lets go while it repairs";
       },
       "Another copy of zam now uses this folder, <ESC> to end "},
      {"the customer file cannot be opened again",
       [&] {
         fs::remove(dir / "cust");
         fs::create_directory(dir / "cust");
       },
       "ERROR: Customer File Access Error - See ZAM User's Manual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_new_store();
    TerminalSession& s = start(bin / "zam");
    ASSERT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));
    s.send("f");
    const auto deadline = std::chrono::steady_clock::now() + TerminalSession::kTimeout;
    while (!fs::exists(dir / "repairing") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dir / "repairing")) << "the repair program beside zam was not started";
    c.while_repairing();
    std::ofstream(dir / "repaired");
    ASSERT_TRUE(s.wait_for_text_at(kMessageWindow.column(1), kMessageWindow.row(1), c.message));
    s.send(kEsc);
    int status = s.wait_exit();
    EXPECT_EQ(exit_status(status), 1) << "wait status " << status;
    if (other_copy >= 0) close(other_copy);
    other_copy = -1;
  }
}

}  // namespace
