#include "platform/settings.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

Settings current;
bool loaded = false;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

void refuse(const char* name, const std::string& must_be, const std::string& value) {
  current.problems.push_back(std::string(name) + " must be " + must_be + ", not \"" + value + "\"");
}

bool starts_with_kind(const std::string& value, const char* kind) {
  const std::string prefix = std::string(kind) + ":";
  return value.size() > prefix.size() && value.compare(0, prefix.size(), prefix) == 0;
}

// The printer names its kind and then the queue, device or file.
void read_printer() {
  current.printer = env_or("ZAM_PRINTER", "");
  const std::string& p = current.printer;
  if (!p.empty() && !starts_with_kind(p, "cups") && !starts_with_kind(p, "device") && !starts_with_kind(p, "file"))
    refuse("ZAM_PRINTER", "cups:QUEUE, device:PATH or file:PATH", p);
}

// The line ends after a mailing label: the whole text a number, none negative, and
// small enough for the setup record's 16-bit field.
void read_label_spacing() {
  const std::string text = env_or("ZAM_LABEL_SPACING", "0");
  long value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<int16_t>::max()) {
    refuse("ZAM_LABEL_SPACING", "a whole number from 0 to 32767", text);
    return;
  }
  current.label_spacing = static_cast<int16_t>(value);
}

void read_sound() {
  const std::string sound = env_or("ZAM_SOUND", "bell");
  if (sound != "bell" && sound != "off") refuse("ZAM_SOUND", "bell or off", sound);
  current.sound = sound != "off";
}

// The VGA colours the screens were drawn in, or the terminal's own.
void read_palette() {
  const std::string palette = env_or("ZAM_PALETTE", "vga");
  if (palette != "vga" && palette != "terminal") refuse("ZAM_PALETTE", "vga or terminal", palette);
  current.vga_palette = palette != "terminal";
}

}  // namespace

void load_settings() {
  current = Settings{};
  // Set but empty is kept: an unusable password, which the owner is told about.
  if (const char* p = std::getenv("ZAM_INITIAL_PASSWORD"); p != nullptr) current.initial_password = p;
  read_printer();
  current.backup_dir = env_or("ZAM_BACKUP_DIR", "backup");
  current.store_name = env_or("ZAM_STORE_NAME", "VIDEO STORE");
  current.store_phone = env_or("ZAM_STORE_PHONE", "");
  read_label_spacing();
  read_sound();
  read_palette();
  loaded = true;
}

const Settings& settings() {
  if (!loaded) load_settings();
  return current;
}

bool report_bad_settings(const char* program_name, std::FILE* out) {
  for (const std::string& problem : settings().problems) std::fprintf(out, "%s: %s\n", program_name, problem.c_str());
  return !settings().problems.empty();
}
