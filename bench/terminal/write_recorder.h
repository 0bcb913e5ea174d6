// Every write(2) a child process makes to one terminal, noted by following the
// child's system calls (ptrace) from a thread of this process: how the benchmarks and
// the tests count the writes a screen update takes. Following a process slows it, so
// what it does meanwhile is never timed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WriteRecorder {
 public:
  // Runs `start` on the following thread (the tracer of a child is the thread that
  // forked it). `start` forks, names the terminal whose writes count (/dev/pts/N) and
  // answers the child's pid, or -1. The child calls ptrace(PTRACE_TRACEME) first,
  // then execs a program or stops itself with raise(SIGSTOP).
  explicit WriteRecorder(const std::function<pid_t(std::string& terminal)>& start);
  // Waits for the child to end: whoever made it ends it first.
  ~WriteRecorder();
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;

  pid_t pid() const { return pid_; }
  // The bytes of each write to the terminal so far, in order.
  std::vector<size_t> writes() const;

 private:
  void follow();

  pid_t pid_ = -1;
  std::string terminal_;
  std::thread tracer_;
  mutable std::mutex lock_;
  std::vector<size_t> writes_;
};
