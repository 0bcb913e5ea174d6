/*
 * Turns lists of titles into the four binary catalogue files, and gathers such lists from CSV text
 * or from a store's own tape and star files. Both readers pass each title through the same check,
 * keep the good ones and describe the rest, so one bad row does not stop the reading. The writer
 * checks every title again, builds all four files in memory, writes them under temporary names and
 * only then renames them. A title's place in the list, counted from 1, is its record number and
 * ties the tape, star and index entries together.
 */
#include "common/catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/records.h"

namespace {

// One byte of each record array is held back, which gives the limits of 31 characters for a title
// and 15 for a star.
constexpr size_t kTitleChars = sizeof(VIDEO_STRUCT::name) - 1;
constexpr size_t kStarChars = sizeof(VIDEO2_STRUCT::star1) - 1;
constexpr float kFeeLimit = 1000.0f;
constexpr const char* kCategories = "ABCDEFGHX";

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// What is wrong with one text field, or "". A clerk's entry never begins with a blank.
std::string text_problem(const std::string& text, const char* what, size_t max_chars) {
  if (text.size() > max_chars)
    return std::string(what) + " longer than " + std::to_string(max_chars) + " characters";
  // Only a space is looked for here; a leading tab is refused below as a control character.
  if (!text.empty() && text[0] == ' ') return std::string(what) + " begins with a blank";
  for (char c : text) {
    // Bytes above 127, as in UTF-8 accents, are refused whether char is signed or not: they are
    // either negative or greater than 126.
    if (c < 32 || c > 126) return std::string(what) + " holds a character that cannot be typed";
    if (c >= 'a' && c <= 'z') return std::string(what) + " holds lower-case letters";
  }
  return "";
}

void add_problem(std::string* all, const std::string& problem) {
  if (problem.empty()) return;
  if (!all->empty()) *all += "; ";
  *all += problem;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are for the title
// check to judge.
void upper_case(std::string* text) {
  for (char& c : *text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
}

// Splits one CSV line into fields, each without its surrounding blanks, quoted or
// not. False when a quote is left open or text follows a closing quote.
bool split_csv_line(const std::string& line, std::vector<std::string>* fields) {
  fields->clear();
  size_t i = 0;
  // Each pass reads one field and stops at its comma or at the end of the line. A comma at the
  // very end still opens one more, empty field: "A," gives "A" and "".
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          // A doubled quote stands for one quote inside the field; a single one closes it.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      field = trimmed(field);
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') return false;
    } else {
      // A quote that is not the first character of a field is ordinary text, so only the next
      // comma ends the field.
      size_t comma = line.find(',', i);
      size_t end = comma == std::string::npos ? line.size() : comma;
      field = trimmed(line.substr(i, end - i));
      i = end;
    }
    fields->push_back(field);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

// The fee as typed: digits with at most one decimal point, nothing else.
bool parse_fee(const std::string& text, float* fee) {
  int digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  // "5." and ".5" pass, while "." has no digit and "1.2.3" has too many points. A sign or an
  // exponent has already been refused in the loop.
  if (digits == 0 || points > 1) return false;
  *fee = std::strtof(text.c_str(), nullptr);
  // The limit is tested after rounding to float, so "999.99999" becomes 1000 and is refused.
  return *fee < kFeeLimit;
}

// The title of one CSV row, or the reason it cannot be one. A field that does not
// parse is given a value the title check refuses, so that each problem is told once.
bool title_of_row(std::vector<std::string> fields, CatalogueTitle* title, std::string* problem) {
  if (fields.size() != 7) {
    *problem = "7 fields expected, found " + std::to_string(fields.size());
    return false;
  }
  // The fields came in by value, so the caller's list keeps its own letters.
  for (std::string& field : fields) upper_case(&field);
  title->name = fields[0];
  title->star1 = fields[1];
  title->star2 = fields[2];
  title->star3 = fields[3];
  const std::string& type = fields[4];
  // "12" is two characters and so becomes -1, which the title check reports as a bad video type.
  title->rating = type.size() == 1 && type[0] >= '0' && type[0] <= '9' ? type[0] - '0' : -1;
  const std::string& category = fields[5];
  title->category = category.size() == 1 ? category[0] : '\0';
  if (!parse_fee(fields[6], &title->fee)) title->fee = -1;
  *problem = catalogue_title_problem(*title);
  return problem->empty();
}

template <typename T>
void append_record(std::vector<uint8_t>* bytes, const T& record) {
  // The record goes out as it lies in memory, so the layout of the struct is the layout of the
  // file.
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  bytes->insert(bytes->end(), p, p + sizeof record);
}

struct CatalogueFile {
  const char* name;
  std::vector<uint8_t> bytes;
};

// The four files' contents. The index is built exactly as the store builds its tape
// index: the same keys, order, entries and letter positions.
std::vector<CatalogueFile> catalogue_files(const std::vector<CatalogueTitle>& titles) {
  CatalogueFile tapes{"tapes.ref", {}}, stars{"star.ref", {}}, alpha{"ralpha.ind", {}}, index{"rvideo.ind", {}};
  std::vector<VIDEO_STRUCT> records;
  // Slot 0 stays zeroed as the head entry of the index; the title with record number n goes into
  // slot n.
  std::vector<CUST_BUFF> sorted(titles.size() + 1);
  for (size_t i = 0; i < titles.size(); ++i) {
    const CatalogueTitle& t = titles[i];
    // The limit checked in write_catalogue keeps this within 16 bits: 65534 titles give numbers up
    // to 65534 and, with the head, index positions up to 65535.
    auto number = static_cast<uint16_t>(i + 1);
    VIDEO_STRUCT tape{};
    copy_field(tape.name, t.name.c_str());
    tape.category = static_cast<uint8_t>(t.category);
    tape.status = kInStore;
    tape.number = number;
    tape.rating = static_cast<uint8_t>(t.rating);
    tape.fee = t.fee;
    append_record(&tapes.bytes, tape);
    records.push_back(tape);

    VIDEO2_STRUCT star{};
    star.number = number;
    copy_field(star.star1, t.star1.c_str());
    copy_field(star.star2, t.star2.c_str());
    copy_field(star.star3, t.star3.c_str());
    append_record(&stars.bytes, star);

    sorted[number] = sort_entry(tape.name, sizeof tape.name, number);
  }
  // The head must still be in slot 0 after the sort: the loop below gives position 1 an empty name
  // and, for every later position, subtracts 1 from the record number to find the name.
  sort_entries(sorted.data(), sorted.size());

  ALPHA_STRUCT letters[26];
  // A letter that no title opens keeps its zero position.
  for (int k = 0; k < 26; ++k) letters[k] = ALPHA_STRUCT{static_cast<char>('A' + k), 0, 0, 0};
  // Carried from entry to entry, so the entries must be visited in sorted order.
  int current_letter = kBeforeFirstLetter;
  for (size_t position = 1; position <= sorted.size(); ++position) {
    const char* name = "";
    if (position >= 2) name = records[sorted[position - 1].number - 1u].name;
    VIDEO_INDEX entry = index_entry(sorted.data(), sorted.size(), position, name, sizeof(VIDEO_STRUCT::name));
    append_record(&index.bytes, entry);
    if (uint32_t letter = letter_opened_by(entry, &current_letter); letter != 0)
      letters[letter - 1].tapes = static_cast<uint16_t>(position);
  }
  // The letter table can be written only now, when the pass over the index has filled in the
  // positions.
  for (const ALPHA_STRUCT& letter : letters) append_record(&alpha.bytes, letter);
  return {std::move(tapes), std::move(stars), std::move(alpha), std::move(index)};
}

std::string system_error(const std::filesystem::path& path) {
  // A step can fail without setting errno, as an injected fault does; EIO then stands in so that
  // the message still gives a reason.
  return "cannot write " + path.string() + ": " + std::strerror(errno != 0 ? errno : EIO);
}

// Writes `bytes` to `path` and makes them durable.
bool write_whole_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  errno = 0;
  std::FILE* fp = file_open(path.c_str(), "wb");
  if (fp == nullptr) {
    *error = system_error(path);
    return false;
  }
  // A catalogue without titles has empty tape and star files, for which there is nothing to write.
  bool ok = bytes.empty() || file_write(bytes.data(), bytes.size(), fp) == bytes.size();
  ok = ok && file_sync(fp) == 0;
  // The message is made before the close, which could change errno. The file is closed in either
  // case, and a failing close is reported only when nothing failed earlier.
  if (!ok) *error = system_error(path);
  if (file_close(fp) != 0 && ok) {
    *error = system_error(path);
    ok = false;
  }
  return ok;
}

}  // namespace

FileRead read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  constexpr size_t kBlock = 64 * 1024;
  bytes->clear();
  errno = 0;
  ScopedFile file(path.c_str(), "rb");
  FileRead result = !file ? (errno == ENOENT ? FileRead::missing : FileRead::failed) : FileRead::whole;
  // Grows the buffer by a block, reads, then cuts it back to what arrived. A file of 100000 bytes
  // takes a full read of 65536 and a short one of 34464; a file of exactly one block needs a
  // second read, of 0 bytes, to reach its end.
  while (result == FileRead::whole) {
    const size_t had = bytes->size();
    bytes->resize(had + kBlock);
    errno = 0;
    const size_t got = file_read(bytes->data() + had, kBlock, file.get());
    bytes->resize(had + got);
    // A short read is the end only when the stream reached it; else it failed.
    if (got < kBlock) {
      if (std::feof(file.get()) == 0) result = FileRead::failed;
      break;
    }
  }
  if (result != FileRead::whole) *error = "cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
  return result;
}

// Gathers the problems of all fields into one text, so that a row can be put right in one go.
std::string catalogue_title_problem(const CatalogueTitle& title) {
  std::string all;
  if (trimmed(title.name).empty())
    add_problem(&all, "empty title");
  else
    add_problem(&all, text_problem(title.name, "title", kTitleChars));
  add_problem(&all, text_problem(title.star1, "star 1", kStarChars));
  add_problem(&all, text_problem(title.star2, "star 2", kStarChars));
  add_problem(&all, text_problem(title.star3, "star 3", kStarChars));
  if (title.rating < 0 || title.rating > 9) add_problem(&all, "video type must be one digit 0 to 9");
  // The zero byte needs its own test because strchr also finds the end of the string.
  if (title.category == 0 || std::strchr(kCategories, title.category) == nullptr)
    add_problem(&all, "category must be one of A to H or X");
  // Written as a negated range so that a NaN, which a fee read from a tape record could be, is
  // refused too.
  if (!(title.fee >= 0 && title.fee < kFeeLimit)) add_problem(&all, "fee must be a number from 0 to 999.99");
  return all;
}

bool write_catalogue(const std::string& dir, const std::vector<CatalogueTitle>& titles, std::string* error) {
  if (titles.size() > kMaxCatalogueTitles) {
    *error = std::to_string(titles.size()) + " titles: a catalogue holds at most " +
             std::to_string(kMaxCatalogueTitles);
    return false;
  }
  // All titles are checked before the first file is touched; the first bad one ends the call.
  for (size_t i = 0; i < titles.size(); ++i) {
    std::string problem = catalogue_title_problem(titles[i]);
    if (!problem.empty()) {
      *error = "title " + std::to_string(i + 1) + " (" + titles[i].name + "): " + problem;
      return false;
    }
  }

  // Each file is written beside its target and renamed over it only when all four
  // are complete, so a failure leaves the previous catalogue as it was.
  const std::filesystem::path folder(dir);
  std::vector<CatalogueFile> files = catalogue_files(titles);
  std::vector<std::filesystem::path> written;
  bool ok = true;
  for (const CatalogueFile& f : files) {
    // Lying in the same folder, the temporary file can be renamed over its target without copying
    // between file systems.
    std::filesystem::path temporary = folder / (std::string(f.name) + ".new");
    // Noted before the write, so that a half-written file is removed as well.
    written.push_back(temporary);
    if (!write_whole_file(temporary, f.bytes, error)) {
      ok = false;
      break;
    }
  }
  for (size_t i = 0; ok && i < files.size(); ++i) {
    std::error_code failure;
    std::filesystem::rename(written[i], folder / files[i].name, failure);
    if (failure) {
      *error = "cannot replace " + (folder / files[i].name).string() + ": " + failure.message();
      ok = false;
    }
  }
  if (!ok) {
    // A failed removal is ignored, and `error` keeps the reason of the first failure.
    std::error_code ignored;
    for (const auto& temporary : written) std::filesystem::remove(temporary, ignored);
  }
  return ok;
}

std::vector<CatalogueTitle> parse_catalogue_csv(std::istream& csv, std::vector<std::string>* problems) {
  std::vector<CatalogueTitle> titles;
  std::string line;
  std::vector<std::string> fields;
  // The count includes blank and refused lines, so the number in a problem matches the line in an
  // editor.
  for (int line_number = 1; std::getline(csv, line); ++line_number) {
    // Left in place, the mark would become part of the first title and get it refused.
    if (line_number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 byte order mark
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimmed(line).empty()) continue;
    std::string problem;
    CatalogueTitle title;
    // A quoted field cannot run on to the next line: its quote counts as left open here.
    if (!split_csv_line(line, &fields))
      problem = "badly quoted field";
    else
      title_of_row(fields, &title, &problem);
    if (problem.empty())
      titles.push_back(title);
    else
      problems->push_back("line " + std::to_string(line_number) + ": " + problem);
  }
  return titles;
}

bool read_store_titles(const std::string& store_dir, std::vector<CatalogueTitle>* titles,
                       std::vector<std::string>* problems, std::string* error) {
  const std::filesystem::path folder(store_dir);
  std::vector<uint8_t> tape_bytes, star_bytes;
  // A missing tape file is a failure too, unlike a missing star file below.
  if (read_whole_file((folder / "tapes").string(), &tape_bytes, error) != FileRead::whole) return false;
  // Without a star file the titles go without stars; one that cannot be read would
  // take them away from every title.
  if (read_whole_file((folder / "star").string(), &star_bytes, error) == FileRead::failed) return false;
  // A missing star file has left its message in `error`, though the call goes on.
  error->clear();
  // The division drops an incomplete record at the end of the file.
  const size_t tape_count = tape_bytes.size() / sizeof(VIDEO_STRUCT);
  const size_t star_count = star_bytes.size() / sizeof(VIDEO2_STRUCT);
  std::set<std::string> seen;
  for (size_t i = 0; i < tape_count; ++i) {
    VIDEO_STRUCT tape;
    std::memcpy(&tape, tape_bytes.data() + i * sizeof tape, sizeof tape);
    if (tape.status == kDeleted) continue;
    const std::string where = "tape " + std::to_string(i + 1) + ": ";
    CatalogueTitle title;
    title.name = field_text(tape.name);
    // Only names of accepted tapes are in the set, so when tape 3 is refused, tape 7 of the same
    // name can still supply the title.
    if (seen.count(title.name) != 0) continue;
    title.rating = tape.rating;
    title.category = static_cast<char>(tape.category);
    title.fee = tape.fee;
    // Star records are matched to tapes by their place in the file, not by the number they hold.
    if (i < star_count) {
      VIDEO2_STRUCT star;
      std::memcpy(&star, star_bytes.data() + i * sizeof star, sizeof star);
      title.star1 = field_text(star.star1);
      title.star2 = field_text(star.star2);
      title.star3 = field_text(star.star3);
    } else {
      problems->push_back(where + "no star record, stars left empty");
    }
    // Names are not upper-cased here as CSV fields are, so a tape with lower-case letters is
    // reported and left out.
    std::string problem = catalogue_title_problem(title);
    if (!problem.empty()) {
      problems->push_back(where + problem);
      continue;
    }
    seen.insert(title.name);
    titles->push_back(title);
  }
  return true;
}
