// The terminal's sixteen colours set to the VGA palette the store's screens were drawn
// in, while the program runs, on terminals that can change their colours; everywhere
// else the terminal's own colours. Part of the curses backend: these calls act on the
// curses screen the terminal backend has started.
#pragma once

// Called once curses has started its colours: sets colours 0-15 to the VGA palette,
// unless ZAM_PALETTE=terminal, or the terminal cannot change its colours, has fewer
// than sixteen, or has no way to give its own back. Curses gives them back at endwin
// and sets them again when the program takes the terminal back after endwin.
void take_vga_palette();

// Gives the terminal its own colours back, if the program changed them: for a signal
// handler that ends the program, so it only writes to `fd`.
void give_back_palette_in_handler(int fd);
