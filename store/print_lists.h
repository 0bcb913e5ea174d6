// Printing on "prn": the printer check every printing command makes first, printing
// a text file as the command processor's copy would, and the two lists of the
// business menu, the tapes of one video type and the customers, in name order.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/printer.h"

// What the printer check says when the printer is not ready, and when it still is not
// after the owner has seen to it.
struct PrinterCheck {
  const char* first_message;
  const char* give_up_message;
};
// The list by video type words it its own way; every other printing command (the
// customer list, letters, mailing labels, shelf labels) the same way.
extern const PrinterCheck kTapeListPrinterCheck;
extern const PrinterCheck kPrinterCheck;

// Whether the printer can be printed on: ready at once, or ready again after the
// owner has answered the first message. Otherwise the give-up message has been shown.
bool printer_ready(const PrinterCheck& check);

// "prn" opened for one command: the job is sent however the command leaves. Call
// close() where the result matters; it is 0, or EOF when the job was not printed.
class PrinterJob {
 public:
  explicit PrinterJob(std::FILE*& handle) : handle_(handle) { handle_ = open_printer(); }
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;
  ~PrinterJob() { close_printer(handle_); }

  explicit operator bool() const { return handle_ != nullptr; }
  int close() { return close_printer(handle_); }

 private:
  std::FILE*& handle_;
};

// The printing commands' own "prn" of the tape list and the letters; open only while
// one of them prints. The customer list and the labels open a job of their own.
extern std::FILE* prn_fp;

// Writes `text` to an open "prn"; false when the stream did not take all of it.
bool prn_write(std::FILE* prn, std::string_view text);

// Prints the text file `fname`, unchanged, as "copy fname  prn" would: into the job
// open in `prn_fp` after what was written to it before, else as a job of its own.
// The copy looks for the file where its name says, the working directory when it
// names no folder, without regard to case; its one line of output ("1 file(s)
// copied", "File not found - NAME") goes to column 4, row 2 of the current window.
void printer(const char* fname);

// The list of the tapes of video type `rating` (0 to 9), deleted ones left out, in
// the " Print Menu " window it opens and leaves open for the caller to close.
void print_by_rating(int rating);

// The list of every customer of "cust.index" as the last sort left it, in the window
// the caller opened.
void cprint();
