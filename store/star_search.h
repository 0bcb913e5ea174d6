// The search by star: every tape in which a star plays whose name begins with the
// typed text, in tape-number order, nineteen to a page. It changes no record.
#pragma once

// Opens its own windows. Where the clerk leaves early (ESC, a name too long, a
// failed read) it returns with them open, for the video menu to close one key press
// per window; after the last page it closes them itself.
void by_star();
