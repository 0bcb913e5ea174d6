// Deleting a customer, behind the owner's password.
#pragma once

// Marks one customer deleted: the record keeps its place and number with status 2,
// and the history stays. A customer with tapes out is shown with the tapes and left
// alone. Runs in the " Delete a Customer " window, which the customer menu opens and
// closes.
void del_cust();
