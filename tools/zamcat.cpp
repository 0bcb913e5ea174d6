// zamcat: writes a store's reference catalogue, the known titles offered when a tape
// is added, from a CSV file of titles or from an existing store's tapes.
//
//   zamcat CSVFILE [DIR]
//   zamcat --from-store STOREDIR [DIR]
//   zamcat --help | --version
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/file_ops.h"
#include "platform/command_line.h"

namespace {

constexpr const char* kFromStore = "--from-store";

constexpr ProgramUsage kUsage{
    "zamcat", "CSVFILE [DIR]\n--from-store STOREDIR [DIR]",
    "Writes tapes.ref, star.ref, ralpha.ind and rvideo.ind into DIR (default: here).\n"
    "CSV rows: title,star1,star2,star3,video type 0-9,category A-H or X,fee\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = answer_command_line(argc, argv, kUsage, kFromStore, true)) return *status;
  const bool from_store = argc >= 2 && std::strcmp(argv[1], kFromStore) == 0;
  const int first = from_store ? 2 : 1;
  if (argc < first + 1 || argc > first + 2) return refuse_command_line(kUsage);
  for (int i = first; i < argc; ++i)
    if (std::strcmp(argv[i], kFromStore) == 0) return refuse_command_line(kUsage, "--from-store comes first");
  const std::string source = argv[first];
  const std::string dir = argc == first + 2 ? argv[first + 1] : ".";
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "zamcat: %s is not a folder\n", dir.c_str());
    return 1;
  }

  std::vector<CatalogueTitle> titles;
  std::vector<std::string> problems;
  std::string error;
  if (from_store) {
    if (!read_store_titles(source, &titles, &problems, &error)) {
      std::fprintf(stderr, "zamcat: %s\n", error.c_str());
      return 1;
    }
  } else {
    std::vector<uint8_t> bytes;
    // A file that cannot be read to its end is no shorter list of titles: those read
    // before the failure would replace the whole catalogue.
    if (read_whole_file(source, &bytes, &error) != FileRead::whole) {
      std::fprintf(stderr, "zamcat: %s\n", error.c_str());
      return 1;
    }
    std::istringstream csv(std::string(bytes.begin(), bytes.end()));
    titles = parse_catalogue_csv(csv, &problems);
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "%s: %s\n", source.c_str(), problem.c_str());

  if (titles.empty()) {
    std::fprintf(stderr, "zamcat: no titles to write; the catalogue in %s is unchanged\n", dir.c_str());
    return 1;
  }
  if (!write_catalogue(dir, titles, &error)) {
    std::fprintf(stderr, "zamcat: %s; the catalogue in %s is unchanged\n", error.c_str(), dir.c_str());
    return 1;
  }
  std::printf("zamcat: %zu titles written to %s", titles.size(), dir.c_str());
  if (!problems.empty()) std::printf(" (%zu problems reported above)", problems.size());
  std::printf("\n");
  return 0;
}
