// The command processor's few operations, done directly and never through a shell:
// copy a file over another, delete a file, run the repair program, find a file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Copies `from` over `to` through a temporary file beside `to`, synced and renamed
// into place, so that a crash leaves the old file or the new one, never half. Only a
// regular file is copied: false, with `*source_not_found` set, when `from` is not
// there or is something else (a FIFO, a folder, a device), which is never waited on.
bool copy_file_over(const std::string& from, const std::string& to, bool* source_not_found = nullptr);
bool delete_file(const std::string& name);
// Makes the renames in the open folder `folder_fd` durable. A file system that cannot
// sync a folder (EINVAL) counts as synced: the files' own data is synced already.
// False, with errno, when the sync failed.
bool sync_folder(int folder_fd);
// What the command processor prints after a copy, and for a source it cannot find
// ("File not found - NAME"), each a whole line.
const char* copied_line(bool copied);
std::string file_not_found_line(const std::string& name);
// Writes every byte to a descriptor, again after an interrupted write; false when a
// write fails or takes nothing.
bool write_all(int fd, const char* data, size_t size);
// The entry of folder `dir` whose name equals `name` without regard to case.
std::optional<std::string> find_name_ignoring_case(const std::string& dir, const std::string& name);
// A program beside this program's own executable, else on PATH.
std::optional<std::string> find_program(const std::string& name);
// Whether `file` is found in the working directory or along PATH.
bool searchpath(const std::string& file);

// Runs a program with no arguments, lending it the terminal, and waits for it.
// Answers its exit status, or -1 after printing the command processor's message
// when it cannot be run.
int run_program(const std::string& name);
// Tests put their own runner in place of starting a process.
void set_program_runner(std::function<int(const std::string&)> runner);

// One copy of the store program per data folder: an exclusive lock on a lock file
// of its own in the working directory. The repair program takes the same lock.
// False when it is not taken: errno is EWOULDBLOCK when another program holds it, any
// other value when the lock file could not be opened or locked.
bool take_store_lock();
void release_store_lock();
