// File, path and text utilities.
#include "model/file_utils.h"

#include "platform/os/os_system.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

int get_temp_dir(char* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    const char* folder = OS_DEFAULT_TEMP_DIR;
    for (const char* variable : {"QNC_TEMP_DIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value && std::strlen(value) >= 2) {
            folder = value;
            break;
        }
    }
    size_t n = std::strlen(folder);
    bool add_separator = folder[n - 1] != '/';
    if (n + (add_separator ? 1 : 0) + 1 > size) return -1;
    std::memcpy(buffer, folder, n);
    if (add_separator) buffer[n++] = '/';
    buffer[n] = '\0';
    return 0;
}
