/*
 * Runs a child under ptrace and keeps the byte count of each successful write to one terminal. The
 * constructor starts a tracer thread and returns once `start` has answered; that thread then leads
 * the child from one system call stop to the next until it ends. Callers read the counts under a
 * lock while the thread adds to them.
 */
#include "bench/terminal/write_recorder.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>

namespace {

bool is_write(unsigned long long nr) {
  return nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64 || nr == SYS_pwritev;
}

}  // namespace

WriteRecorder::WriteRecorder(const std::function<pid_t(std::string& terminal)>& start) {
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  tracer_ = std::thread([this, &start, &started] {
    pid_ = start(terminal_);
    started.set_value();
    if (pid_ > 0) follow();
  });
  // The thread uses `start` and `started` by reference, so the constructor must not return before
  // the promise is set. From then on pid_ and terminal_ no longer change and need no lock.
  ready.wait();
}

WriteRecorder::~WriteRecorder() { tracer_.join(); }

std::vector<size_t> WriteRecorder::writes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return writes_;
}

// Stops the child at every system call and notes each write to the terminal with the
// number of bytes it wrote, until the child ends.
void WriteRecorder::follow() {
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return;  // at its exec or its own stop
  // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from an ordinary
  // SIGTRAP below.
  ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const std::string fd_folder = "/proc/" + std::to_string(pid_) + "/fd/";
  bool writing_to_terminal = false;
  int signal_to_pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid_, nullptr, signal_to_pass) != 0) return;
    signal_to_pass = 0;
    if (waitpid(pid_, &status, 0) != pid_ || WIFEXITED(status) || WIFSIGNALED(status)) return;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // Any other signal is meant for the child and is delivered when it is resumed; a plain
      // SIGTRAP is swallowed.
      if (WSTOPSIG(status) != SIGTRAP) signal_to_pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      writing_to_terminal = false;
      if (!is_write(info.entry.nr)) continue;
      char target[256];
      std::string fd = fd_folder + std::to_string(info.entry.args[0]);
      ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
      writing_to_terminal = n > 0 && std::string(target, static_cast<size_t>(n)) == terminal_;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && writing_to_terminal) {
      writing_to_terminal = false;
      // The count is known only at the exit stop, as a write may take fewer bytes than it was
      // offered. Failed and empty writes leave no entry.
      if (info.exit.rval > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        writes_.push_back(static_cast<size_t>(info.exit.rval));
      }
    }
  }
}
