/*
 * Holds the details in which the two programs differ and the pointer through which shared code,
 * such as fetal_err and next_cust_num, reads the set in force.
 */
#include "common/program_variant.h"

const ProgramVariant store_variant{
    .prompt_column = 3,
    .shadow_char = 177,
    .put_window1_black_on_white = false,
    .warning_message_window = false,
    .beep_low_hz = 350,
    .beep_high_hz = 449,
    .beep_hold_ms = 50,
    .backspace_by_cursor_sequence = false,
    .fatal_message = "Fetal error detected, <ESC> and Run (Fix Database)",
    .numbers_by_file_name = false,
};

const ProgramVariant repair_variant{
    .prompt_column = 1,
    .shadow_char = 178,
    .put_window1_black_on_white = true,
    .warning_message_window = true,
    .beep_low_hz = 50,
    .beep_high_hz = 149,
    .beep_hold_ms = 100,
    .backspace_by_cursor_sequence = true,
    .fatal_message = "Fetal error detected, Consult MERIDOC,<ESC> to go back",
    .numbers_by_file_name = true,
};

// Initialised with a constant address, so it is already valid while other files' static
// initialisers run.
const ProgramVariant* program = &store_variant;
