// The owner's form for the store settings of the setup record.
#pragma once

// Edits the password, the late fee, the most tapes a customer may have out and the
// days a member may keep a tape of each video type, in the " Setup Information "
// window, and saves them together on Y. ESC on any row, or N at the end, leaves the
// record as it was.
void setup_info();
