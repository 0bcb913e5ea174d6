/*
 * Holds the one backend in use without owning it; until set_backend has run, backend() aborts the
 * process.
 */
#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>

namespace {
ConsoleBackend* current = nullptr;
}

ConsoleBackend& backend() {
  if (current == nullptr) {
    std::fputs("no console backend\n", stderr);
    std::abort();
  }
  return *current;
}

void set_backend(ConsoleBackend* b) { current = b; }

void show_screen() { backend().show(); }
