#include "common/data_files.h"

#include <array>
#include <string>

#include "common/file_ops.h"
#include "common/ui/message.h"

std::FILE* cust_fp = nullptr;
std::FILE* hist_fp = nullptr;
std::FILE* video_fp = nullptr;
std::FILE* star_fp = nullptr;
std::FILE* setup_fp = nullptr;
std::FILE* tally_fp = nullptr;
std::FILE* rent_fp = nullptr;
std::FILE* custi_fp = nullptr;
std::FILE* videoi_fp = nullptr;
std::FILE* alpha_fp = nullptr;
std::FILE* stari_fp = nullptr;
std::FILE* tempv_fp = nullptr;
std::FILE* temps_fp = nullptr;

void close_all_files() {
  for (std::FILE** fp : {&cust_fp, &hist_fp, &video_fp, &star_fp, &setup_fp, &tally_fp, &rent_fp, &custi_fp,
                         &videoi_fp, &alpha_fp, &stari_fp, &tempv_fp, &temps_fp})
    file_close(*fp);
}

namespace {

struct Named {
  std::FILE* fp;
  const char* name;
};

// The order of the end-of-command flush. History, tally and the name indexes are
// synced too, so that a rental's history and takings are as safe as its tape and
// customer records.
std::array<Named, 10> synced_files() {
  return {{{video_fp, "tapes"}, {star_fp, "star"},       {cust_fp, "cust"},         {rent_fp, "rental"},
          {setup_fp, "setup"}, {alpha_fp, "alpha.ind"}, {hist_fp, "hist"},         {tally_fp, "tally"},
          {custi_fp, "cust.index"}, {videoi_fp, "video.index"}}};
}

void report_unsaved(const char* name) {
  std::string message = std::string("Cannot save file ") + name + " to disk, <ESC> to continue ";
  display_error(message.c_str());
}

}  // namespace

int flush_data_file(std::FILE* fp) {
  if (fp == nullptr || file_flush(fp) == 0) return 0;
  for (const Named& f : synced_files())
    if (f.fp == fp) report_unsaved(f.name);
  return -3;
}

void sync_data_files_quietly() {
  for (const Named& f : synced_files())
    if (f.fp != nullptr && file_written_since_sync(f.fp)) file_sync(f.fp);
}

int sync_data_files() {
  for (const Named& f : synced_files()) {
    // A file nothing was written to since its last sync has nothing to make durable.
    if (f.fp == nullptr || !file_written_since_sync(f.fp)) continue;
    if (file_sync(f.fp) != 0) {
      report_unsaved(f.name);
      return -3;
    }
  }
  return 0;
}
