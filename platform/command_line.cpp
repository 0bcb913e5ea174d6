/*
 * Settles a command line before the program starts work. answer_command_line goes through the
 * arguments in three passes, for help, for the version and for refusals, and hands back an exit
 * status or nothing. Usage text goes to standard output when asked for and to standard error when
 * an argument is refused.
 */
#include "platform/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifndef ZAM_VERSION
#error "ZAM_VERSION is set by the build from the project's version"
#endif

namespace {

void print_usage(const ProgramUsage& usage, std::FILE* out) {
  const char* prefix = "usage: ";
  std::string_view forms = usage.forms;
  // Prints before testing for the end, so empty `forms` still gives one line with the bare name.
  // "A\nB" gives two, the second indented to line up under the first.
  for (;;) {
    const size_t end = forms.find('\n');
    const std::string_view form = forms.substr(0, end);
    std::fprintf(out, "%s%s%s%.*s\n", prefix, usage.name, form.empty() ? "" : " ", static_cast<int>(form.size()),
                 form.data());
    prefix = "       ";
    if (end == std::string_view::npos) break;
    forms.remove_prefix(end + 1);
  }
  std::fprintf(out, "%s%s --help | --version\n%s", prefix, usage.name, usage.description);
}

// What --help and --version print is the whole answer: one that could not be
// written (a full disk, a closed pipe) is a failure, not a success.
int finish_standard_output(const ProgramUsage& usage) {
  // Output is buffered, so a failed write may show only at the flush.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", usage.name, std::strerror(errno));
  return 1;
}

// A lone "-" counts as an operand.
bool is_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramUsage& usage,
                                       const char* own_option, bool takes_operands) {
  // A pass of its own lets --help win even after an unknown option or --version.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      print_usage(usage, stdout);
      return finish_standard_output(usage);
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%s %s\n", usage.name, ZAM_VERSION);
      return finish_standard_output(usage);
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (is_option(arg) && !(own_option != nullptr && arg == own_option))
      return refuse_command_line(usage, ("unknown option: " + std::string(arg)).c_str());
    if (!is_option(arg) && !takes_operands)
      return refuse_command_line(usage, ("unexpected argument: " + std::string(arg)).c_str());
  }
  return std::nullopt;
}

int refuse_command_line(const ProgramUsage& usage, const char* complaint) {
  if (complaint != nullptr) std::fprintf(stderr, "%s: %s\n", usage.name, complaint);
  print_usage(usage, stderr);
  return kExitBadUsage;
}
