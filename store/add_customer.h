// Entering new customers at the counter, one after another, until ESC.
#pragma once

// Runs inside the " Add Customers " window, which the customer menu opens and closes.
void add_cust();
