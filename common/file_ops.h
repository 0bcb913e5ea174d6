// The one seam every data-file operation passes through, so that a test can make
// the Nth open, position, read, write, flush, sync, close, size or tell fail and see
// what the system does. The countdowns are the platform's (platform/file_faults.h),
// shared with its copies and the data folder's lock.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "platform/file_faults.h"

// Opens with a C stdio mode ("rb", "r+b", "wb", "w+b", "wb+", "ab"); files it
// creates are readable and writable by their owner only.
std::FILE* file_open(const char* path, const char* mode);
int file_seek(std::FILE* fp, long offset, int whence);
long file_tell(std::FILE* fp);
size_t file_read(void* buffer, size_t size, std::FILE* fp);
size_t file_write(const void* buffer, size_t size, std::FILE* fp);
int file_flush(std::FILE* fp);
// Flushes and makes the data durable (fsync).
int file_sync(std::FILE* fp);
// Whether `fp` was written (or a write was tried) since its last sync, so that the
// end-of-command sync makes durable exactly what changed. A sync whose flush failed
// leaves the bytes in the stream and the mark in place; once the fsync itself was
// tried the mark is gone, for a failed fsync is never retried as if it had worked.
bool file_written_since_sync(std::FILE* fp);
// Closes and forgets the handle; 0, or EOF when the close failed (a buffered write
// that could not be made). A null handle closes as 0.
int file_close(std::FILE*& fp);
// The length in bytes of the open file as stored on disk (fstat); -1 when it cannot
// be learned, or for a null handle.
long file_size(std::FILE* fp);
bool file_exists(const char* path);

// Test hook: `observer` is told of every sync tried, with its handle, before the
// handle is synced; an empty one stops it.
void set_sync_observer(std::function<void(std::FILE*)> observer);

// A file a command opens for itself: closed when the command leaves, however it
// leaves. Call close() where the result matters (after writing).
class ScopedFile {
 public:
  ScopedFile() = default;
  explicit ScopedFile(std::FILE* fp) : fp_(fp) {}
  ScopedFile(const char* path, const char* mode) : fp_(file_open(path, mode)) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ScopedFile(ScopedFile&& other) noexcept : fp_(other.fp_) { other.fp_ = nullptr; }
  ScopedFile& operator=(ScopedFile&& other) noexcept {
    if (this != &other) {
      file_close(fp_);
      fp_ = other.fp_;
      other.fp_ = nullptr;
    }
    return *this;
  }
  ~ScopedFile() { file_close(fp_); }

  std::FILE* get() const { return fp_; }
  explicit operator bool() const { return fp_ != nullptr; }
  int close() { return file_close(fp_); }

 private:
  std::FILE* fp_ = nullptr;
};
