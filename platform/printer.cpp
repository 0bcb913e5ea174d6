#include "platform/printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/settings.h"

namespace {

constexpr const char* kDefaultPrinterFile = "printer.out";

enum class PrinterKind { cups, device, file };

struct PrinterTarget {
  PrinterKind kind = PrinterKind::file;
  std::string where;  // the queue, the device or the file
};

// libcups is loaded the first time a CUPS queue is needed, not when the program
// starts: it brings some thirty libraries with it, and most stores print to a device or
// a file. The functions the backend calls, taken from it.
struct CupsCalls {
  decltype(&cupsGetNamedDest) get_named_dest = nullptr;
  decltype(&cupsFreeDests) free_dests = nullptr;
  decltype(&cupsGetOption) get_option = nullptr;
  decltype(&cupsCreateJob) create_job = nullptr;
  decltype(&cupsStartDocument) start_document = nullptr;
  decltype(&cupsWriteRequestData) write_request_data = nullptr;
  decltype(&cupsFinishDocument) finish_document = nullptr;
  decltype(&cupsCancelJob2) cancel_job = nullptr;
};

std::string cups_library_name = "libcups.so.2";
std::optional<CupsCalls> cups_loaded;

template <typename Function>
bool take_function(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// The loaded library's functions; nullptr when it is not installed or lacks one of
// them, and then every CUPS queue is out of reach. A failed load is tried again at the
// next need; a library once loaded stays.
const CupsCalls* cups() {
  if (cups_loaded) return &*cups_loaded;
  void* library = ::dlopen(cups_library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  CupsCalls calls;
  const bool complete = take_function(library, "cupsGetNamedDest", calls.get_named_dest) &&
                        take_function(library, "cupsFreeDests", calls.free_dests) &&
                        take_function(library, "cupsGetOption", calls.get_option) &&
                        take_function(library, "cupsCreateJob", calls.create_job) &&
                        take_function(library, "cupsStartDocument", calls.start_document) &&
                        take_function(library, "cupsWriteRequestData", calls.write_request_data) &&
                        take_function(library, "cupsFinishDocument", calls.finish_document) &&
                        take_function(library, "cupsCancelJob2", calls.cancel_job);
  if (!complete) {
    ::dlclose(library);
    return nullptr;
  }
  cups_loaded = calls;
  return &*cups_loaded;
}

// The CUPS server's default queue, if it has one (none when there is no server or no
// libcups).
std::optional<std::string> cups_default_queue() {
  const CupsCalls* calls = cups();
  if (calls == nullptr) return std::nullopt;
  cups_dest_t* dest = calls->get_named_dest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return std::nullopt;
  std::string name = dest->name;
  calls->free_dests(1, dest);
  return name;
}

// Whether the CUPS queue exists and, when `ready` is asked, also prints now: it is
// enabled (not stopped) and accepts jobs.
bool cups_queue_usable(const std::string& queue, bool ready) {
  const CupsCalls* calls = cups();
  if (calls == nullptr) return false;
  cups_dest_t* dest = calls->get_named_dest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (dest == nullptr) return false;
  bool usable = true;
  if (ready) {
    const char* state = calls->get_option("printer-state", dest->num_options, dest->options);
    const char* accepting = calls->get_option("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool stopped = state == nullptr || std::string(state) == "5";
    usable = !stopped && accepting != nullptr && std::string(accepting) == "true";
  }
  calls->free_dests(1, dest);
  return usable;
}

// Sends the bytes to the queue as one raw job. A job with no bytes is not sent.
bool cups_send(const std::string& queue, const std::string& bytes) {
  if (bytes.empty()) return true;
  const CupsCalls* calls = cups();
  if (calls == nullptr) return false;
  const int job_id = calls->create_job(CUPS_HTTP_DEFAULT, queue.c_str(), "zam", 0, nullptr);
  if (job_id <= 0) return false;
  bool sent = calls->start_document(CUPS_HTTP_DEFAULT, queue.c_str(), job_id, "prn", CUPS_FORMAT_RAW, 1) ==
              HTTP_STATUS_CONTINUE;
  if (sent) {
    sent = calls->write_request_data(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
    // The document is finished either way, so that the connection is left clean.
    sent = calls->finish_document(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK && sent;
  }
  if (!sent) calls->cancel_job(CUPS_HTTP_DEFAULT, queue.c_str(), job_id, 1);
  return sent;
}

// The printer that ZAM_PRINTER names, else the default.
PrinterTarget chosen_printer() {
  const std::string& named = settings().printer;
  auto after = [&](const char* prefix) -> std::optional<std::string> {
    const std::string p = prefix;
    if (named.size() > p.size() && named.compare(0, p.size(), p) == 0) return named.substr(p.size());
    return std::nullopt;
  };
  if (auto queue = after("cups:")) return {PrinterKind::cups, *queue};
  if (auto device = after("device:")) return {PrinterKind::device, *device};
  if (auto file = after("file:")) return {PrinterKind::file, *file};
  if (auto queue = cups_default_queue()) return {PrinterKind::cups, *queue};
  return {PrinterKind::file, kDefaultPrinterFile};
}

// Opens a device for writing without waiting: a FIFO with no reader or a port that
// does not answer is not a printer that is there. The handle blocks from then on.
int open_device(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A parallel port's own busy line; USB printers report no such bit.
bool is_parallel_port(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == LP_MAJOR;
}

// Whether an open device can print now: when it answers the parallel-port status
// request, its answer says; a device that does not answer is ready once open.
bool device_ready(int fd) {
  int status = 0;
  if (::ioctl(fd, LPGETSTATUS, &status) != 0) return true;
  return lp_status_ready(status, is_parallel_port(fd));
}

// Holds back SIGPIPE while a job is delivered: a printer that goes away in the middle
// of a job (a pipe whose reader ends, a print server that closes the connection) fails
// that job instead of ending the program. A SIGPIPE raised meanwhile is taken away
// before the signal mask is put back.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before_);
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t before_{};
  bool was_pending_ = false;
};

// One print job: the bytes written to "prn" so far, with each LF already CR LF,
// delivered to the printer when the stream is closed.
struct PrintJob {
  PrinterTarget target;
  int fd = -1;  // the device or file, opened when the job starts
  std::FILE* stream = nullptr;
  std::string bytes;
};

std::vector<PrintJob*> open_jobs;

PrintJob* job_of(std::FILE* stream) {
  for (PrintJob* job : open_jobs)
    if (job->stream == stream) return job;
  return nullptr;
}

ssize_t job_write(void* cookie, const char* data, size_t size) {
  auto* job = static_cast<PrintJob*>(cookie);
  const char* end = data + size;
  while (data < end) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    if (lf == nullptr) {
      job->bytes.append(data, end);
      break;
    }
    job->bytes.append(data, lf);
    job->bytes += "\r\n";
    data = lf + 1;
  }
  return static_cast<ssize_t>(size);
}

// Sends the job, then forgets it; -1 when it could not be sent.
int job_close(void* cookie) {
  auto* job = static_cast<PrintJob*>(cookie);
  bool sent = false;
  const SigpipeHeld held;
  switch (job->target.kind) {
    case PrinterKind::device:
    case PrinterKind::file:
      sent = write_all(job->fd, job->bytes.data(), job->bytes.size());
      if (::close(job->fd) != 0) sent = false;
      break;
    case PrinterKind::cups:
      sent = cups_send(job->target.where, job->bytes);
      break;
  }
  std::erase(open_jobs, job);
  delete job;
  return sent ? 0 : -1;
}

}  // namespace

void set_cups_library(const char* name) {
  cups_library_name = name;
  cups_loaded.reset();
}

bool lp_status_ready(int lp_status, bool reports_busy) {
  const bool not_busy = !reports_busy || (lp_status & LP_PBUSY) != 0;
  const bool selected = (lp_status & LP_PSELECD) != 0;
  const bool paper = (lp_status & LP_POUTPA) == 0;
  const bool no_error = (lp_status & LP_PERRORP) != 0;
  return not_busy && selected && paper && no_error;
}

int printer_status() {
  const PrinterTarget target = chosen_printer();
  bool ready = false;
  switch (target.kind) {
    case PrinterKind::cups:
      ready = cups_queue_usable(target.where, true);
      break;
    case PrinterKind::device: {
      int fd = open_device(target.where);
      ready = fd >= 0 && device_ready(fd);
      if (fd >= 0) ::close(fd);
      break;
    }
    case PrinterKind::file:
      ready = true;
      break;
  }
  // Not ready reads as the port's time-out with no printer selected.
  return ready ? kPrinterReady : 0x01;
}

std::FILE* open_printer() {
  auto* job = new PrintJob;
  job->target = chosen_printer();
  switch (job->target.kind) {
    case PrinterKind::device:
      job->fd = open_device(job->target.where);
      break;
    case PrinterKind::file:
      job->fd = ::open(job->target.where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      break;
    case PrinterKind::cups:
      // The job collects the bytes here and reaches the queue when it is closed.
      if (!cups_queue_usable(job->target.where, false)) {
        delete job;
        return nullptr;
      }
      break;
  }
  if (job->target.kind != PrinterKind::cups && job->fd < 0) {
    delete job;
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.write = job_write;
  io.close = job_close;
  job->stream = ::fopencookie(job, "w", io);
  if (job->stream == nullptr) {
    if (job->fd >= 0) ::close(job->fd);
    delete job;
    return nullptr;
  }
  open_jobs.push_back(job);
  return job->stream;
}

int close_printer(std::FILE*& prn) {
  if (prn == nullptr) return 0;
  int result = std::fclose(prn);
  prn = nullptr;
  return result == 0 ? 0 : EOF;
}

int print_file(std::FILE* prn, const char* path) {
  PrintJob* job = job_of(prn);
  // What was written before the file goes first.
  if (job == nullptr || std::fflush(prn) != 0) return -1;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The whole file or nothing: a file that cannot be read to its end adds no bytes.
  std::string file;
  char buffer[64 * 1024];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    file.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (n < 0) return -1;
  job->bytes += file;
  return 0;
}
