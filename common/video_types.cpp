/*
 * Ties the digit stored as a tape's rating to its texts and to its allowed-days field in the setup
 * record. The digit is the table index, while the two switches name the record's fields one by
 * one, so a change of types has to be made in the table, the order list, the entry lines and both
 * switches together.
 */
#include "common/video_types.h"

#include <cstring>

// Row position is the rating itself; moving a row would rename tapes already stored.
const VideoType kVideoTypes[kVideoTypeCount] = {
    {"0=Songs", "Songs", "Songs Tape:     ", "SONGS"},
    {"1=Ind", "Ind", "Indian Tape:    ", "IND"},
    {"2=Pak", "Pak", "Pakistani Tape: ", "PAK"},
    {"3=Drama", "Drama", "Drama Tape:     ", "DRAMA"},
    {"4=Bgl", "Bungl", "Bengali Tape:   ", "BUNGL"},
    {"5=Guj", "Gujrt", "Gujrati Tape:   ", "GUJRT"},
    {"6=Tam", "Tamil", "Tamil Tape:     ", "TAMIL"},
    {"7=Others", "Others", "Others Tape:    ", "NO_RATING"},
    {"8=Mal", "Mal", "Mal Tape:       ", "MAL"},
    {"9=Kan", "Kan", "Kan Tape:       ", "KAN"},
};

// Holds ratings by position: the first is 1 (Ind), the last 0 (Songs).
const int kVideoTypeOrder[kVideoTypeCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};

const char* const kVideoTypeEntryLines[2] = {"1=Ind 2=Pak 3=Drama  4=Bgl 5=Guj",
                                             "6=Tam 7=Others 8=Mal 9=Kan 0=Songs"};

// Callers must test for nullptr before printing.
const char* video_type_name(int rating) { return is_video_type(rating) ? kVideoTypes[rating].display_name : nullptr; }

int16_t allowed_days(const SETUP_STRUCT& s, int rating) {
  switch (rating) {
    case 0: return s.songs_late;
    case 1: return s.ind_late;
    case 2: return s.pak_late;
    case 3: return s.drama_late;
    case 4: return s.bungl_late;
    case 5: return s.gujrt_late;
    case 6: return s.tamil_late;
    case 7: return s.norat_late;
    case 8: return s.mal_late;
    case 9: return s.kan_late;
    default: return 0;
  }
}

// Mirrors allowed_days case by case; a rating outside 0 to 9 changes nothing.
void set_allowed_days(SETUP_STRUCT& s, int rating, int16_t days) {
  switch (rating) {
    case 0: s.songs_late = days; break;
    case 1: s.ind_late = days; break;
    case 2: s.pak_late = days; break;
    case 3: s.drama_late = days; break;
    case 4: s.bungl_late = days; break;
    case 5: s.gujrt_late = days; break;
    case 6: s.tamil_late = days; break;
    case 7: s.norat_late = days; break;
    case 8: s.mal_late = days; break;
    case 9: s.kan_late = days; break;
    default: break;
  }
}

// strchr also finds the string's closing NUL, so 0 is ruled out first. Only capitals match: 'A'
// passes, 'a' does not.
bool is_category(int letter) { return letter != 0 && std::strchr(kCategoryLetters, letter) != nullptr; }

// Written out by hand, so its letters must be kept in step with kCategoryLetters.
const char* const kCategoryEntryLines[3] = {"(A) Action   (B) Family     (C) Comedy",
                                            "(D) Suspense (E) Romantic   (F) Social",
                                            "(G) Classics (H) Horror     (X) Offbeat"};
