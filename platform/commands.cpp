#include "platform/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/file_faults.h"

namespace {

std::function<int(const std::string&)> program_runner;
int store_lock_fd = -1;

constexpr const char* kStoreLockName = ".zam.lock";
constexpr const char* kBadCommand = "Bad command or file name\r\n";

// Names on a DOS disk ignore case; only ASCII letters fold.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Copies every byte of `from_fd` to `to_fd`.
bool copy_bytes(int from_fd, int to_fd) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    if (injected_file_fault(FileOp::copy_read)) return false;
    ssize_t n = ::read(from_fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (injected_file_fault(FileOp::copy_write)) return false;
    if (!write_all(to_fd, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// Opens the source of a copy, only as a regular file. Non-blocking, so that a FIFO or
// a device put in the file's place after the caller looked at it cannot hold the
// open; the kind is checked on the opened descriptor itself. -1 when it is not there
// or not a regular file, with `not_found` set, or when it cannot be opened.
int open_copy_source(const std::string& from, bool& not_found) {
  not_found = false;
  if (injected_file_fault(FileOp::copy_open)) return -1;
  int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    not_found = errno == ENOENT;
    return -1;
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    not_found = known;  // there, but no file to copy
    ::close(fd);
    return -1;
  }
  return fd;
}

// Makes a rename in `dir` durable as far as the folder can be synced: the copied
// file's own data is synced already, so a folder that cannot be is no failed copy.
void sync_folder_named(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  sync_folder(fd);
  ::close(fd);
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The folders of PATH in order; an empty entry is the working directory, as for execvp.
std::vector<std::string> path_folders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return folders;
  std::string all = path;
  size_t start = 0;
  for (;;) {
    size_t end = all.find(':', start);
    std::string folder = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    folders.push_back(folder.empty() ? "." : folder);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

std::string beside_this_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().string();
}

// Starts `path` with no arguments and waits for it. The child reports a failed exec
// through a pipe that closes on a successful one, so that a program that cannot be
// run is told apart from one that ran and failed.
//
// As system() does, Ctrl-C and Ctrl-\ typed at the child's terminal are the child's
// and must not end the program waiting for it: they are ignored from before the
// fork, so that none slips in while the child starts, until the child has ended.
// The child gets them back at their defaults.
int start_and_wait(const std::string& path, const std::string& name) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;

  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  auto restore_signals = [&] {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
  };

  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    restore_signals();
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    ::sigaction(SIGINT, &by_default, nullptr);
    ::sigaction(SIGQUIT, &by_default, nullptr);
    char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    int error = errno;
    write_all(report[1], reinterpret_cast<const char*>(&error), sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);

  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  restore_signals();

  if (got == static_cast<ssize_t>(sizeof exec_error) || waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool copy_file_over(const std::string& from, const std::string& to, bool* source_not_found) {
  bool not_found = false;
  int from_fd = open_copy_source(from, not_found);
  if (source_not_found != nullptr) *source_not_found = not_found;
  if (from_fd < 0) return false;

  std::filesystem::path target(to);
  std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string temp = folder + "/." + target.filename().string() + ".copy-XXXXXX";
  // mkostemp creates the file readable and writable by its owner only.
  int to_fd = injected_file_fault(FileOp::copy_open) ? -1 : ::mkostemp(temp.data(), O_CLOEXEC);
  if (to_fd < 0) {
    ::close(from_fd);
    return false;
  }

  bool ok = copy_bytes(from_fd, to_fd) && !injected_file_fault(FileOp::copy_sync) && ::fsync(to_fd) == 0;
  // Only the source was read: how its close goes changes nothing copied.
  ::close(from_fd);
  const bool closed = ::close(to_fd) == 0;
  if (injected_file_fault(FileOp::copy_close) || !closed) ok = false;
  if (ok) ok = ::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_folder_named(folder);
  return true;
}

bool delete_file(const std::string& name) { return ::unlink(name.c_str()) == 0; }

std::optional<std::string> find_name_ignoring_case(const std::string& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> found;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string entry = it->path().filename().string();
    if (entry == name) return entry;
    // Two spellings of one DOS name: take the same one every time.
    if (same_ignoring_case(entry, name) && (!found || entry < *found)) found = entry;
  }
  return found;
}

std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return name;
    return std::nullopt;
  }
  std::string own_folder = beside_this_program();
  if (!own_folder.empty() && is_executable_file(own_folder + "/" + name)) return own_folder + "/" + name;
  for (const std::string& folder : path_folders())
    if (is_executable_file(folder + "/" + name)) return folder + "/" + name;
  return std::nullopt;
}

bool searchpath(const std::string& file) {
  if (file.empty()) return false;
  // Typed names arrive upper-cased; the file is found as DOS would find it.
  auto found_in = [](const std::string& folder, const std::string& entry) {
    std::optional<std::string> spelled = find_name_ignoring_case(folder, entry);
    if (!spelled) return false;
    std::error_code ec;
    return !std::filesystem::is_directory(std::filesystem::path(folder) / *spelled, ec);
  };
  std::filesystem::path given(file);
  if (given.has_parent_path()) return found_in(given.parent_path().string(), given.filename().string());
  if (found_in(".", file)) return true;
  for (const std::string& folder : path_folders())
    if (found_in(folder, file)) return true;
  return false;
}

int run_program(const std::string& name) {
  if (program_runner) return program_runner(name);
  std::optional<std::string> path = find_program(name);
  int status = -1;
  if (path) {
    backend().suspend();
    status = start_and_wait(*path, name);
    backend().resume();
  }
  if (status == -1) cputs(kBadCommand);
  return status;
}

void set_program_runner(std::function<int(const std::string&)> runner) { program_runner = std::move(runner); }

bool take_store_lock() {
  if (store_lock_fd >= 0) return true;
  if (injected_file_fault(FileOp::lock)) return false;
  // Close-on-exec, so that a program started while the lock is held never inherits it.
  int fd = ::open(kStoreLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;  // EWOULDBLOCK tells the caller another program holds it
    return false;
  }
  store_lock_fd = fd;
  return true;
}

void release_store_lock() {
  if (store_lock_fd < 0) return;
  ::flock(store_lock_fd, LOCK_UN);
  ::close(store_lock_fd);
  store_lock_fd = -1;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

const char* copied_line(bool copied) {
  return copied ? "        1 file(s) copied\r\n" : "        0 file(s) copied\r\n";
}

std::string file_not_found_line(const std::string& name) { return "File not found - " + name + "\r\n"; }

bool sync_folder(int folder_fd) { return ::fsync(folder_fd) == 0 || errno == EINVAL; }
