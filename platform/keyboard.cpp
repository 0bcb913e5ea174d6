/*
 * Turns each backend key into the one or two values getch returns, with pending_scan holding the
 * second between calls.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/console.h"

namespace {
int pending_scan = -1;
}

int getch() {
  if (pending_scan >= 0) {
    int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  int k = backend().read_key();
  if (k & kExtendedKey) {
    pending_scan = k & 0xFF;
    return 0;
  }
  return k & 0xFF;
}

int getche() {
  int c = getch();
  if (c != 0) putch(c);
  return c;
}

// A pending scan code counts as a waiting key, since the next getch returns it without asking the
// backend.
int kbhit() { return pending_scan >= 0 || backend().key_waiting() ? 1 : 0; }

void keyboard_reset() { pending_scan = -1; }
