/*
 * Wraps the stdio calls used on files, so that a fault can be injected into most of them and the
 * handles written since their last sync are known. Writing puts a handle on a shared list;
 * syncing, closing or reopening takes it off. Writes made directly through stdio are not noted.
 * The list has no lock.
 */
#include "common/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The handles written since their last sync; a dozen at most, so a list will do.
std::vector<std::FILE*> unsynced_handles;
std::function<void(std::FILE*)> sync_observer;

void mark_unsynced(std::FILE* fp) {
  if (std::find(unsynced_handles.begin(), unsynced_handles.end(), fp) == unsynced_handles.end())
    unsynced_handles.push_back(fp);
}

void forget_unsynced(std::FILE* fp) { std::erase(unsynced_handles, fp); }

// Reads the first letter and a plus anywhere after it; a "b" makes no difference. "r+b" gives
// O_RDWR, and an unknown letter gives -1.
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
  if (injected_file_fault(FileOp::open)) return nullptr;
  int flags = open_flags(mode);
  if (flags < 0) return nullptr;
  // Opening by descriptor allows what fopen has no standard way to ask for: a file closed on exec,
  // and one created for its owner alone.
  int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* fp = ::fdopen(fd, mode);
  if (fp == nullptr) ::close(fd);
  // A handle closed outside the seam may come back at the same address: it is new.
  if (fp != nullptr) forget_unsynced(fp);
  return fp;
}

int file_seek(std::FILE* fp, long offset, int whence) {
  if (injected_file_fault(FileOp::seek)) return -1;
  return std::fseek(fp, offset, whence);
}

long file_tell(std::FILE* fp) {
  if (injected_file_fault(FileOp::tell)) return -1;
  return std::ftell(fp);
}

size_t file_read(void* buffer, size_t size, std::FILE* fp) {
  if (injected_file_fault(FileOp::read)) return 0;
  // An element size of 1 makes the result a count of bytes. Zero can mean the end or a failure,
  // which std::feof tells apart.
  return std::fread(buffer, 1, size, fp);
}

size_t file_write(const void* buffer, size_t size, std::FILE* fp) {
  // Even a write that failed may have changed the file, or left bytes in the stream.
  mark_unsynced(fp);
  if (injected_file_fault(FileOp::write)) return 0;
  return std::fwrite(buffer, 1, size, fp);
}

int file_flush(std::FILE* fp) {
  if (injected_file_fault(FileOp::flush)) return EOF;
  return std::fflush(fp);
}

int file_sync(std::FILE* fp) {
  if (sync_observer) sync_observer(fp);
  // fsync reaches only what has left the stream's buffer, so the flush comes first; if it fails,
  // the handle stays on the list.
  if (file_flush(fp) != 0) return -1;
  forget_unsynced(fp);
  if (injected_file_fault(FileOp::sync)) return -1;
  return ::fsync(::fileno(fp));
}

bool file_written_since_sync(std::FILE* fp) {
  return std::find(unsynced_handles.begin(), unsynced_handles.end(), fp) != unsynced_handles.end();
}

void set_sync_observer(std::function<void(std::FILE*)> observer) { sync_observer = std::move(observer); }

int file_close(std::FILE*& fp) {
  if (fp == nullptr) return 0;
  forget_unsynced(fp);
  int result = std::fclose(fp);
  // The handle is unusable after fclose even when that failed, so the caller's pointer is cleared
  // in both cases. An injected fault is reported only after the real close, and so leaks no
  // descriptor.
  fp = nullptr;
  if (injected_file_fault(FileOp::close)) return EOF;
  return result == 0 ? 0 : EOF;
}

long file_size(std::FILE* fp) {
  if (fp == nullptr) return -1;
  if (injected_file_fault(FileOp::size)) return -1;
  struct stat st {};
  // Bytes still in the stream's buffer are not counted until they are flushed.
  if (::fstat(::fileno(fp), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool file_exists(const char* path) {
  struct stat st {};
  // True for a folder as well as a file; any failure of stat counts as not there.
  return ::stat(path, &st) == 0;
}
