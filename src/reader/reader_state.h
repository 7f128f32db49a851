// Run state of the reader that its read steps raise and its program frame reports: the run's
// error status and the count of read warnings.
#pragma once

// The run's error status: 0, a count of recorded errors (1 or more), or the frame's special
// values (-998 command-line failure, -997 failed read).
extern int reader_status;
// Read warnings counted by the read steps (a missing property-set collection, ...).
extern int read_warning_count;
