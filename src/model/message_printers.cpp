// Minimal printers: format to the progress file when it is open, flush, return 1.
#include "model/message_printers.h"

#include <cstdarg>

FILE* progress_stream = nullptr;

static int write_progress(const char* format, va_list args)
{
    if (!format || !progress_stream) return 1;
    std::vfprintf(progress_stream, format, args);
    std::fflush(progress_stream);
    return 1;
}

#define QN_DEFINE_PRINTER(name)                 \
    int name(const char* format, ...)           \
    {                                           \
        va_list args;                           \
        va_start(args, format);                 \
        int on = write_progress(format, args);  \
        va_end(args);                           \
        return on;                              \
    }

QN_DEFINE_PRINTER(print_error_msg)
QN_DEFINE_PRINTER(print_warn_msg)
QN_DEFINE_PRINTER(print_info_msg)
QN_DEFINE_PRINTER(print_debug_msg)
QN_DEFINE_PRINTER(print_read_msg)
QN_DEFINE_PRINTER(print_write_msg)
QN_DEFINE_PRINTER(print_opts_msg)
QN_DEFINE_PRINTER(print_header_msg)
QN_DEFINE_PRINTER(print_footer_msg)
QN_DEFINE_PRINTER(print_list_msg)
QN_DEFINE_PRINTER(print_continue_msg)

int print_screen_msg(const char* format, ...)
{
    if (!format) return 1;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return 1;
}
