// File, path and text utilities shared by the driver and the export code: string tests
// and edits, splitting texts into string lists, file and folder tests and operations, the
// temporary folders, the part search path, the location of referenced external files, and
// conversions between UTF-8 and 16-bit character codes.
#pragma once

#include <cstddef>

// Temporary folder for short-lived files: the first of QNC_TEMP_DIR, TEMP, TMP holding at
// least 2 characters, else /tmp, with a "/" appended unless it ends with one. 0 on
// success; -1 (with an empty buffer) when the folder does not fit in `size` bytes.
int get_temp_dir(char* buffer, size_t size);
