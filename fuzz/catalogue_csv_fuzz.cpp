// The catalogue's CSV reader on any text: every title it gives passes the title check
// and goes into a catalogue, whose index then lists every title once, in name order.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/records.h"
#include "fuzz/fuzz_files.h"

namespace {

// Writing files costs far more than reading CSV: only a small catalogue is written.
constexpr size_t kMostTitlesWritten = 64;

// Gives the file's whole records, dropping bytes at the end too few for one more. A file that
// cannot be opened gives none, so the caller's counts catch it.
template <typename R>
std::vector<R> records_of(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<R> out(bytes.size() / sizeof(R));
  // The bytes are copied rather than cast, since a char buffer promises no alignment for R.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(R));
  return out;
}

void check_written_catalogue(const std::vector<CatalogueTitle>& titles) {
  std::string error;
  if (!write_catalogue(".", titles, &error)) fuzz_fault("titles the reader gave were not written: " + error);
  const auto tapes = records_of<VIDEO_STRUCT>("tapes.ref");
  const auto stars = records_of<VIDEO2_STRUCT>("star.ref");
  const auto index = records_of<VIDEO_INDEX>("rvideo.ind");
  const auto letters = records_of<ALPHA_STRUCT>("ralpha.ind");
  // The index has one entry more than there are titles, because its first belongs to no title:
  // three titles make four entries.
  if (tapes.size() != titles.size() || stars.size() != titles.size() || index.size() != titles.size() + 1 ||
      letters.size() != 26)
    fuzz_fault("the catalogue's files do not hold one record per title");
  std::vector<bool> listed(titles.size() + 1, false);
  // Positions count from 1, so position 2 is index[1], the first entry of a title.
  for (size_t position = 2; position <= index.size(); ++position) {
    const uint16_t number = index[position - 1].number;
    // The range is tested before listed[number] is read. With as many entries as titles, no number
    // out of range and none repeated, every title is listed.
    if (number == 0 || number > titles.size() || listed[number]) fuzz_fault("the index lists a title twice or none");
    listed[number] = true;
    if (std::strncmp(index[position - 1].name, tapes[number - 1u].name, sizeof tapes[0].name) != 0)
      fuzz_fault("an index entry's name is not its title's");
    // Position 2 is left out because the entry before it belongs to no title.
    if (position > 2 && std::strncmp(index[position - 2].name, index[position - 1].name, 9) > 0)
      fuzz_fault("the index is out of name order");
  }
  for (const ALPHA_STRUCT& letter : letters) {
    const uint16_t position = letter.tapes;
    // Position 0 is accepted as a letter without an entry; any other must lie from 2 to the
    // index's end.
    if (position != 0 && (position < 2 || position > index.size() || index[position - 1].name[0] != letter.alpha))
      fuzz_fault("a letter names an entry of another initial");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enter_fuzz_folder();
  std::istringstream csv(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> problems;
  const std::vector<CatalogueTitle> titles = parse_catalogue_csv(csv, &problems);
  for (const CatalogueTitle& title : titles) {
    const std::string problem = catalogue_title_problem(title);
    if (!problem.empty()) fuzz_fault("the reader gave a title the check refuses: " + problem);
  }
  // rfind with start 0 can match only at the very beginning, so this tests for a prefix.
  for (const std::string& problem : problems)
    if (problem.rfind("line ", 0) != 0) fuzz_fault("a problem that names no line: " + problem);
  // A longer list has still had its titles and problems checked above; only the writing is
  // skipped.
  if (titles.size() <= kMostTitlesWritten) check_written_catalogue(titles);
  return 0;
}
