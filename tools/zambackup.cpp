// zambackup: copies the store's data files from the working directory into the
// backup folder, the diskette that the repair program's LOAD BACKUP FILES copies
// them back from.
//
//   zambackup
//   zambackup --help | --version
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "platform/command_line.h"
#include "platform/commands.h"
#include "platform/settings.h"

namespace {

constexpr ProgramUsage kUsage{
    "zambackup", "",
    "Copies the store's data files tapes, star, cust, rental and setup from the working directory\n"
    "into the backup folder (ZAM_BACKUP_DIR, default: backup), from which the repair program's\n"
    "LOAD BACKUP FILES copies them back.\n"};

// A file copied into the backup folder under a name of its own, waiting to be put in
// place of its backup.
struct StagedCopy {
  const char* working;
  std::string staged, target;
};

void report(const std::string& problem) { std::fprintf(stderr, "zambackup: %s\n", problem.c_str()); }

// What errno says, read before anything else can change it.
std::string system_error(int error) { return std::strerror(error); }

// The backup the restore will read: the spelling the folder already has for the
// name, found as the restore finds it, else the working file's own name.
std::string backup_path(const std::string& folder, const BackupFile& file) {
  const std::string name = find_name_ignoring_case(folder, file.in_backup).value_or(file.working);
  return (std::filesystem::path(folder) / name).string();
}

bool is_folder_entry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies every file into the folder beside its backup, synced. False after the first
// copy that failed; a file the store does not have is reported, skipped and sets
// `*incomplete`.
bool stage_copies(const std::string& folder, std::vector<StagedCopy>& staged, bool* incomplete) {
  for (const BackupFile& file : kBackupFiles) {
    StagedCopy copy{file.working, {}, backup_path(folder, file)};
    // A folder in the backup's place could not be replaced when the others are.
    if (is_folder_entry(copy.target)) {
      report(copy.target + " is a folder; " + file.working + " cannot be copied over it");
      return false;
    }
    copy.staged = (std::filesystem::path(folder) / ("." + std::string(file.working) + ".zambackup")).string();
    bool not_found = false;
    if (copy_file_over(file.working, copy.staged, &not_found)) {
      staged.push_back(copy);
    } else if (not_found) {
      report(std::string(file.working) + " is not a file in this folder; it was not backed up");
      *incomplete = true;
    } else {
      const int error = errno;
      report("cannot copy " + std::string(file.working) + " to " + copy.target + ": " + system_error(error));
      return false;
    }
  }
  return true;
}

// Puts each copy in place of its backup and says so. False when one could not be
// put in place; the others still are, being whole copies.
bool put_copies_in_place(const std::vector<StagedCopy>& staged) {
  bool all = true;
  for (const StagedCopy& copy : staged) {
    if (::rename(copy.staged.c_str(), copy.target.c_str()) == 0) {
      std::printf("zambackup: %s copied to %s\n", copy.working, copy.target.c_str());
      continue;
    }
    const int error = errno;
    report("cannot put the copy of " + std::string(copy.working) + " in place as " + copy.target + ": " +
           system_error(error));
    ::unlink(copy.staged.c_str());
    all = false;
  }
  return all;
}

// Makes the renames durable.
bool sync_backup_folder(int folder_fd, const std::string& folder) {
  if (sync_folder(folder_fd)) return true;
  report("cannot sync the backup folder " + folder + ": " + system_error(errno));
  return false;
}

// The backup with the folder's lock held: 0 when every file was copied.
int back_up(const std::string& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    const int error = errno;
    report("cannot use the backup folder " + folder + ": " + system_error(error));
    return 1;
  }
  // Every copy is made before any backup is replaced, so that a failure leaves the
  // previous backup whole rather than a mixture of two days' files.
  std::vector<StagedCopy> staged;
  bool incomplete = false;
  if (!stage_copies(folder, staged, &incomplete)) {
    for (const StagedCopy& copy : staged) ::unlink(copy.staged.c_str());
    report("nothing was copied; the backup in " + folder + " is as it was");
    ::close(folder_fd);
    return 1;
  }
  const bool in_place = put_copies_in_place(staged);
  const bool synced = staged.empty() || sync_backup_folder(folder_fd, folder);
  ::close(folder_fd);
  // The lines on standard output are the record of what was copied: one that is lost
  // is a failure, though the backup stands.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    report("cannot write the list of files copied to standard output: " + system_error(error));
    return 1;
  }
  return in_place && synced && !incomplete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = answer_command_line(argc, argv, kUsage)) return *status;
  load_settings();
  if (report_bad_settings("zambackup", stderr)) return 1;
  // The same lock as the store and repair programs: no file changes while it is copied.
  if (!take_store_lock()) {
    const int error = errno;
    if (error == EWOULDBLOCK)
      report("the data files in this folder are in use by zam, zamfix or another zambackup; nothing was copied");
    else
      report("cannot lock the data files in this folder (.zam.lock): " + system_error(error));
    return 1;
  }
  const int status = back_up(settings().backup_dir);
  release_store_lock();
  return status;
}
