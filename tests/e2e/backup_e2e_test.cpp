// The backup command zambackup: the files it copies are the ones the repair program's
// LOAD BACKUP FILES copies back, byte for byte; it takes the data folder's lock; and a
// backup that fails leaves the previous one whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/record_fields.h"
#include "common/records.h"
#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/rental_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

constexpr TextArea kFixingMenu{1, 2};

const char* const kBackedUp[] = {"tapes", "star", "cust", "rental", "setup"};

const std::string kUsage =
    "usage: zambackup\n"
    "       zambackup --help | --version\n"
    "Copies the store's data files tapes, star, cust, rental and setup from the working directory\n"
    "into the backup folder (ZAM_BACKUP_DIR, default: backup), from which the repair program's\n"
    "LOAD BACKUP FILES copies them back.\n";

using Files = std::map<std::string, std::string>;

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    root = make_scratch_folder("zam-backup");
    ASSERT_FALSE(root.empty());
    dir = root / "store";
    fs::create_directory(dir);
    fs::create_directory(dir / "backup");
    write_store();
  }

  void TearDown() override {
    remove_scratch_folder(root);
  }

  // Three tapes, two of them out, and thirty customers: a customer file of more than
  // 2 KiB, the other files under 1 KiB.
  void write_store() {
    StoreRecords store;
    for (const char* title : {"SHOLAY", "DEEWAAR", "ZANJEER"}) add_tape_record(store, title, "AMITABH");
    for (int i = 0; i < 30; ++i) add_customer_record(store, "CUSTOMER " + std::to_string(i + 1), "RAVI");
    rent_tape(store, 2, 1, 1700000000);
    rent_tape(store, 2, 3, 1700000000);
    SETUP_STRUCT setup{};
    copy_field(setup.password, "OWNER");
    setup.max_rentals = 5;
    setup.member_period = 7;
    write_file(dir / "tapes", bytes_of(store.tapes));
    write_file(dir / "star", bytes_of(store.stars));
    write_file(dir / "cust", bytes_of(store.customers));
    write_file(dir / "rental", bytes_of(store.rental));
    write_file(dir / "setup", bytes_of(setup));
  }

  static void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every entry of a folder with what it holds ("<folder>" for a folder).
  static Files folder_files(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
      files[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : read_file(entry.path());
    return files;
  }
  // The five backed-up files of the store as they are now.
  Files store_files() const {
    Files files;
    for (const char* name : kBackedUp) files[name] = read_file(dir / name);
    return files;
  }

  static std::string zambackup() { return (fs::path(ZAM_BINARY_DIR) / "zambackup").string(); }

  ProgramOutput run_backup(const std::vector<std::string>& args = {},
                           const std::vector<std::string>& environment = {"ZAM_BACKUP_DIR=backup"}) const {
    std::vector<std::string> argv{zambackup()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"ZAM_SOUND=off"};
    env.insert(env.end(), environment.begin(), environment.end());
    return run_to_end(argv, dir, env);
  }
  // zambackup started by `script`, a shell command line that names it "$0".
  ProgramOutput run_backup_from_shell(const std::string& script) const {
    return run_to_end({"/bin/sh", "-c", script, zambackup()}, dir, {"ZAM_SOUND=off", "ZAM_BACKUP_DIR=backup"});
  }

  static int exit_status(const ProgramOutput& run) {
    return run.status != -1 && WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  }

  static std::string copied_lines(const std::string& folder, const std::vector<std::string>& targets) {
    std::string lines;
    for (size_t i = 0; i < targets.size(); ++i)
      lines += "zambackup: " + std::string(kBackedUp[i]) + " copied to " + folder + "/" + targets[i] + "\n";
    return lines;
  }

  fs::path root, dir;
};

// The backup goes where the setting says, over the spelling the restore reads there
// (a diskette's "TAPES"); the store is then damaged, LOAD BACKUP FILES run in the
// repair program, and every file is back as it was backed up.
TEST_F(Backup, LoadBackupFilesCopiesBackExactlyWhatWasBackedUp) {
  const fs::path drive = root / "drive-b";
  fs::create_directory(drive);
  write_file(drive / "TAPES", "an older diskette's tapes");
  const std::vector<std::string> environment{"ZAM_BACKUP_DIR=" + drive.string()};
  const Files backed_up = store_files();

  ProgramOutput run = run_backup({}, environment);
  ASSERT_EQ(exit_status(run), 0) << run.err;
  EXPECT_EQ(run.out, copied_lines(drive.string(), {"TAPES", "star", "cust", "rental", "setup"}));
  EXPECT_EQ(run.err, "");
  Files in_backup = backed_up;
  in_backup["TAPES"] = in_backup["tapes"];
  in_backup.erase("tapes");
  EXPECT_EQ(folder_files(drive), in_backup) << "no copy of the backup's own is left beside it";
  for (const auto& entry : fs::directory_iterator(drive))
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << entry.path() << " holds customers' addresses and the owner's password";

  // Records written over, a file lost, the password changed.
  write_file(dir / "tapes", std::string(53, 'X') + backed_up.at("tapes").substr(53));
  write_file(dir / "cust", backed_up.at("cust").substr(0, 109 * 7));
  fs::remove(dir / "rental");
  SETUP_STRUCT changed{};
  copy_field(changed.password, "THIEF");
  write_file(dir / "setup", bytes_of(changed));
  ASSERT_NE(store_files(), backed_up);

  TerminalSession fix(fs::path(ZAM_BINARY_DIR) / "zamfix", dir,
                      {"LANG=C.UTF-8", "ZAM_SOUND=off", "ZAM_PRINTER=file:printer.out", environment[0]}, true);
  ASSERT_TRUE(fix.wait_for_text_at(kFixingMenu.column(1), kFixingMenu.row(1), "< FIX CUSTOMER FILE  "));
  for (int i = 0; i < 5; ++i) fix.send(kDown);
  ASSERT_TRUE(fix.wait_for_text_at(kFixingMenu.column(1), kFixingMenu.row(6), "<* LOAD BACKUP FILES *"));
  fix.send(kEnter);
  ASSERT_TRUE(fix.wait_for_text("Database will be changed to Previous State, Press <Y> to Continue"));
  fix.send("y");
  ASSERT_TRUE(fix.wait_for_text("Insert Diskette in drive B, Press <Y> to Continue"));
  fix.send("y");
  // The five copies stand a second each; then the menu comes back.
  ASSERT_TRUE(fix.wait_for_text_at(kFixingMenu.column(1), kFixingMenu.row(1), "< FIX CUSTOMER FILE  "));
  fix.send(kUp);
  ASSERT_TRUE(fix.wait_for_text_at(kFixingMenu.column(1), kFixingMenu.row(7), "< EXIT THE PROGRAM   "));
  fix.send(kEnter);
  const int status = fix.wait_exit();
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(store_files(), backed_up);
}

// A store file that is not there, or is no regular file, is said and left out; the
// others are backed up and nothing stands for it in the backup. A FIFO is never
// waited on.
TEST_F(Backup, AFileTheStoreLacksIsReportedAndNotCreated) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"removed", [](const fs::path&) {}},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a FIFO no one writes to", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "backup");
    fs::create_directory(dir / "backup");
    write_store();
    Files expected = store_files();
    expected.erase("rental");
    fs::remove(dir / "rental");
    c.make(dir / "rental");

    ProgramOutput run = run_backup();

    EXPECT_EQ(exit_status(run), 1) << "wait status " << run.status;
    EXPECT_EQ(run.out,
              "zambackup: tapes copied to backup/tapes\n"
              "zambackup: star copied to backup/star\n"
              "zambackup: cust copied to backup/cust\n"
              "zambackup: setup copied to backup/setup\n");
    EXPECT_EQ(run.err, "zambackup: rental is not a file in this folder; it was not backed up\n");
    EXPECT_EQ(folder_files(dir / "backup"), expected);
    fs::remove(dir / "rental");  // so that the next case can write the store again
  }
}

// A copy that fails (here a write refused for the file size limit, the way a full
// diskette refuses one) replaces nothing: every file of the previous backup stays,
// also those copied before it, and no copy is left beside them.
TEST_F(Backup, AFailedWriteLeavesThePreviousBackupWhole) {
  Files previous;
  for (const char* name : kBackedUp) previous[name] = std::string("yesterday's ") + name;
  for (const auto& [name, bytes] : previous) write_file(dir / "backup" / name, bytes);
  ASSERT_GT(fs::file_size(dir / "cust"), 2048u);

  // 2 blocks: 1 KiB or 2 KiB, as the shell counts them; SIGXFSZ ignored, so that the
  // write fails instead of ending the program.
  ProgramOutput run = run_backup_from_shell("trap '' XFSZ; ulimit -f 2; exec \"$0\"");

  EXPECT_EQ(exit_status(run), 1) << "wait status " << run.status;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "zambackup: cannot copy cust to backup/cust: File too large\n"
            "zambackup: nothing was copied; the backup in backup is as it was\n");
  EXPECT_EQ(folder_files(dir / "backup"), previous);
}

// What stops a backup before it copies anything, each with its line on standard
// error and status 1, the backup folder as it was.
TEST_F(Backup, RefusedBackupsLeaveTheBackupAsItWas) {
  int other_program = -1;
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> environment;
    std::string err;
  } cases[] = {
      {"the folder locked by the store program",
       [&] {
         other_program = open((dir / ".zam.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(other_program, 0);
         ASSERT_EQ(flock(other_program, LOCK_EX | LOCK_NB), 0);
       },
       {"ZAM_BACKUP_DIR=backup"},
       "zambackup: the data files in this folder are in use by zam, zamfix or another zambackup; nothing was "
       "copied\n"},
      {"a lock file that cannot be opened", [&] { fs::create_directory(dir / ".zam.lock"); },
       {"ZAM_BACKUP_DIR=backup"}, "zambackup: cannot lock the data files in this folder (.zam.lock): Is a directory\n"},
      {"no backup folder", [] {}, {"ZAM_BACKUP_DIR=no-such-drive"},
       "zambackup: cannot use the backup folder no-such-drive: No such file or directory\n"},
      {"a folder where the restore looks for a file", [&] { fs::create_directory(dir / "backup" / "Cust"); },
       {"ZAM_BACKUP_DIR=backup"},
       "zambackup: backup/Cust is a folder; cust cannot be copied over it\n"
       "zambackup: nothing was copied; the backup in backup is as it was\n"},
      {"a setting that cannot be used", [] {}, {"ZAM_BACKUP_DIR=backup", "ZAM_PALETTE=ega"},
       "zambackup: ZAM_PALETTE must be vga or terminal, not \"ega\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "backup");
    fs::create_directory(dir / "backup");
    write_file(dir / "backup" / "tapes", "yesterday's tapes");
    c.arrange();
    const Files before = folder_files(dir / "backup");

    ProgramOutput run = run_backup({}, c.environment);

    EXPECT_EQ(exit_status(run), 1) << "wait status " << run.status;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder_files(dir / "backup"), before);
    if (other_program >= 0) close(other_program);
    other_program = -1;
    fs::remove_all(dir / ".zam.lock");
  }
}

// The list of what was copied is the backup's record: one that cannot be written is
// said, with status 1, though the files are copied.
TEST_F(Backup, AListThatCannotBeWrittenIsAFailure) {
  const Files expected = store_files();
  ProgramOutput run = run_backup_from_shell("exec \"$0\" >/dev/full");
  EXPECT_EQ(exit_status(run), 1) << "wait status " << run.status;
  EXPECT_EQ(run.err, "zambackup: cannot write the list of files copied to standard output: No space left on device\n");
  EXPECT_EQ(folder_files(dir / "backup"), expected);
}

// The command line is answered before the folder is locked or anything is copied.
TEST_F(Backup, HelpVersionAndRefusedArgumentsCopyNothing) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, kUsage, ""},
      {{"--version"}, 0, std::string("zambackup ") + ZAM_VERSION + "\n", ""},
      {{"tonight"}, 2, "", "zambackup: unexpected argument: tonight\n" + kUsage},
      {{"-n"}, 2, "", "zambackup: unknown option: -n\n" + kUsage},
  };
  const Files before = folder_files(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramOutput run = run_backup(c.args);
    EXPECT_EQ(exit_status(run), c.status) << "wait status " << run.status;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder_files(dir), before) << "no lock file, no backup";
  }
}

}  // namespace
