// Renting: one rental transaction at the counter, in the " RENT TAPES " window.
#pragma once

void rent_video();
