// Program modules for the operating-system stand-in: shared objects opened by full path from
// the running program's folder with dlopen, so that neither the library search path nor the
// current folder can put another file in their place.
#include "platform/os/os_system.h"

#include <cstring>
#include <dlfcn.h>
#include <string>

void* os_open_program_module(const char* file_name, char** error)
{
    *error = nullptr;
    if (!file_name || !*file_name || std::strchr(file_name, '/')) {
        *error = strdup("not a plain module file name");
        return nullptr;
    }
    char folder[4096];
    if (os_program_folder(folder, sizeof folder) != 0) {
        *error = strdup("the program's folder is unknown");
        return nullptr;
    }
    const std::string path = std::string(folder) + "/" + file_name;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        *error = strdup(reason ? reason : (path + ": cannot be opened").c_str());
    }
    return module;
}

void* os_module_function(void* module, const char* symbol)
{
    if (!module || !symbol) return nullptr;
    return dlsym(module, symbol);
}
