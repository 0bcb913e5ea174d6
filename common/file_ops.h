// The one seam every data-file operation passes through, so that a test can make
// the Nth open, position, read, write, flush, sync, close or size fail and see what the
// system does.
#pragma once

#include <cstddef>
#include <cstdio>

enum class FileOp { open, seek, read, write, flush, sync, close, size, count_ };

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
// Closes and forgets the handle; 0, or EOF when the close failed (a buffered write
// that could not be made). A null handle closes as 0.
int file_close(std::FILE*& fp);
// The length in bytes of the open file as stored on disk (fstat); -1 when it cannot
// be learned, or for a null handle.
long file_size(std::FILE* fp);
bool file_exists(const char* path);

// Test hook: the `nth` call (1 = the next) of `op` from now on fails; 0 clears it.
void fail_file_op(FileOp op, int nth);
// The `nth` call (1 = the next) of any operation from now on fails; 0 clears it.
void fail_nth_file_op(long nth);
// How many operations have passed through the seam since the program started, so that
// a test can count a session's calls and then fail each one in turn.
long file_ops_made();
void clear_file_faults();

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
