// The videotape status screen.
#pragma once

#include "store/status_screen.h"

// Shows one tape at a time and lets the clerk correct its title, stars, video type,
// category and fee, until ESC. Runs in the " Videotape Status " window.
void video_stat();
