// The store's ten video types (language groups, typed as one digit) and the category
// letters of a tape, with every text the screens show for them.
#pragma once

#include <cstdint>

#include "common/records.h"

struct VideoType {
  const char* entry_text;    // in the entry lines, "1=Ind"
  const char* display_name;  // on status screens and lists, "Ind"
  const char* setup_label;   // on the setup form, "Indian Tape:    "
  const char* limit_name;    // in the returns' days-limit notice, "IND"
};

constexpr int kVideoTypeCount = 10;
// By `rating`, 0 to 9.
extern const VideoType kVideoTypes[kVideoTypeCount];
// The order of the allowed-days fields in the setup record: 1 to 9, then 0.
extern const int kVideoTypeOrder[kVideoTypeCount];
// The two lines that offer the types at an entry.
extern const char* const kVideoTypeEntryLines[2];

inline bool is_video_type(int rating) { return rating >= 0 && rating < kVideoTypeCount; }
// The type's display name, or nullptr for a stored value that is no type.
const char* video_type_name(int rating);

// The days a member may keep a tape of the type, from the setup record; 0 for a value
// that is no type.
int16_t allowed_days(const SETUP_STRUCT& setup, int rating);
void set_allowed_days(SETUP_STRUCT& setup, int rating, int16_t days);

// The category letters a tape may carry, and the lines that offer them when a tape is
// added. Status screens name a category with words of their own.
constexpr char kCategoryLetters[] = "ABCDEFGHX";
bool is_category(int letter);
extern const char* const kCategoryEntryLines[3];
