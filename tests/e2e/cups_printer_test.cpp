// The CUPS backend against a real print server: a private cupsd in the test's own
// folder (its own configuration, port and socket), a raw queue whose device is a
// socket the test listens on, and the job's bytes as the printer receives them.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer.h"
#include "platform/settings.h"
#include "tests/support/harness.h"

// Exercises printer_status, open_printer, print_file and close_printer both with ZAM_PRINTER
// naming a queue and with it unset. SetUp writes the configuration, spawns cupsd, then points the
// CUPS library and the command line tools at its socket through CUPS_SERVER. A test makes its
// PrinterListener first, because add_queue needs the port, and then chooses the printer with
// use_printer. What is printed goes from close_printer through the scheduler to the listener,
// where next_job returns it for comparison. The environment and the library's server name belong
// to the whole process, so TearDown puts them back.
extern char** environ;

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Bounds three waits: the server's start, one run of a tool, and the arrival of one whole job.
constexpr auto kWait = std::chrono::seconds(20);

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A TCP port of 127.0.0.1 that nobody listens on just now.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0 from the initialiser, so bind lets the kernel choose one and getsockname
  // reads the choice back. The result is -1 when either call fails.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// The printer at the end of the queue: takes each connection the socket backend
// makes and keeps its bytes, one job a connection.
class PrinterListener {
 public:
  // The socket listens from here on, so a connection made before next_job is called waits in the
  // backlog. On failure port_ stays -1.
  PrinterListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~PrinterListener() { ::close(fd_); }
  // The destructor closes fd_, so a copy would close the same descriptor twice.
  PrinterListener(const PrinterListener&) = delete;
  PrinterListener& operator=(const PrinterListener&) = delete;

  int port() const { return port_; }

  // The bytes of the next job, or nothing when none has come in time.
  std::optional<std::string> next_job() {
    // One deadline covers both the wait for the connection and all the reads, so a job that
    // trickles in cannot stretch the wait.
    const auto deadline = steady_clock::now() + kWait;
    pollfd p{fd_, POLLIN, 0};
    if (!wait_until(p, deadline)) return std::nullopt;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return std::nullopt;
    std::string job;
    char buffer[4096];
    pollfd q{c, POLLIN, 0};
    bool ended = false;
    while (wait_until(q, deadline)) {
      ssize_t n = ::read(c, buffer, sizeof buffer);
      // A read of 0 means the sender has closed its side, which is the only mark of a job's end; a
      // negative result is an error and leaves `ended` false.
      if (n <= 0) {
        ended = n == 0;
        break;
      }
      job.append(buffer, static_cast<size_t>(n));
    }
    ::close(c);
    // A job cut off by the deadline or a read error is dropped, so a test never compares half a
    // job as if it were complete.
    if (!ended) return std::nullopt;
    return job;
  }

  // Whether a job comes within a short while (one that should not).
  bool job_comes_within(milliseconds wait) {
    // A listening socket polls readable when a connection is pending. The connection is not
    // accepted here, so a later next_job would still receive it.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }

 private:
  // The time left is cut to whole milliseconds, so 0.4 ms counts as 0 and ends the wait. The check
  // on `left` also keeps a negative timeout from poll, which would wait without limit. A poll
  // error answers false, like a timeout.
  static bool wait_until(pollfd& p, steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    return left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0;
  }

  int fd_ = -1;
  int port_ = -1;
};

// Each test gets a cupsd of its own, so queues and a default queue set in one test do not reach
// the next.
class CupsPrinterTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Both values are taken before anything below can fail, because TearDown runs after a failed
    // SetUp too and restores whatever is held here.
    saved_printer_ = saved("ZAM_PRINTER");
    saved_server_ = saved("CUPS_SERVER");

    // The scheduler's helpers run as its user "lp", which must reach the spool.
    cups_ = dir / "cups";
    for (const char* sub : {"", "spool", "cache", "state", "tmp", "log"}) fs::create_directories(cups_ / sub);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    socket_ = (cups_ / "cups.sock").string();
    write_config(free_port());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (cups_ / "log" / "cupsd.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added: descriptor 1 must already be the log when 2 is
    // made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string conf = (cups_ / "cupsd.conf").string(), files = (cups_ / "cups-files.conf").string();
    const std::string cupsd = tool("cupsd");
    // With -f cupsd stays in the foreground, so cupsd_pid_ remains the server's own process, which
    // server_answers and TearDown wait on.
    std::vector<const char*> argv = {cupsd.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    int started = posix_spawn(&cupsd_pid_, cupsd.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(started, 0) << "cannot start " << cupsd;

    // Tools started later by run inherit this variable. The null passed to cupsSetServer makes the
    // library in this process drop the name it holds and take the default again, now from the
    // environment.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);
    ASSERT_TRUE(server_answers()) << "cupsd did not start:\n" << text_of(log) << text_of(cups_ / "log" / "error_log");
  }

  void TearDown() override {
    // The pid is -1 until a spawn succeeds, and kill with -1 would signal every process this user
    // may signal.
    if (cupsd_pid_ > 0) {
      ::kill(cupsd_pid_, SIGTERM);
      // On success exited_within has already reaped the process; only after a timeout is it killed
      // and reaped here.
      if (!exited_within(cupsd_pid_, std::chrono::seconds(5))) {
        ::kill(cupsd_pid_, SIGKILL);
        ::waitpid(cupsd_pid_, nullptr, 0);
      }
    }
    // The variables go back first, since the library's default and the settings are taken afresh
    // after them.
    restore("ZAM_PRINTER", saved_printer_);
    restore("CUPS_SERVER", saved_server_);
    cupsSetServer(nullptr);
    load_settings();
    HeadlessTest::TearDown();
  }

  // No value removes the variable, which leaves the choice of printer to the program's default.
  static void use_printer(const std::optional<std::string>& setting) {
    restore("ZAM_PRINTER", setting);
    load_settings();
  }

  // Runs one of CUPS's own tools against the private server; its exit status.
  int run(const std::vector<std::string>& args) {
    // The answer is -1 when the tool cannot be started, runs past kWait or dies by a signal, so a
    // caller that expects 0 fails in each of these cases.
    const std::string path = tool(args[0]);
    std::vector<const char*> argv;
    argv.push_back(path.c_str());
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (cups_ / "log" / "tools.out").string();
    // Appending keeps the output of earlier tools of the same test, which tools_log shows when a
    // later one fails.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (!exited_within(pid, kWait, &status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A raw queue named `queue` printing to the listener, enabled and accepting jobs.
  void add_queue(const std::string& queue, const PrinterListener& printer) {
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // it lpadmin takes it as a request for encryption.
    ASSERT_EQ(run({"lpadmin", "-p", queue, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer.port())}), 0)
        << tools_log();
  }

  std::string tools_log() const { return text_of(cups_ / "log" / "tools.out"); }

  fs::path cups_;

 private:
  void write_config(int port) {
    const std::string root = cups_.string();
    // The policy lets anyone do every operation without authentication, so lpadmin and the others
    // never stop to ask for a password. Each stream is a temporary, closed at the end of its
    // statement, so both files are complete before cupsd is spawned.
    std::ofstream(cups_ / "cupsd.conf") << "Listen 127.0.0.1:" << port << "\n"
                                        << "Listen " << socket_ << "\n"
                                        << "Browsing Off\n"
                                        << "BrowseLocalProtocols none\n"
                                        << "DefaultAuthType None\n"
                                        << "WebInterface No\n"
                                        << "LogLevel warn\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                        << "    Allow all\n  </Limit>\n</Policy>\n";
    std::ofstream(cups_ / "cups-files.conf") << "ServerRoot " << root << "\n"
                                             << "RequestRoot " << root << "/spool\n"
                                             << "CacheDir " << root << "/cache\n"
                                             << "StateDir " << root << "/state\n"
                                             << "TempDir " << root << "/tmp\n"
                                             << "ErrorLog " << root << "/log/error_log\n"
                                             << "AccessLog " << root << "/log/access_log\n"
                                             << "PageLog " << root << "/log/page_log\n"
                                             << "Printcap " << root << "/printcap\n"
                                             << "ServerBin /usr/lib/cups\n"
                                             << "DataDir /usr/share/cups\n";
  }

  // The server takes connections on its socket, or has given up by the deadline.
  bool server_answers() const {
    const auto deadline = steady_clock::now() + kWait;
    while (steady_clock::now() < deadline) {
      int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      // The copy leaves the last byte of the zeroed array alone, so the path stays terminated.
      socket_.copy(a.sun_path, sizeof a.sun_path - 1);
      bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (up) return true;
      // A cupsd that has exited, for example over its configuration, ends the wait at once instead
      // of after the full 20 seconds.
      if (::waitpid(cupsd_pid_, nullptr, WNOHANG) == cupsd_pid_) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  // Polls every 10 ms. True means the child has been reaped and must not be waited for again;
  // false leaves it running, for the caller to kill and reap. `status` is written only on true.
  static bool exited_within(pid_t pid, std::chrono::seconds wait, int* status = nullptr) {
    const auto deadline = steady_clock::now() + wait;
    int s = 0;
    while (steady_clock::now() < deadline) {
      if (::waitpid(pid, &s, WNOHANG) == pid) {
        if (status != nullptr) *status = s;
        return true;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }

  // CUPS's programs live in the system's folders, which a user's PATH may leave out.
  static std::string tool(const std::string& name) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
      if (::access((folder + name).c_str(), X_OK) == 0) return folder + name;
    // posix_spawn does not search PATH, so a tool found in none of the folders normally fails to
    // start under its bare name, and the caller reports that.
    return name;
  }

  // The text is copied because a later setenv may overwrite what getenv points to. An unset
  // variable stays distinct from an empty one.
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

  std::string socket_;
  pid_t cupsd_pid_ = -1;
  std::optional<std::string> saved_printer_, saved_server_;
};

TEST_F(CupsPrinterTest, EachOpeningIsOneRawJobWithTheBytesOfTheStreamAndThePrintedFile) {
  PrinterListener printer;
  ASSERT_GT(printer.port(), 0);
  add_queue("counter", printer);
  use_printer("cups:counter");
  EXPECT_EQ(printer_status(), kPrinterReady);

  std::ofstream("letter", std::ios::binary) << "Dear customer,\r\nthe tape is late.\n";
  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("\r\n\f       HEADING\r\n", prn);
  // The job goes when "prn" is closed, not before.
  std::fflush(prn);
  EXPECT_FALSE(printer.job_comes_within(milliseconds(300)));
  EXPECT_EQ(print_file(prn, "letter"), 0);
  std::fputs("END\n", prn);
  ASSERT_EQ(close_printer(prn), 0);
  // Each \n written to the stream gains a \r before it, even after another \r: "HEADING\r\n"
  // arrives as "HEADING\r\r\n" and "END\n" as "END\r\n". The letter's bytes arrive unchanged, its
  // lone \n included.
  EXPECT_EQ(printer.next_job(), "\r\r\n\f       HEADING\r\r\nDear customer,\r\nthe tape is late.\nEND\r\n");

  prn = open_printer();
  ASSERT_NE(prn, nullptr);
  ASSERT_EQ(close_printer(prn), 0) << "an empty job";
  prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("SECOND\r\n", prn);
  ASSERT_EQ(close_printer(prn), 0);
  // Had the empty job made a connection, next_job would have taken that one first and returned an
  // empty string.
  EXPECT_EQ(printer.next_job(), "SECOND\r\r\n") << "the empty job sent nothing, the next is a job of its own";
}

TEST_F(CupsPrinterTest, TheDefaultIsTheServersDefaultQueueWhenItHasOne) {
  PrinterListener printer;
  add_queue("counter", printer);
  use_printer(std::nullopt);

  // A queue that is not the default one: the default is still the file.
  std::FILE* prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("TO THE FILE\n", prn);
  ASSERT_EQ(close_printer(prn), 0);
  EXPECT_EQ(text_of(dir / "printer.out"), "TO THE FILE\r\n");

  // The test does not load the settings again after this, so the new default has to be noticed
  // when the status is asked for or the printer opened.
  ASSERT_EQ(run({"lpadmin", "-d", "counter"}), 0) << tools_log();
  EXPECT_EQ(printer_status(), kPrinterReady);
  prn = open_printer();
  ASSERT_NE(prn, nullptr);
  std::fputs("TO THE QUEUE\n", prn);
  ASSERT_EQ(close_printer(prn), 0);
  EXPECT_EQ(printer.next_job(), "TO THE QUEUE\r\n");
  // The file still holds only the first text, so the second went to the queue alone.
  EXPECT_EQ(text_of(dir / "printer.out"), "TO THE FILE\r\n");
}

TEST_F(CupsPrinterTest, AQueueIsReadyOnlyWhileItIsThereEnabledAndAcceptingJobs) {
  PrinterListener printer;
  add_queue("counter", printer);
  use_printer("cups:counter");
  // Each refusal is undone by the step after it, so the queue is once disabled while accepting
  // jobs and once rejecting jobs while enabled; either alone must make it not ready.
  const struct {
    std::vector<std::string> change;
    bool ready;
  } steps[] = {
      {{"cupsdisable", "counter"}, false},
      {{"cupsenable", "counter"}, true},
      {{"cupsreject", "counter"}, false},
      {{"cupsaccept", "counter"}, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change[0]);
    ASSERT_EQ(run(step.change), 0) << tools_log();
    EXPECT_EQ(printer_status() == kPrinterReady, step.ready);
  }

  // A queue the server does not have: not ready, and no job starts.
  use_printer("cups:no-such-queue");
  EXPECT_NE(printer_status(), kPrinterReady);
  EXPECT_EQ(open_printer(), nullptr);
  EXPECT_FALSE(printer.job_comes_within(milliseconds(200)));
}

}  // namespace
