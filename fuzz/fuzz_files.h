// What the fuzz targets share: a working folder of their own, the fuzzer's bytes cut
// into data files there, and a console that answers every key read with ESC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A folder in memory (or under the temporary folder) made the working directory for
// the whole process, removed at its end. libFuzzer's folders must therefore be named
// by absolute paths, as run_fuzz.sh names them.
void enter_fuzz_folder();

// Writes the files `names` into the working directory from `data`: for each in turn a
// little-endian 16-bit length, then that many bytes (fewer when the data runs out).
// A file the data does not reach is written empty. Any other file is removed.
void write_files_from(const uint8_t* data, size_t size, const std::vector<std::string>& names);

// A headless console whose every key read is ESC, for the messages the record layer
// shows on damage (a positioning before the start of a file); installed once.
void use_escape_console();

// Stops the run as a fault, with what was found.
[[noreturn]] void fuzz_fault(const std::string& what);
