/*
 * Holds the program's one shared error number, which starts out clear.
 */
#include "common/run_error.h"

uint16_t g_runError = 0;
