// The installation settings, read once from the environment at start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct Settings {
  std::optional<std::string> initial_password;  // ZAM_INITIAL_PASSWORD, as given (even empty)
  std::string printer;                          // ZAM_PRINTER; empty: the default
  std::string backup_dir;                       // ZAM_BACKUP_DIR: the diskette drive B:
  std::string store_name;                       // ZAM_STORE_NAME
  std::string store_phone;                      // ZAM_STORE_PHONE
  int16_t label_spacing = 0;                    // ZAM_LABEL_SPACING
  bool sound = true;                            // ZAM_SOUND: bell or off
  bool vga_palette = true;                      // ZAM_PALETTE: vga or terminal
  // One line for each setting whose value cannot be used; that setting keeps its
  // default.
  std::vector<std::string> problems;
};

const Settings& settings();
// Reads the environment again (at start, and in tests after changing it).
void load_settings();
// Writes each problem of the settings on `out`, after the program's name; answers
// whether there was any, for the program to refuse to start.
bool report_bad_settings(const char* program_name, std::FILE* out);
