// The repair program's restore from the backup diskette and its creation of a
// missing rental file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/records.h"
#include "common/ui/window_stack.h"
#include "fix/repair_menu.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kWorkingFiles = {
    {"tapes", "old tapes"}, {"star", "old star"}, {"cust", "old cust"}, {"rental", "old rental"}, {"setup", "old setup"}};

constexpr const char* kFirstQuestion = "Database will be changed to Previous State, Press <Y> to Continue";
constexpr const char* kSecondQuestion = "Insert Diskette in drive B, Press <Y> to Continue";
constexpr const char* kCopied = "        1 file(s) copied";

// Whoever opens the FIFO for reading meets a writer that leaves at once, so that the
// reader sees the end of the file instead of waiting for ever for one.
class FifoWriterThatLeaves {
 public:
  explicit FifoWriterThatLeaves(fs::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          while (!done_) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  FifoWriterThatLeaves(const FifoWriterThatLeaves&) = delete;
  FifoWriterThatLeaves& operator=(const FifoWriterThatLeaves&) = delete;
  ~FifoWriterThatLeaves() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class RepairFilesTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    program = &repair_variant;
    for (const auto& [name, text] : kWorkingFiles) write_text(name, text);
  }
  void TearDown() override {
    unsetenv("ZAM_BACKUP_DIR");
    HeadlessTest::TearDown();
  }

  static void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read_text(const std::string& name) {
    std::vector<uint8_t> bytes = file_bytes(name);
    return std::string(bytes.begin(), bytes.end());
  }
  static std::map<std::string, std::string> working_files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = read_text(entry.path().string());
    return files;
  }
  // The backup diskette: the files the store program's backup reminder names, in
  // whatever case the diskette has them.
  static void make_backup(const fs::path& folder) {
    fs::create_directories(folder);
    write_text(folder / "TAPES", "backup tapes");
    write_text(folder / "Star", "backup star");
    write_text(folder / "cust", "backup cust");
    write_text(folder / "SETUP", "backup setup");
  }
  // The command processor's lines, one per copy: the window's first text row at each pause.
  std::vector<std::string> output_lines() const {
    std::vector<std::string> lines;
    for (size_t i = keys.frames.size() - 5; i < keys.frames.size(); ++i) {
      std::string row;
      for (int x = 3; x <= 75; ++x) row += static_cast<char>(keys.frames[i].cells[1][x - 1].ch);
      lines.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return lines;
  }
};

TEST_F(RepairFilesTest, AnyAnswerButYLeavesEveryFile) {
  make_backup("backup");
  struct Case {
    const char* what;
    std::vector<int> script;
    bool second_question;
  };
  const Case cases[] = {
      {"N first", {'N'}, false},
      {"Enter first", {key::kEnter}, false},
      {"an arrow first", {kExtendedKey | key::kDown}, false},
      {"Y then n", {'Y', 'n'}, true},
      {"y then ESC", {'y', key::kEsc}, true},
      {"y then an arrow", {'y', kExtendedKey | key::kUp}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys = HeadlessBackend();
    for (int k : c.script) keys.key(k);

    load_back();

    EXPECT_EQ(working_files(), kWorkingFiles);
    EXPECT_EQ(beeps(), c.second_question ? 2 : 1);
    EXPECT_TRUE(was_shown_at(3, 2, kFirstQuestion));
    EXPECT_EQ(was_shown_at(3, 2, kSecondQuestion), c.second_question);
    // An arrow's scan code is not left over for the menu to take as a choice.
    EXPECT_FALSE(kbhit());
    pop_windows_to(0);
  }
}

TEST_F(RepairFilesTest, TheWindowAndItsQuestions) {
  keys.type("Y");
  EXPECT_THROW(load_back(), KeyScriptExhausted);

  EXPECT_EQ(text_at(30, 1, 19), " LOAD BACKUP FILES ");
  EXPECT_EQ(cell_at(77, 1).ch, 191);
  EXPECT_EQ(cell_at(78, 2).ch, 178);
  EXPECT_EQ(text_at(1, 25, 80), std::string(27, ' ') + "<ESC> to exit the Program" + std::string(28, ' '));
  // The second question replaces the first, with nothing of the longer one left.
  EXPECT_EQ(text_at(3, 2, 73), std::string(kSecondQuestion) + std::string(73 - 49, ' '));
  EXPECT_EQ(fore_at(3, 2), 0);
  EXPECT_EQ(back_at(3, 2), 7);
}

TEST_F(RepairFilesTest, YesTwiceCopiesTheBackupOverTheWorkingFiles) {
  make_backup("backup");
  keys.type("Yy");

  load_back();

  // Names on the diskette ignore case; the working files keep their own, and the
  // file the diskette lacks stays as it was.
  EXPECT_EQ(working_files(), (std::map<std::string, std::string>{{"tapes", "backup tapes"},
                                                                 {"star", "backup star"},
                                                                 {"cust", "backup cust"},
                                                                 {"rental", "old rental"},
                                                                 {"setup", "backup setup"}}));
  EXPECT_EQ(output_lines(),
            (std::vector<std::string>{kCopied, kCopied, kCopied, "File not found - B:RENTAL", kCopied}));
  EXPECT_EQ(fs::status("tapes").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(widx(), 1);  // the menu loop closes the window
}

TEST_F(RepairFilesTest, NoDiskette) {
  setenv("ZAM_BACKUP_DIR", (dir / "no-such-drive").c_str(), 1);
  load_settings();
  keys.type("YY");

  load_back();

  EXPECT_EQ(working_files(), kWorkingFiles);
  EXPECT_EQ(output_lines(), (std::vector<std::string>{"File not found - B:TAPES", "File not found - B:STAR",
                                                      "File not found - B:CUST", "File not found - B:RENTAL",
                                                      "File not found - B:SETUP"}));
}

TEST_F(RepairFilesTest, TheBackupFolderSettingAndAFileThatCannotBeCopied) {
  fs::path drive = dir / "drive-b";
  make_backup(drive);
  write_text(drive / "Rental", "backup rental");
  // A folder where the working file should be: nothing can be renamed over it.
  fs::remove("rental");
  fs::create_directory("rental");
  setenv("ZAM_BACKUP_DIR", drive.c_str(), 1);
  load_settings();
  keys.type("YY");

  load_back();

  EXPECT_EQ(read_text("tapes"), "backup tapes");
  EXPECT_TRUE(fs::is_directory("rental"));
  EXPECT_EQ(output_lines()[3], "        0 file(s) copied");
  // The copy made beside the target is gone again.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"cust", "drive-b", "rental", "setup", "star", "tapes"}));
}

// Each step of a copy that fails copies nothing: the command processor says so, the
// working file stays as it was, and the files after it are still copied.
TEST_F(RepairFilesTest, ACopyThatFailsAtAnyStepIsToldAndLeavesItsWorkingFile) {
  struct Case {
    const char* what;
    FileOp op;
  };
  const Case cases[] = {
      {"opening the backup file", FileOp::copy_open}, {"reading it", FileOp::copy_read},
      {"writing the copy", FileOp::copy_write},        {"syncing it", FileOp::copy_sync},
      {"closing it", FileOp::copy_close},
  };
  make_backup("backup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys = HeadlessBackend();
    for (const auto& [name, text] : kWorkingFiles) write_text(name, text);
    keys.type("YY");
    fail_file_op(c.op, 1);  // the first copy's: "Copy b:Tapes"

    load_back();
    clear_file_faults();

    EXPECT_EQ(output_lines(), (std::vector<std::string>{"        0 file(s) copied", kCopied, kCopied,
                                                        "File not found - B:RENTAL", kCopied}));
    EXPECT_EQ(read_text("tapes"), "old tapes");
    EXPECT_EQ(read_text("setup"), "backup setup");
    EXPECT_EQ(working_files().size(), kWorkingFiles.size()) << "no copy left beside the working files";
  }
}

TEST_F(RepairFilesTest, OnlyRegularFilesOfTheDisketteAreCopied) {
  struct Case {
    const char* what;
    const char* name;  // as the diskette spells it
    const char* working;
    size_t line;  // its line of the command processor's output
    const char* output;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a FIFO no one writes to", "TAPES", "tapes", 0, "File not found - B:TAPES",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", "Star", "star", 1, "File not found - B:STAR", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to a device", "cust", "cust", 2, "File not found - B:CUST",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys = HeadlessBackend();
    fs::path drive = dir / "odd-drive";
    fs::remove_all(drive);
    make_backup(drive);
    fs::remove(drive / c.name);
    c.make(drive / c.name);
    setenv("ZAM_BACKUP_DIR", drive.c_str(), 1);
    load_settings();
    for (const auto& [name, text] : kWorkingFiles) write_text(name, text);
    keys.type("YY");

    {
      // A restore that opened the FIFO would copy it empty here instead of hanging.
      FifoWriterThatLeaves writer(drive / c.name);
      load_back();
    }

    std::vector<std::string> expected = {kCopied, kCopied, kCopied, "File not found - B:RENTAL", kCopied};
    expected[c.line] = c.output;
    EXPECT_EQ(output_lines(), expected);
    EXPECT_EQ(read_text(c.working), kWorkingFiles.at(c.working));
    EXPECT_EQ(read_text("setup"), "backup setup");  // the files after it are still copied
  }
}

TEST_F(RepairFilesTest, CreatesAMissingRentalFileOf999EmptyRecords) {
  fs::remove("rental");

  create_rental();

  EXPECT_EQ(file_bytes("rental"), std::vector<uint8_t>(999 * 14, 0));
  EXPECT_EQ(widx(), 0);
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(rent_fp, nullptr);
}

TEST_F(RepairFilesTest, LeavesAPresentRentalFile) {
  RENTED_STRUCT link{};
  link.cust_number = 3;
  link.tape_out[4] = 99;
  link.index_to_next = 2;
  write_records<RENTED_STRUCT>("rental", {link});
  std::vector<uint8_t> before = file_bytes("rental");

  create_rental();

  EXPECT_EQ(file_bytes("rental"), before);
  EXPECT_EQ(rent_fp, nullptr);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(RepairFilesTest, RentalFailuresAreReportedAndLeaveNoPartFile) {
  struct Case {
    const char* what;
    bool present;
    FileOp op;
    int nth;
    const char* message;
  };
  const Case cases[] = {
      {"cannot create", false, FileOp::open, 2, "rental file open error, <ESC> to go back"},
      {"present but cannot be opened", true, FileOp::open, 1, "rental file open error, <ESC> to go back"},
      // The open failed, not for want of the file: nothing may be created.
      {"absent but the open fails", false, FileOp::open, 1, "rental file open error, <ESC> to go back"},
      {"first write", false, FileOp::write, 1, "Rental File open Problem, <ESC> to go back"},
      {"a later write", false, FileOp::write, 500, "Rental File open Problem, <ESC> to go back"},
      {"the sync", false, FileOp::sync, 1, "Rental File open Problem, <ESC> to go back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys = HeadlessBackend();
    if (c.present)
      write_text("rental", "old rental");
    else
      fs::remove("rental");
    std::map<std::string, std::string> before = working_files();
    fail_file_op(c.op, c.nth);
    keys.type("x").key(key::kEnter).key(key::kEsc);  // only ESC closes the message

    create_rental();

    EXPECT_TRUE(was_shown_at(7, 11, c.message));
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(working_files(), before);
    EXPECT_EQ(rent_fp, nullptr);
    EXPECT_EQ(widx(), 0);
    clear_file_faults();
  }
}

}  // namespace
