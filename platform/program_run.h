// What both programs do around their screens: hold the data folder's lock, take the
// terminal, run, and give both back.
#pragma once

// Runs `body` on the terminal with the folder's lock held; `body` answers whether the
// program ended in order, rather than after a failure it showed on the screen.
// `on_shutdown` runs if a hang-up or SIGTERM ends the program. Answers the program's
// exit status: 0 when it ended in order, else 1; a lock held by another program or
// a missing terminal is told on standard error.
int run_on_terminal(const char* program_name, bool (*body)(), void (*on_shutdown)());
