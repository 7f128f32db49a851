// The transmit fuzz case: the input is written to a scratch file (memory-backed when there is
// one) with the extension its first line selects, and read into a fresh session.
#include "transmit_cases.h"

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int fuzz_transmit_read_case(const uint8_t* data, size_t size)
{
    const std::string base = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qn_fuzz_transmit_" +
                             std::to_string(getpid());
    const std::string first(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    const bool binary = first.find("BINARY") != std::string::npos;
    const std::string path = base + (binary ? ".x_b" : ".x_t");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    psk_session_reset();
    int code = 6, form = binary ? 2 : 1, ifail = 0;
    double real_form = form;
    SEINTP(&code, &form, &real_form, &ifail);
    int part = 0, length = static_cast<int>(base.size());
    GETMOD(&length, base.c_str(), &part, &ifail);
    psk_session_reset();
    std::remove(path.c_str());
    return 0;
}
