// Writing a reference catalogue: "tapes.ref", "star.ref", "ralpha.ind" and
// "rvideo.ind", in the formats of the tape, star, letter-table and tape-index files.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct CatalogueTitle {
  std::string name;  // at most 31 characters
  std::string star1, star2, star3;  // at most 15 each
  int rating = 0;       // video type 0-9
  char category = 'A';  // A-H or X
  float fee = 0;
};

// Record numbers are 16-bit and the index needs a head entry besides the titles.
constexpr size_t kMaxCatalogueTitles = 65534;

// Why a title cannot go into the catalogue, or "" when it can: texts as a clerk types
// them (no lower case, no leading blank), a title that is more than blanks.
std::string catalogue_title_problem(const CatalogueTitle& title);

enum class FileRead { whole, missing, failed };

// All of the file at `path`, read in blocks so that a pipe reads as well as a file.
// Only a file that is not there is missing; one that fails to open, or to be read to
// its end, is a failure, never a shorter file. Unless whole, `error` says
// "cannot read PATH: reason".
FileRead read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Writes the four files into folder `dir`, replacing any there. False, with the
// reason in `error`, when a title does not fit or a file cannot be written; then
// every file already there is left as it was.
bool write_catalogue(const std::string& dir, const std::vector<CatalogueTitle>& titles, std::string* error);

// The titles of a CSV text, one per line: title, star1, star2, star3, video type,
// category letter, fee. Fields may be quoted ("" is a quote inside); quoted or not,
// they lose their surrounding blanks. Letters are upper-cased, blank lines are skipped. Each row that cannot be used is left out and
// described in `problems` as "line N: reason".
std::vector<CatalogueTitle> parse_catalogue_csv(std::istream& csv, std::vector<std::string>* problems);

// The titles of the store in folder `store_dir` ("tapes" and "star"): deleted tapes
// left out, one title per distinct name (its lowest-numbered tape). Tapes that cannot
// be used are described in `problems` as "tape N: reason". False, with the reason in
// `error`, when "tapes" cannot be read.
bool read_store_titles(const std::string& store_dir, std::vector<CatalogueTitle>* titles,
                       std::vector<std::string>* problems, std::string* error);
