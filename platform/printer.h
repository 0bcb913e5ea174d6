// The store's printer, "prn", chosen by ZAM_PRINTER: a CUPS queue (one raw job per
// opening), a device file (a USB or parallel printer) or a plain file (each job
// appended). What the programs write is a DOS text stream: every LF becomes CR LF.
#pragma once

#include <cstdio>

// The parallel port's status byte of a ready printer: selected, not busy, no error.
constexpr int kPrinterReady = 0x90;

// The printer's status byte: kPrinterReady when the backend can print now, any other
// value when it cannot (a CUPS queue missing, stopped or rejecting jobs; a device that
// does not open for writing or reports itself not ready).
int printer_status();

// Opens "prn": a new print job, whose bytes reach the printer when it is closed.
// nullptr when no job can be started (a file or device that cannot be opened for
// writing, a CUPS queue the server does not have).
std::FILE* open_printer();

// Ends the job and sends it to the printer; the handle is closed and forgotten either
// way. 0, or EOF when the job could not be written or sent.
int close_printer(std::FILE*& prn);

// Copies the bytes of the file at `path` into the open job as they are (no LF
// conversion), after what was written to it before. 0, or -1 when the file cannot be
// opened or read to its end (nothing of it is then printed) or `prn` is no open job.
int print_file(std::FILE* prn, const char* path);

// The shared library the CUPS backend loads the first time a queue is needed, by its
// name for the dynamic loader ("libcups.so.2"). A machine without it prints to devices
// and files as ever: a CUPS queue is then out of reach, and there is no default queue.
// Tests name a library that is not there.
void set_cups_library(const char* name);

// Whether a status answered by a printer port (the LPGETSTATUS request) is that of a
// printer that can print: selected, paper present, no error and, where the port
// reports it (`reports_busy`: a parallel port; USB printers do not), not busy.
bool lp_status_ready(int lp_status, bool reports_busy);
