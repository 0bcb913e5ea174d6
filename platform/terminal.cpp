#include "platform/terminal.h"
// placeholder until the ncurses backend lands
std::unique_ptr<ConsoleBackend> make_terminal_backend() { return nullptr; }
void set_shutdown_handler(void (*)()) {}
