// Transmit-file reading: the form from the extension (or from the file that exists), the
// kernel's transmit form set for the read, GETMOD, and one retry with the relaxed read.
#include "psbody/ps_transmit.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "model/message_printers.h"
#include "platform/pskernel/ki_codes.h"
#include "platform/pskernel/ki_routines.h"

namespace {

// Interface parameters of the kernel: the transmit form (1 text, 2 binary) and the strict read
// that refuses files of a newer minor version (code 936) until it is set to 0.
const int TRANSMIT_FORM_PARAMETER = 6;
const int STRICT_READ_PARAMETER = 8;
const int TRANSMIT_FORM_TEXT = 1;
const int TRANSMIT_FORM_BINARY = 2;

bool transmit_file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// 1 binary, 0 text, -1 no known extension (path unchanged); with a match the path is cut at
// its last ".".
int take_transmit_extension(char* path)
{
    char* dot = std::strrchr(path, '.');
    if (!dot) return -1;
    static const char* const text_forms[] = {".xmt_txt", ".XMT_TXT", ".x_t", ".X_T"};
    static const char* const binary_forms[] = {".xmt_bin", ".XMT_BIN", ".x_b", ".X_B"};
    int form = -1;
    for (const char* e : text_forms)
        if (form < 0 && std::strstr(dot, e)) form = 0;
    for (const char* e : binary_forms)
        if (form < 0 && std::strstr(dot, e)) form = 1;
    if (form >= 0) *dot = '\0';
    return form;
}

int call_getmod(const char* path, int* part)
{
    const int length = static_cast<int>(std::strlen(path));
    int ifail = 0;
    GETMOD(&length, path, part, &ifail);
    return ifail;
}

}  // namespace

int read_parasolid_transmit_file(char* path, int* part)
{
    *part = 0;
    if (!path) return -1;
    int binary = take_transmit_extension(path);
    if (binary < 0) {
        const std::string base(path);
        binary = !transmit_file_exists(base + ".x_t") && transmit_file_exists(base + ".x_b") ? 1 : 0;
    }
    // The form is set for every read: a binary read earlier in the run must not leave the
    // kernel reading a later text file as binary.
    const int form = binary ? TRANSMIT_FORM_BINARY : TRANSMIT_FORM_TEXT;
    const double form_real = form;
    int ifail = 0;
    SEINTP(&TRANSMIT_FORM_PARAMETER, &form, &form_real, &ifail);
    if (ifail != 0 && binary) print_error_msg("Error %d in attempt to access xmt_bin file\n", ifail);

    ifail = call_getmod(path, part);
    if (ifail == PSK_FILE_NEWER) {
        int strict = 1;
        double strict_real = 1.0;
        int asked = 0;
        OUINTP(&STRICT_READ_PARAMETER, &strict, &strict_real, &asked);
        const int relaxed = 0;
        const double relaxed_real = 0.0;
        SEINTP(&STRICT_READ_PARAMETER, &relaxed, &relaxed_real, &ifail);
        if (ifail == 0) {
            ifail = call_getmod(path, part);
            // The relaxed read serves this file only.
            int restored = 0;
            if (asked == 0) SEINTP(&STRICT_READ_PARAMETER, &strict, &strict_real, &restored);
        }
    }
    if (ifail == 0) return 0;
    *part = 0;
    print_error_msg("Error %d in read of Parasolid file %s.%s\n", ifail, path, binary ? "x_b" : "x_t");
    if (ifail == PSK_FILE_NOT_FOUND) print_error_msg("File name specified not found\n");
    if (ifail == PSK_FILE_SCHEMA) print_error_msg("Schema access error\n");
    if (ifail == PSK_FILE_CORRUPT) print_error_msg("Corrupt file\n");
    return -1;
}
