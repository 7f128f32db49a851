// Splitting a file path into its directory, base name and extension, in place. Used by
// the GCO file code, the driver and the JT export for output, part and file names.
#pragma once

// Cuts `path` in place: `*directory` gets the text before the last "/" or "\" (null when
// there is none), `*base_name` the name after it, `*extension` the text after the last
// "." of the name (null when there is none; that "." is cut). Any output may be null.
// Returns 0, or -1 for a null or empty path (then `*base_name` is the path itself).
int split_file_path(char* path, char** directory, char** base_name, char** extension);
