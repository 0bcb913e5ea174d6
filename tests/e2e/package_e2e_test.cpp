// The programs as installed and as packaged for Debian: installed side by side, the
// store program finds the repair program beside itself, and the package holds the
// programs, the manual pages and the README where they belong, with the libraries
// it needs in its Depends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/screen_and_files.h"
#include "tests/e2e/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace terminal_keys;

constexpr TextArea kMainMenu{26, 8};
constexpr TextArea kFixingMenu{1, 2};
constexpr std::chrono::seconds kPackingTimeout{90};

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    root = make_scratch_folder("zam-installed");
    ASSERT_FALSE(root.empty());
  }

  void TearDown() override {
    remove_scratch_folder(root);
  }

  static std::string command_output(const ProgramOutput& run) {
    return "wait status " + std::to_string(run.status) + "\n" + run.out + run.err;
  }

  // The three programs in `bin`, each a program anyone may run.
  static void expect_programs_in(const fs::path& bin) {
    for (const char* name : {"zam", "zamfix", "zamcat"}) {
      struct stat st {};
      ASSERT_EQ(stat((bin / name).c_str(), &st), 0) << bin / name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
      EXPECT_EQ(st.st_mode & 0555, 0555u) << name;
    }
  }

  // The store program of `bin` on a new store, without PATH to find anything: the
  // first start, the repair program from the main menu and back, and the exit.
  void run_store_from(const fs::path& bin) {
    const fs::path store = root / "store";
    fs::create_directory(store);
    TerminalSession s(bin / "zam", store,
                      {"PATH=/nonexistent", "LANG=C.UTF-8", "ZAM_INITIAL_PASSWORD=OWNER", "ZAM_SOUND=off",
                       "ZAM_PRINTER=file:printer.out", "ZAM_BACKUP_DIR=backup"},
                      true);
    ASSERT_TRUE(s.wait_for_text("Is this start of all customer entries?(Y/N)"));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text("Is this start of all entries?(Y/N)"));
    s.send("y");
    ASSERT_TRUE(s.wait_for_text_at(27, 25, "Depress any Key to Continue"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));

    s.send("f");
    ASSERT_TRUE(s.wait_for_text(" FIX CUSTOMER FILE  "))
        << "zamfix is not found beside zam";
    s.send(kUp);  // from the first entry round to the last
    ASSERT_TRUE(s.wait_for_text_at(kFixingMenu.column(1), kFixingMenu.row(7), "< EXIT THE PROGRAM   "));
    s.send(kEnter);
    ASSERT_TRUE(s.wait_for_text_at(kMainMenu.column(1), kMainMenu.row(8), "Select Desired Function"));

    s.send(kEsc);
    ASSERT_TRUE(s.wait_for_text_at(20, 19, "Do You Want to EXIT from PROGRAM ? (Y/N) "));
    s.send("y");
    int status = s.wait_exit();
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  fs::path root;
};

TEST_F(Installed, TheInstalledStoreProgramRunsTheRepairProgramBesideIt) {
  const fs::path destdir = root / "dest";
  ProgramOutput install = run_to_end({ZAM_CMAKE, "--install", ZAM_BUILD_DIR, "--prefix", "/opt/zam"}, root,
                                     {"DESTDIR=" + destdir.string()}, kPackingTimeout);
  ASSERT_EQ(install.status, 0) << command_output(install);
  const fs::path prefix = destdir / "opt/zam";
  ASSERT_NO_FATAL_FAILURE(expect_programs_in(prefix / "bin"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/zam/README.md"));
  run_store_from(prefix / "bin");
}

TEST_F(Installed, TheDebianPackageHoldsTheProgramsAndTheirDocumentation) {
  const fs::path out = root / "out";
  // The package of what the build folder holds. With the Makefiles' generator CPack
  // would first build the whole tree (its preinstall step) while other tests run its
  // programs; a generator without that step packs what is there.
  ProgramOutput pack = run_to_end({ZAM_CPACK, "--config", std::string(ZAM_BUILD_DIR) + "/CPackConfig.cmake", "-G",
                                   "DEB", "-D", "CPACK_CMAKE_GENERATOR=Ninja", "-B", out.string()},
                                  root, {}, kPackingTimeout);
  ASSERT_EQ(pack.status, 0) << command_output(pack);
  std::vector<fs::path> packages;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".deb") packages.push_back(entry.path());
  ASSERT_EQ(packages.size(), 1u) << pack.out;
  const std::string deb = packages[0].string();

  ProgramOutput fields = run_to_end({"dpkg-deb", "-f", deb, "Package", "Version", "Depends"}, root);
  ASSERT_EQ(fields.status, 0) << command_output(fields);
  EXPECT_NE(fields.out.find("Package: zam\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find(std::string("Version: ") + ZAM_VERSION + "\n"), std::string::npos) << fields.out;
  const size_t depends = fields.out.find("Depends: ");
  ASSERT_NE(depends, std::string::npos) << fields.out;
  const std::string depends_line = fields.out.substr(depends, fields.out.find('\n', depends) - depends);
  EXPECT_NE(depends_line.find("libncursesw"), std::string::npos) << depends_line;
  EXPECT_NE(depends_line.find("libcups"), std::string::npos) << depends_line;

  const fs::path unpacked = root / "unpacked";
  ProgramOutput unpack = run_to_end({"dpkg-deb", "-x", deb, unpacked.string()}, root);
  ASSERT_EQ(unpack.status, 0) << command_output(unpack);
  ASSERT_NO_FATAL_FAILURE(expect_programs_in(unpacked / "usr/bin"));
  EXPECT_TRUE(fs::is_regular_file(unpacked / "usr/share/doc/zam/README.md"));
  // Each manual page of the source tree, compressed or not.
  const fs::path pages = unpacked / "usr/share/man/man1";
  std::error_code no_pages;
  for (const auto& page : fs::directory_iterator(fs::path(ZAM_SOURCE_DIR) / "man", no_pages)) {
    if (page.path().extension() != ".1") continue;
    const std::string name = page.path().filename().string();
    EXPECT_TRUE(fs::is_regular_file(pages / name) || fs::is_regular_file(pages / (name + ".gz"))) << name;
  }
  // Nothing else: no headers, libraries or build files under /usr.
  for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
    if (entry.is_directory()) continue;
    const std::string path = fs::relative(entry.path(), unpacked).string();
    EXPECT_TRUE(path.starts_with("usr/bin/") || path.starts_with("usr/share/doc/zam/") ||
                path.starts_with("usr/share/man/man1/"))
        << path;
  }

  run_store_from(unpacked / "usr/bin");
}

}  // namespace
