// Returning: one return transaction at the counter, in the " RETURN TAPES " window.
#pragma once

int return_video();
