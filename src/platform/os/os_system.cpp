// Host system queries and unique temporary files for the operating-system stand-in.
#include "platform/os/os_system.h"

#include <cstdlib>
#include <malloc.h>
#include <cstring>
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

namespace {

// Free memory at the top of the heap that the allocator keeps rather than returning it.
const int OS_ALLOCATOR_TRIM_BYTES = 256 << 20;
// Extra room taken from the system whenever the heap grows.
const int OS_ALLOCATOR_TOP_PAD_BYTES = 64 << 20;
// Blocks from this size on are mapped on their own (and returned when freed).
const int OS_ALLOCATOR_MMAP_BYTES = 32 << 20;

}  // namespace

void os_keep_freed_memory()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, OS_ALLOCATOR_TRIM_BYTES);
    mallopt(M_TOP_PAD, OS_ALLOCATOR_TOP_PAD_BYTES);
    mallopt(M_MMAP_THRESHOLD, OS_ALLOCATOR_MMAP_BYTES);
#endif
}

int os_registry_query(const char* /*key*/, const char* /*value_name*/, char* buffer, size_t size)
{
    if (buffer && size > 0) buffer[0] = '\0';
    return -1;
}
