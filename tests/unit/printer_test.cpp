// The printer layer: "prn" as a DOS text stream, one job per opening delivered when it
// is closed, files printed into an open job, the file and device backends with their
// readiness, and printing on a machine without libcups.
#include "platform/printer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/settings.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

class PrinterTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    saved_printer_ = saved("ZAM_PRINTER");
    saved_server_ = saved("CUPS_SERVER");
    // No CUPS server is reachable: the default is never a queue of this machine. Every
    // test names a socket that is not there, so that it does not matter which test
    // libcups, loaded once, read its server from.
    setenv("CUPS_SERVER", (dir / "no-cups.sock").c_str(), 1);
  }
  void TearDown() override {
    restore("ZAM_PRINTER", saved_printer_);
    restore("CUPS_SERVER", saved_server_);
    set_cups_library("libcups.so.2");
    load_settings();
    HeadlessTest::TearDown();
  }

  static void use_printer(const std::optional<std::string>& setting) {
    restore("ZAM_PRINTER", setting);
    load_settings();
  }

  // One job holding `text` as the program writes it; close_printer's answer.
  static int print_job(const std::string& text) {
    std::FILE* prn = open_printer();
    EXPECT_NE(prn, nullptr);
    if (prn == nullptr) return EOF;
    std::fwrite(text.data(), 1, text.size(), prn);
    return close_printer(prn);
  }

  static std::string text_of(const fs::path& path) {
    std::vector<uint8_t> bytes = file_bytes(path.string());
    return std::string(bytes.begin(), bytes.end());
  }
  static void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  std::optional<std::string> saved_printer_, saved_server_;
};

TEST_F(PrinterTest, EveryLineFeedWrittenReachesThePrinterAsCarriageReturnLineFeed) {
  use_printer("file:out.prn");
  const struct {
    const char* name;
    std::string written, printed;
  } cases[] = {
      {"lone LF", "\n", "\r\n"},
      {"the program's CR LF", "NAME(A,B,C)=12\r\n", "NAME(A,B,C)=12\r\r\n"},
      {"page break", "\n\f\r\n", "\r\n\f\r\r\n"},
      {"two LF", "x\n\ny", "x\r\n\r\ny"},
      {"no LF", "abc\r", "abc\r"},
      {"other control bytes and high bytes", std::string("\0\t\x1a\xff", 4), std::string("\0\t\x1a\xff", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("out.prn");
    ASSERT_EQ(print_job(c.written), 0);
    EXPECT_EQ(text_of("out.prn"), c.printed);
  }

  // A long job, written across many buffer fills, LF at every position of a line.
  std::string written, printed;
  for (int i = 0; i < 40000; ++i) {
    std::string line(static_cast<size_t>(i % 13), 'A' + static_cast<char>(i % 26));
    written += line + "\r\n";
    printed += line + "\r\r\n";
  }
  fs::remove("out.prn");
  ASSERT_EQ(print_job(written), 0);
  const std::string got = text_of("out.prn");
  const auto differ = std::mismatch(got.begin(), got.end(), printed.begin(), printed.end());
  EXPECT_TRUE(got == printed) << "the printed bytes differ from byte " << (differ.first - got.begin()) << " on";
}

TEST_F(PrinterTest, FileBackendAppendsEachJobWhenItIsClosedAndIsAlwaysReady) {
  use_printer("file:out.prn");
  write_text("out.prn", "EARLIER\r\n");
  EXPECT_EQ(printer_status(), kPrinterReady);

  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("FIRST\n", prn);
  std::fflush(prn);
  // Nothing reaches the printer before the job ends.
  EXPECT_EQ(text_of("out.prn"), "EARLIER\r\n");
  EXPECT_EQ(close_printer(prn), 0);
  EXPECT_EQ(prn, nullptr);
  EXPECT_EQ(text_of("out.prn"), "EARLIER\r\nFIRST\r\n");

  ASSERT_EQ(print_job("SECOND\n"), 0);
  EXPECT_EQ(text_of("out.prn"), "EARLIER\r\nFIRST\r\nSECOND\r\n");

  // A job that is opened and closed with nothing in it prints nothing.
  ASSERT_EQ(print_job(""), 0);
  EXPECT_EQ(text_of("out.prn"), "EARLIER\r\nFIRST\r\nSECOND\r\n");
}

TEST_F(PrinterTest, WithoutACupsDefaultQueueTheDefaultIsPrinterOutInTheWorkingDirectory) {
  use_printer(std::nullopt);
  EXPECT_EQ(printer_status(), kPrinterReady);
  ASSERT_EQ(print_job("DEFAULT\n"), 0);
  EXPECT_EQ(text_of(dir / "printer.out"), "DEFAULT\r\n");
}

TEST_F(PrinterTest, APrinterThatCannotTakeTheJobIsNeitherOpenedNorReportedAsPrinted) {
  // A file in a folder that is not there: no job starts.
  use_printer("file:" + (dir / "no-such-folder" / "out.prn").string());
  EXPECT_EQ(open_printer(), nullptr);
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

  // A device that takes no bytes: the job is not printed, and the handle is gone.
  use_printer("device:/dev/full");
  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("LOST\n", prn);
  EXPECT_EQ(close_printer(prn), EOF);
  EXPECT_EQ(prn, nullptr);

  // A queue that is not there (no server at all): not ready, no job.
  use_printer("cups:counter");
  EXPECT_NE(printer_status(), kPrinterReady);
  EXPECT_EQ(open_printer(), nullptr);
}

TEST_F(PrinterTest, WithoutLibcupsAQueueIsOutOfReachAndTheDefaultIsPrinterOut) {
  const struct {
    const char* name;
    const char* library;
  } cases[] = {
      {"not installed", "libcups-not-installed.so.2"},
      {"a library without the CUPS functions", "libm.so.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_cups_library(c.library);
    use_printer("cups:counter");
    EXPECT_NE(printer_status(), kPrinterReady);
    EXPECT_EQ(open_printer(), nullptr);

    use_printer(std::nullopt);
    fs::remove(dir / "printer.out");
    EXPECT_EQ(printer_status(), kPrinterReady);
    ASSERT_EQ(print_job("NO CUPS\n"), 0);
    EXPECT_EQ(text_of(dir / "printer.out"), "NO CUPS\r\n");

    // Devices and files print as ever.
    use_printer("file:out.prn");
    fs::remove("out.prn");
    ASSERT_EQ(print_job("FILE\n"), 0);
    EXPECT_EQ(text_of("out.prn"), "FILE\r\n");
  }

  // The real library is loaded, every function found, once a queue is asked about: a
  // library lacking one would be let go again.
  set_cups_library("libcups.so.2");
  use_printer("cups:counter");
  EXPECT_NE(printer_status(), kPrinterReady);
  void* libcups = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(libcups, nullptr);
  if (libcups != nullptr) ::dlclose(libcups);
}

TEST(PrinterLibraries, AProgramWithThePrinterLayerDoesNotLoadLibcupsAtStartUp) {
  // This test program links the printer layer as the store program does. The dynamic
  // loader lists what it would load for it, without running it.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(self.find('\''), std::string::npos) << self;
  std::FILE* listing = ::popen(("LD_TRACE_LOADED_OBJECTS=1 '" + self + "'").c_str(), "r");
  ASSERT_NE(listing, nullptr);
  std::string loaded;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, listing)) > 0) loaded.append(buffer, n);
  ASSERT_EQ(::pclose(listing), 0) << loaded;
  EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libcups"), std::string::npos) << loaded;
}

TEST_F(PrinterTest, AFilePrintedIntoAnOpenJobFollowsWhatWasWrittenBeforeItByteForByte) {
  use_printer("file:out.prn");
  // The file's own bytes, line ends as they are: the copy makes no text conversion.
  write_text("letter", "Dear customer,\r\nplease return\nthe tape.\f");
  fs::create_directory("a-folder");

  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("HEADING\n", prn);
  EXPECT_EQ(print_file(prn, "letter"), 0);
  // A file that is not there, or cannot be read, adds nothing to the job.
  EXPECT_EQ(print_file(prn, "no-such-letter"), -1);
  EXPECT_EQ(print_file(prn, "a-folder"), -1);
  std::fputs("END\n", prn);
  ASSERT_EQ(close_printer(prn), 0);
  EXPECT_EQ(text_of("out.prn"), "HEADING\r\nDear customer,\r\nplease return\nthe tape.\fEND\r\n");

  // A stream that is not "prn" takes no file.
  std::FILE* other = std::fopen("other", "w");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(print_file(other, "letter"), -1);
  std::fclose(other);
  EXPECT_EQ(text_of("other"), "");
}

TEST_F(PrinterTest, DeviceBackendWritesTheJobToTheDeviceOnlyWhenTheDeviceCanBeOpened) {
  ASSERT_EQ(mkfifo("lp0", 0600), 0);
  use_printer("device:" + (dir / "lp0").string());

  // A FIFO that nobody reads is a printer that is not there: not ready, no job, and
  // no waiting for a reader. Should the check wait all the same, a reader comes after
  // a while to end the wait, and the check is then wrong.
  {
    std::atomic<bool> checked = false;
    std::thread rescue([&checked] {
      for (int waited = 0; waited < 3000 && !checked; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!checked) {
        int fd = ::open("lp0", O_RDONLY | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fd >= 0) ::close(fd);
      }
    });
    const int status = printer_status();
    std::FILE* prn = open_printer();
    checked = true;
    rescue.join();
    EXPECT_NE(status, kPrinterReady);
    EXPECT_EQ(prn, nullptr);
    if (prn != nullptr) close_printer(prn);
  }

  int reader = ::open("lp0", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A device that does not answer the parallel-port status request is ready once open.
  EXPECT_EQ(printer_status(), kPrinterReady);
  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("LINE\r\n\f", prn);
  ASSERT_EQ(close_printer(prn), 0);

  std::string got;
  char buffer[256];
  for (;;) {
    pollfd p{reader, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(reader);
  EXPECT_EQ(got, "LINE\r\r\n\f");

  // A device that goes away in the middle of the job fails the job, not the program
  // (whose SIGPIPE is as it was at start, whatever libcups has made of it since).
  struct sigaction by_default {}, before {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(SIGPIPE, &by_default, &before);
  reader = ::open("lp0", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  prn = open_printer();
  ASSERT_NE(prn, nullptr);
  ::close(reader);
  std::fputs("LOST\n", prn);
  EXPECT_EQ(close_printer(prn), EOF);
  ::sigaction(SIGPIPE, &before, nullptr);

  // A device path that is not there is not created.
  use_printer("device:" + (dir / "usb-lp9").string());
  EXPECT_NE(printer_status(), kPrinterReady);
  EXPECT_EQ(open_printer(), nullptr);
  EXPECT_FALSE(fs::exists(dir / "usb-lp9"));
}

TEST(PrinterPortStatus, ReadyOnlyWhenSelectedWithPaperNoErrorAndNotBusy) {
  constexpr int ok = LP_PBUSY | LP_PSELECD | LP_PERRORP;  // not busy, selected, no error
  const struct {
    const char* name;
    int status;
    bool parallel_ready, usb_ready;
  } cases[] = {
      {"ready", ok, true, true},
      {"ready, acknowledge line up", ok | LP_PACK, true, true},
      {"busy", ok & ~LP_PBUSY, false, true},
      {"not selected", ok & ~LP_PSELECD, false, false},
      {"out of paper", ok | LP_POUTPA, false, false},
      {"error", ok & ~LP_PERRORP, false, false},
      {"nothing", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lp_status_ready(c.status, true), c.parallel_ready);
    EXPECT_EQ(lp_status_ready(c.status, false), c.usb_ready);
  }
}

}  // namespace
