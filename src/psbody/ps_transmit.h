// Reading the kernel's transmit files of external parts.
#pragma once

// Reads the transmit file `path` into the kernel. The form (text or binary) comes from the
// path's extension (".xmt_txt", ".x_t" ... ".xmt_bin", ".x_b", all lower or all upper case),
// which is then cut off in place, or, without one, from which of path.x_t and path.x_b exists.
// The form is set for every read, and the relaxed read of the retry after code 936 is set back
// afterwards. 0 with *part the tag read (a body or an assembly); -1 after the error messages.
int read_parasolid_transmit_file(char* path, int* part);
