/*
 * One countdown per operation and one over all calls run side by side, and a call fails when
 * either reaches zero.
 */
#include "platform/file_faults.h"

#include <cerrno>

namespace {

int countdown[static_cast<int>(FileOp::count_)] = {};
long any_countdown = 0;
long calls_made = 0;

}  // namespace

bool injected_file_fault(FileOp op) {
  ++calls_made;
  // A countdown of 2 passes one call and fails the next; at 0 it rests, so it fires once.
  bool fail = any_countdown != 0 && --any_countdown == 0;
  int& n = countdown[static_cast<int>(op)];
  if (n != 0 && --n == 0) fail = true;
  if (fail) errno = EIO;
  return fail;
}

void fail_file_op(FileOp op, int nth) { countdown[static_cast<int>(op)] = nth; }

void fail_nth_file_op(long nth) { any_countdown = nth; }

long file_ops_made() { return calls_made; }

void clear_file_faults() {
  for (int& n : countdown) n = 0;
  any_countdown = 0;
}
