// The real terminal backend (ncursesw): shows the grid, decodes keys, rings the bell.
#pragma once

#include <memory>

#include "platform/backend.h"

// Takes over the terminal on standard input and output. Answers nullptr, after a
// message on standard error, when there is no usable terminal.
std::unique_ptr<ConsoleBackend> make_terminal_backend();

// Called once on hang-up or SIGTERM, before the terminal is restored and the program
// ends: it saves and closes the data files.
void set_shutdown_handler(void (*handler)());
