#include "common/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int countdown[static_cast<int>(FileOp::count_)] = {};
long any_countdown = 0;
long calls_made = 0;

// True when this call of `op` is the one a test asked to fail.
bool injected_failure(FileOp op) {
  ++calls_made;
  bool fail = any_countdown != 0 && --any_countdown == 0;
  int& n = countdown[static_cast<int>(op)];
  if (n != 0 && --n == 0) fail = true;
  if (fail) errno = EIO;
  return fail;
}

int open_flags(const char* mode) {
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

}  // namespace

std::FILE* file_open(const char* path, const char* mode) {
  if (injected_failure(FileOp::open)) return nullptr;
  int flags = open_flags(mode);
  if (flags < 0) return nullptr;
  int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* fp = ::fdopen(fd, mode);
  if (fp == nullptr) ::close(fd);
  return fp;
}

int file_seek(std::FILE* fp, long offset, int whence) {
  if (injected_failure(FileOp::seek)) return -1;
  return std::fseek(fp, offset, whence);
}

long file_tell(std::FILE* fp) { return std::ftell(fp); }

size_t file_read(void* buffer, size_t size, std::FILE* fp) {
  if (injected_failure(FileOp::read)) return 0;
  return std::fread(buffer, 1, size, fp);
}

size_t file_write(const void* buffer, size_t size, std::FILE* fp) {
  if (injected_failure(FileOp::write)) return 0;
  return std::fwrite(buffer, 1, size, fp);
}

int file_flush(std::FILE* fp) {
  if (injected_failure(FileOp::flush)) return EOF;
  return std::fflush(fp);
}

int file_sync(std::FILE* fp) {
  if (file_flush(fp) != 0) return -1;
  if (injected_failure(FileOp::sync)) return -1;
  return ::fsync(::fileno(fp));
}

int file_close(std::FILE*& fp) {
  if (fp == nullptr) return 0;
  int result = std::fclose(fp);
  fp = nullptr;
  if (injected_failure(FileOp::close)) return EOF;
  return result == 0 ? 0 : EOF;
}

long file_size(std::FILE* fp) {
  if (fp == nullptr) return -1;
  if (injected_failure(FileOp::size)) return -1;
  struct stat st {};
  if (::fstat(::fileno(fp), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool file_exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

void fail_file_op(FileOp op, int nth) { countdown[static_cast<int>(op)] = nth; }

void fail_nth_file_op(long nth) { any_countdown = nth; }

long file_ops_made() { return calls_made; }

void clear_file_faults() {
  for (int& n : countdown) n = 0;
  any_countdown = 0;
}
