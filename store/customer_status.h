// The customer status screen.
#pragma once

// Shows one customer at a time, with the tapes out and the late ones, and lets the
// clerk correct the name, address, phone and count, until ESC. Runs in the
// " Customer Status " window.
void cust_stat();
