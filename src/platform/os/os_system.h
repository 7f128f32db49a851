// Operating-system stand-in: what the translator asks of the host system (its name and
// release, the process id, unique temporary files, the fixed temporary folder and the
// registry, which has no keys on this platform).
#pragma once

#include <cstddef>
#include <cstdio>

// The folder used when no temporary-folder variable is set.
extern const char* const OS_DEFAULT_TEMP_DIR;   // "/tmp"

// Writes "<system name> <release>" of the running system (uname) into `buffer`.
// 0 on success; -1 (with an empty buffer) when the query fails or `size` is 0.
int os_system_description(char* buffer, size_t size);

// The id of the running process.
int os_process_id();

// Creates a new file with a unique name "<folder><prefix>XXXXXX" (the folder must end
// with a separator, or be empty for the current directory) and opens it for writing.
// On success returns the stream and stores the new path (malloc'd, the caller frees) in
// `*path`; on failure returns null and leaves `*path` null.
FILE* os_create_unique_file(const char* folder, const char* prefix, char** path);

// Registry look-up of `value_name` under `key`. The registry has no keys here: the
// result is always -1 (not found) and `buffer` is left empty, so callers fall back to
// their environment variables.
int os_registry_query(const char* key, const char* value_name, char* buffer, size_t size);
