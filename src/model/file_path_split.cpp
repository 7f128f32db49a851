// Path splitting, done in place on the caller's text.
#include "model/file_path_split.h"

#include <cstring>

int split_file_path(char* path, char** directory, char** base_name, char** extension)
{
    if (directory) *directory = nullptr;
    if (extension) *extension = nullptr;
    if (base_name) *base_name = path;
    if (!path || !path[0]) return -1;
    int dot_seen = 0;
    for (char* p = path + std::strlen(path) - 1; ; p--) {
        if (*p == '/' || *p == '\\') {
            *p = '\0';
            if (base_name) *base_name = p + 1;
            if (directory) *directory = path;
            break;
        }
        // Only the last dot before any separator starts the extension.
        if (*p == '.' && !dot_seen) {
            dot_seen = 1;
            *p = '\0';
            if (extension) *extension = p + 1;
        }
        if (p == path) break;
    }
    return 0;
}
