// The PC speaker: a tone of a frequency until nosound.
#pragma once

void sound(int hz);
void nosound();
