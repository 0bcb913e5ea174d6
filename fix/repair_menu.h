// The repair program's shell: its frame and menu, the menu selector, the restore
// from the backup diskette and the creation of a missing rental file.
#pragma once

#include <string>

// The frame window and the menu loop; returns when EXIT is chosen, with every file
// and every window closed.
void repair_main();

// Shows the first `sel_num` texts of `msp` in a window at (left, top) and lets the
// user pick one: answers its index, or 27 for ESC. The window is closed again.
int wind_select(const char* const* msp, int sel_num, int fore, int back, int left, int top, const char* title);

// The texts the menu selector shows; the main menu fills the first seven.
constexpr int kMenuStrings = 17;
extern const char* menu_strings[kMenuStrings];

void textbackground1(int colr);

// Restores the data files from the backup diskette (the folder of ZAM_BACKUP_DIR).
void load_back();
// Creates "rental" with 999 empty records when it is missing.
void create_rental();
// FIX EVERYTHING: the customer and videotape rewrites, the creation of a missing
// rental file, the rental rebuild and the compaction, in that order, each run
// whatever the one before ended with.
void fix_everything();

// The frame window's prompt line, which the windows of the menu's entries show too.
std::string frame_prompt();

// The command processor's copy: the file named `name` in folder `dir`, found without
// regard to case, over the working file `to`. Writes its output line at the cursor,
// naming the source as `shown` ("b:Tapes", "TEMPV") upper-cased when it is missing.
// Answers whether the file was copied.
bool copy_command(const std::string& dir, const std::string& name, const std::string& shown, const std::string& to);
// "copy TEMPV TAPES" and the like: the scratch file `scratch` of the working directory
// over the data file `target`, the command processor's output line at the cursor and
// left standing long enough to be read. Answers whether the file was copied.
bool copy_scratch_file(const char* scratch, const char* target);
