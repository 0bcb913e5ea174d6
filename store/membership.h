// Switching one customer between member and non-member.
#pragma once

// Asks for an active customer's number in the " Change Membership " window, shows
// whether the customer is a member, and on Y makes a member a non-member and a
// non-member a member.
void membership();
