#include "platform/settings.h"

#include <cstdlib>
#include <cstring>

namespace {

Settings current;
bool loaded = false;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

}  // namespace

void load_settings() {
  current = Settings{};
  if (const char* p = std::getenv("ZAM_INITIAL_PASSWORD"); p != nullptr && *p != '\0') current.initial_password = p;
  current.printer = env_or("ZAM_PRINTER", "");
  current.backup_dir = env_or("ZAM_BACKUP_DIR", "backup");
  current.store_name = env_or("ZAM_STORE_NAME", "VIDEO STORE");
  current.store_phone = env_or("ZAM_STORE_PHONE", "");
  current.label_spacing = std::atoi(env_or("ZAM_LABEL_SPACING", "0").c_str());
  current.sound = env_or("ZAM_SOUND", "bell") != "off";
  loaded = true;
}

const Settings& settings() {
  if (!loaded) load_settings();
  return current;
}
