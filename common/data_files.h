// The program-wide handles of the data files, kept together. Start-up opens them,
// the main loop flushes them after every command, and they are closed all together.
#pragma once

#include <cstdio>

extern std::FILE* cust_fp;
extern std::FILE* hist_fp;
extern std::FILE* video_fp;
extern std::FILE* star_fp;
extern std::FILE* setup_fp;
extern std::FILE* tally_fp;
extern std::FILE* rent_fp;
extern std::FILE* custi_fp;
extern std::FILE* videoi_fp;
extern std::FILE* alpha_fp;
extern std::FILE* stari_fp;
// The repair program's scratch files.
extern std::FILE* tempv_fp;
extern std::FILE* temps_fp;

// The files a backup holds: the name LOAD BACKUP FILES looks for in the backup folder
// (in any case) and the working file it copies that one over.
struct BackupFile {
  const char* working;
  const char* in_backup;
};
inline constexpr BackupFile kBackupFiles[] = {
    {"tapes", "Tapes"}, {"star", "Star"}, {"cust", "Cust"}, {"rental", "Rental"}, {"setup", "setup"},
};

// Closes every handle above that is open.
void close_all_files();
// The end-of-command flush: flushes and syncs the data files written since their
// last sync; 0 or -3 at the first failure, after showing which file failed in the
// message window.
int sync_data_files();
// The same without any message, for a program being stopped by a signal.
void sync_data_files_quietly();
// Flushes one of the data files' handles above (a null one is left alone); 0, or -3
// after the end-of-command flush's message naming its file.
int flush_data_file(std::FILE* fp);
