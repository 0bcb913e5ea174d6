// The repair program's work on "rental": the rebuild of every customer's chain from
// the tapes that are out, and the compaction of the file.
//
// Both work on whole files held in memory and replace a data file only whole: its new
// contents go to a scratch file ("TEMPV", "TEMPS") that the command processor's copy
// puts over it, so that a stop at any moment leaves each file old or new. The
// customers' links are replaced only after the rental file they name is in place.
#pragma once

// The rental rebuild of FIX EVERYTHING: clears "rental", resets every customer's
// count and link, files every tape that is out under its customer (a tape out to no
// customer goes back in store) and counts each customer's tapes again. Asks its own
// questions. A rental file too small for the chains grows by the records they need.
void fix_all();
// FIX RENTAL FILE: copies every customer's chain into consecutive records of a new
// "rental" and renumbers the customers' links; asks nothing. A chain that leads back
// to one of its own records is cut there and reported.
void edit_rental();
