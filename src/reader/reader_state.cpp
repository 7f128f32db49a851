// Definitions of the reader's run state (reader_state.h).
#include "reader/reader_state.h"

int reader_status = 0;
int read_warning_count = 0;
