// The installation settings, read once from the environment at start.
#pragma once

#include <optional>
#include <string>

struct Settings {
  std::optional<std::string> initial_password;  // ZAM_INITIAL_PASSWORD
  std::string printer;                          // ZAM_PRINTER; empty: the default
  std::string backup_dir;                       // ZAM_BACKUP_DIR: the diskette drive B:
  std::string store_name;                       // ZAM_STORE_NAME
  std::string store_phone;                      // ZAM_STORE_PHONE
  int label_spacing = 0;                        // ZAM_LABEL_SPACING
  bool sound = true;                            // ZAM_SOUND: bell or off
};

const Settings& settings();
// Reads the environment again (at start, and in tests after changing it).
void load_settings();
