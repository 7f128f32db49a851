// The transmit fuzz case: the input is written to a scratch file (memory-backed when there is
// one) with the extension its first line selects, and read into a fresh session.
#include "transmit_cases.h"
#include "transmit_input.h"

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int fuzz_transmit_read_case(const uint8_t* data, size_t size)
{
    std::string base;
    bool binary = false;
    const std::string path = write_transmit_input(data, size, "qn_fuzz_transmit", &base, &binary);
    if (path.empty()) return 0;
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
