// The sewing's trace flag and trace printer.

#include "brep/repair/sew_common.h"

#include <cstdarg>
#include <cstdio>

int sew_trace_flag = 0;

void sew_trace(const char* format, ...)
{
    if (!sew_trace_flag) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print_info_msg("%s", line);
}
