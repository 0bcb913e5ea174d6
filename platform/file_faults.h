// The faults a test can inject into file operations, kept beneath both programs so
// that the platform's own file work (copies, the data folder's lock) fails through
// the same countdowns as the record layer's (common/file_ops.h).
#pragma once

// The copies of the command processor count apart from the record layer's calls, so
// that a test numbering a command's own opens or writes is not thrown off by the
// copies it makes; the any-call countdown counts them all.
enum class FileOp {
  open, seek, read, write, flush, sync, close, size, tell,
  copy_open, copy_read, copy_write, copy_sync, copy_close,  // a copy's opens: the source, then the target
  lock,
  count_
};

// Called once by every file operation before it does anything: true when this call
// of `op` is the one a test asked to fail, with errno then EIO.
bool injected_file_fault(FileOp op);

// Test hook: the `nth` call (1 = the next) of `op` from now on fails; 0 clears it.
void fail_file_op(FileOp op, int nth);
// The `nth` call (1 = the next) of any operation from now on fails; 0 clears it.
void fail_nth_file_op(long nth);
// How many operations have passed through the seam since the program started, so that
// a test can count a session's calls and then fail each one in turn.
long file_ops_made();
void clear_file_faults();
