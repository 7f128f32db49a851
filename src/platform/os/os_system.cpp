// Host system queries and unique temporary files for the operating-system stand-in.
#include "platform/os/os_system.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

const char* const OS_DEFAULT_TEMP_DIR = "/tmp";

int os_system_description(char* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    struct utsname names;
    if (uname(&names) != 0) return -1;
    std::snprintf(buffer, size, "%s %s", names.sysname, names.release);
    return 0;
}

int os_process_id() { return static_cast<int>(getpid()); }

// Free memory at the top of the heap kept before it is given back to the system (bytes), and
// the extra asked for whenever the heap grows. Blocks below the mapping threshold come from the
// heap: the mesher's arenas of half a megabyte are then reused instead of mapped and unmapped
// for every face (fixing the trim threshold also fixes the C library's own threshold at
// 128 kB); larger arrays are still mapped and given back as soon as they are freed.
static const int OS_HEAP_TRIM_THRESHOLD = 64 << 20;
static const int OS_HEAP_TOP_PAD = 16 << 20;
static const int OS_HEAP_MMAP_THRESHOLD = 4 << 20;

int os_keep_heap_memory()
{
    const bool kept = mallopt(M_TRIM_THRESHOLD, OS_HEAP_TRIM_THRESHOLD) == 1 && mallopt(M_TOP_PAD, OS_HEAP_TOP_PAD) == 1 &&
                      mallopt(M_MMAP_THRESHOLD, OS_HEAP_MMAP_THRESHOLD) == 1;
    return kept ? 0 : -1;
}

FILE* os_create_unique_file(const char* folder, const char* prefix, char** path)
{
    if (!path) return nullptr;
    *path = nullptr;
    std::string pattern = std::string(folder ? folder : "") + (prefix ? prefix : "") + "XXXXXX";
    char* name = static_cast<char*>(std::malloc(pattern.size() + 1));
    if (!name) return nullptr;
    std::memcpy(name, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemp(name);
    if (fd < 0) {
        std::free(name);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w");
    if (!stream) {
        close(fd);
        unlink(name);
        std::free(name);
        return nullptr;
    }
    *path = name;
    return stream;
}

int os_registry_query(const char* /*key*/, const char* /*value_name*/, char* buffer, size_t size)
{
    if (buffer && size > 0) buffer[0] = '\0';
    return -1;
}
