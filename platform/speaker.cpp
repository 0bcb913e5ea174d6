/*
 * Forwards tones and silence to the current backend, keeping no state.
 */
#include "platform/speaker.h"

#include "platform/backend.h"

void sound(int hz) { backend().tone(hz); }
void nosound() { backend().silence(); }
