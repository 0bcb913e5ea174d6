// Deleting a videotape, behind the owner's password.
#pragma once

// Marks one tape deleted: its record keeps its place and number with status "4". A
// tape out with a customer is shown and left alone. Runs in the " Delete A Videotape "
// window, which the video menu opens and closes.
void del_video();
