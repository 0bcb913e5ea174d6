// Entering new titles into the videotape library, each copy with its own number.
#pragma once

// Adds titles one after another until ESC. Runs in the " Add Videotapes " window,
// which the video menu opens and closes.
void add_video();
