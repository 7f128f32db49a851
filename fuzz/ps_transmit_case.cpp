// Reads a fuzzed transmit file through the body builder's reader (extension rules, form setting,
// retry) into a fresh kernel session.
#include "ps_transmit_case.h"
#include "transmit_input.h"

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_transmit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// The session is reset on both sides of the read, so no input sees parts left by an earlier one
// and a failure depends on its own bytes alone.
int fuzz_ps_transmit_case(const uint8_t* data, size_t size)
{
    std::string base;
    bool binary = false;
    const std::string path = write_transmit_input(data, size, "qn_fuzz_ps_transmit", &base, &binary);
    if (path.empty()) return 0;
    psk_session_reset();
    // The reader takes a writable char pointer, so the path is copied into a buffer with its own
    // terminator.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int part = 0;
    if (read_parasolid_transmit_file(name.data(), &part) == 0) {
        int cls = 0;
        if (PK_ENTITY_ask_class(part, &cls) == 0 && cls == 5008) {
            int n = 0;
            int* instances = nullptr;
            if (PK_ASSEMBLY_ask_instances(part, &n, &instances) == 0) {
                for (int i = 0; i < n; ++i) {
                    PK_INSTANCE_sf_t description;
                    PK_INSTANCE_ask(instances[i], &description);
                }
                // The kernel allocated this array, so it goes back through the kernel's own free,
                // after the last use of the instance tags.
                PK_MEMORY_free(instances);
            }
        }
    }
    psk_session_reset();
    std::remove(path.c_str());
    return 0;
}
